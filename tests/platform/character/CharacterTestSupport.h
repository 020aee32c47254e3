#pragma once
// A small world for the character controller and camera rig suites: flat ground with a collider, a
// character built as the game builds one (capsule rigid body, controller, animator with the
// parameters the controller writes) and a brain that hands it fixed controls every physics step.

#include "engine/Engine.h"
#include "engine/anim/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Rigidbody.h"
#include "platform/character/ThirdPersonCharacter.h"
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
    void FixedUpdate() override {
        if (auto* c = GetComponent<ThirdPersonCharacter>()) c->Move(move, crouch, jump);
        jump = false;
        ++moves;
    }
};

inline GameObject* box(const char* name, glm::vec3 centre, glm::vec3 size) {
    GameObject* o = GameObject::Create(name);
    o->transform().setPosition(centre);
    o->AddComponent<BoxCollider>()->size = size;
    return o;
}

inline std::shared_ptr<AnimatorController> characterController() {
    auto c = std::make_shared<AnimatorController>("TestCharacter");
    c->AddFloat("Forward");
    c->AddFloat("Turn");
    c->AddFloat("Jump");
    c->AddBool("Crouch");
    c->AddBool("OnGround", true);
    c->AddState("Grounded", std::make_shared<AnimationClip>("Grounded", 1.0f, true));
    return c;
}

// A character standing on the ground at `at`, facing +z.
inline GameObject* character(glm::vec3 at = glm::vec3(0.0f)) {
    GameObject* o = GameObject::Create("Character");
    o->tag = "Player";
    o->transform().setPosition(at);
    auto* body = o->AddComponent<Rigidbody>([](Rigidbody& r) {
        r.constraints = RigidbodyConstraints::FreezeRotation;
        r.mass = 70.0f;
    });
    (void)body;
    o->AddComponent<CapsuleCollider>([](CapsuleCollider& c) {
        c.center = {0.0f, 0.9f, 0.0f};
        c.radius = 0.3f;
        c.height = 1.8f;
    });
    o->AddComponent<Animator>([](Animator& a) { a.setRuntimeAnimatorController(characterController()); });
    o->AddComponent<ThirdPersonCharacter>();
    o->AddComponent<FixedControls>();
    return o;
}

inline GameObject* ground() {
    return box("Ground", {0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
}

using mbtest::LogCapture;

}  // namespace mb::chartest
