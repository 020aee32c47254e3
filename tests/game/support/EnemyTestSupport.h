#pragma once
// The player's small gameplay world with enemies in it: the real character and level controller
// (PlayerWorld), enemies built as the levels build them, and, when a test wants them to walk, a
// navigation mesh baked over the middle of the ground. A "fist" stands in for the player's limb
// volumes where a test needs a blow without the combo: a kinematic trigger tagged as the player's
// fist or leg, moved onto an enemy and switched on.

#include "engine/nav/NavMeshSource.h"
#include "engine/nav/NavSurface.h"
#include "engine/physics/SphereCollider.h"
#include "game/cast/EnemyModel.h"
#include "game/support/PlayerTestSupport.h"

#include <functional>
#include <string>

namespace mbtest {

class EnemyWorld : public PlayerWorld {
  protected:
    // The world, with a navmesh when `walking`, and `extra` built inside the scene.
    void buildWorld(bool walking, const std::function<void()>& extra = {}) {
        build([&] {
            if (walking) {
                mb::SceneObject* floor = mb::SceneObject::create("NavFloor");
                floor->transform().setPosition({0.0f, -0.5f, 0.0f});
                floor->add<mb::NavMeshSource>([](mb::NavMeshSource& s) {
                    s.walkable = true;
                    s.size = {60.0f, 1.0f, 60.0f};
                });
                surface = mb::SceneObject::create("Navigation")->add<mb::NavSurface>();
            }
            if (extra) extra();
        });
        if (walking) {
            ASSERT_TRUE(surface->buildNavMesh());
        }
    }

    static mb::game::EnemyBuild enemy(glm::vec3 at, float hp, std::string type = "thug") {
        mb::game::EnemySettings s;
        s.type = std::move(type);
        s.position = at;
        s.healthPoints = hp;
        return mb::game::buildEnemy(nullptr, s);
    }

    static mb::SceneObject* fist(const std::string& tag) {
        mb::SceneObject* o = mb::SceneObject::create(tag + "Volume");
        o->tag = tag;
        o->transform().setPosition(kFarAway);
        o->add<mb::RigidBody>([](mb::RigidBody& r) {
            r.isKinematic = true;
            r.useGravity = false;
        });
        o->add<mb::SphereCollider>([](mb::SphereCollider& c) {
            c.isTrigger = true;
            c.radius = 0.15f;
        });
        o->setActive(false);
        return o;
    }
    // Puts the volume into the enemy's chest and switches it on; the contact shows after a step.
    void strike(mb::SceneObject* volume, const mb::game::EnemyBuild& e) {
        volume->transform().setPosition(e.body->transform().position() + glm::vec3(0.0f, 1.2f, 0.0f));
        volume->setActive(true);
        mb::Physics::syncTransforms();
    }

    mb::NavSurface* surface = nullptr;
};

}  // namespace mbtest
