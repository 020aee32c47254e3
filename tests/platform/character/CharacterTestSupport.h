#pragma once
// A small world for the character controller and camera rig suites: flat ground with a collider, a
// character built as the game builds one (capsule rigid body, controller, animator with the
// parameters the controller writes) and a brain that hands it fixed controls every physics step.

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"
#include "platform/character/CharacterMotor.h"
#include "support/LogCapture.h"

#include <memory>

namespace mb::chartest {

// Brains write controls, bodies read them: the test's brain is this struct.
class FixedControls : public Component {
    MB_COMPONENT(FixedControls)
  public:
    glm::vec3 move{0.0f};
    bool crouch = false;
    bool jump = false;  // one press: cleared once handed over
    int moves = 0;

  protected:
    void onPhysicsStep() override {
        if (auto* c = component<CharacterMotor>()) c->move(move, crouch, jump);
        jump = false;
        ++moves;
    }
};

inline SceneObject* box(const char* name, glm::vec3 centre, glm::vec3 size) {
    SceneObject* o = SceneObject::create(name);
    o->transform().setPosition(centre);
    o->add<BoxCollider>()->size = size;
    return o;
}

inline std::shared_ptr<StateMachine> characterController() {
    auto c = std::make_shared<StateMachine>("TestCharacter");
    c->addFloat("Forward");
    c->addFloat("Turn");
    c->addFloat("Jump");
    c->addBool("Crouch");
    c->addBool("OnGround", true);
    c->addState("Grounded", std::make_shared<AnimationClip>("Grounded", 1.0f, true));
    return c;
}

// A character standing on the ground at `at`, facing +z.
inline SceneObject* character(glm::vec3 at = glm::vec3(0.0f)) {
    SceneObject* o = SceneObject::create("Character");
    o->tag = "Player";
    o->transform().setPosition(at);
    auto* body = o->add<RigidBody>([](RigidBody& r) {
        r.constraints = AxisLocks::FreezeRotation;
        r.mass = 70.0f;
    });
    (void)body;
    o->add<CapsuleCollider>([](CapsuleCollider& c) {
        c.center = {0.0f, 0.9f, 0.0f};
        c.radius = 0.3f;
        c.height = 1.8f;
    });
    o->add<Animator>([](Animator& a) { a.setRuntimeAnimatorController(characterController()); });
    o->add<CharacterMotor>();
    o->add<FixedControls>();
    return o;
}

inline SceneObject* ground() {
    return box("Ground", {0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
}

using mbtest::LogCapture;

}  // namespace mb::chartest
