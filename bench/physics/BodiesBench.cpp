// Rigid bodies at 1x, 4x and 16x: 256, 1,024 and 4,096 dynamic bodies (boxes and spheres, every
// other one) dropped in a grid from 1 to 3.4 m onto an endless plane, where they land and rest.
// One iteration is one drop (after one unmeasured drop, so that the broadphase has taken the
// bodies in): the bodies put back at their start, at rest and awake, then 75 steps of 0.02 s
// (1.5 s: every body has landed by 0.9 s and rests the rest of the time, none has yet gone to
// sleep). The same bodies, shapes and materials three ways in the same run: bare Bullet,
// the engine's PhysicsWorld, and the components (PlaneCollider, BoxCollider / SphereCollider and
// RigidBody objects stepped by PhysicsSystem, its transform sync and write-back included).
//
// "body_step" is the time per body per step: flat across 1x, 4x and 16x when the cost grows
// linearly with the bodies, rising when it grows faster. "landed" counts the bodies resting on the
// plane after the drop: the same on every side, or they are not doing the same work.

#include "engine/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBodies = 256;  // at 1x
constexpr int kSteps = 75;
constexpr float kStep = 0.02f;
// The engine's defaults for a body, given to bare Bullet's bodies too.
constexpr float kFriction = 0.6f, kRestitution = 0.0f, kLinearDamping = 0.0f, kAngularDamping = 0.05f;

struct Drop {
    glm::vec3 start;
    bool sphere;
};

// The bodies of one size: a square grid of 2 m cells, heights in seven steps so that neighbours
// land at different times.
std::vector<Drop> drops(int scale) {
    const int count = kBodies * scale;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const float half = static_cast<float>(side);  // 2 m cells
    std::vector<Drop> out;
    for (int i = 0; i < count; ++i) {
        const float x = -half + 1.0f + 2.0f * static_cast<float>(i % side);
        const float z = -half + 1.0f + 2.0f * static_cast<float>(i / side);
        out.push_back({{x, 1.0f + 0.4f * static_cast<float>(i % 7), z}, i % 2 == 1});
    }
    return out;
}

// A body rests on the plane when its centre is within a few centimetres of half its height.
bool resting(float y) {
    return y > 0.45f && y < 0.56f;
}

void report(benchmark::State& state, size_t bodies, int landed) {
    state.counters["bodies"] = static_cast<double>(bodies);
    state.counters["landed"] = landed;
    state.counters["body_step"] =
        benchmark::Counter(static_cast<double>(bodies) * kSteps,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// --- bare Bullet -----------------------------------------------------------------------------

void BareBodies(benchmark::State& state) {
    const std::vector<Drop> all = drops(static_cast<int>(state.range(0)));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity({0, -9.81f, 0});
    world.setForceUpdateAllAabbs(false);
    btStaticPlaneShape planeShape(btVector3(0, 1, 0), 0);
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape sphereShape(0.5f);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape& shape, float mass, const glm::vec3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape.calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin({at.x, at.y, at.z});
        info.m_friction = kFriction;
        info.m_restitution = kRestitution;
        info.m_linearDamping = kLinearDamping;
        info.m_angularDamping = kAngularDamping;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    };
    add(planeShape, 0, {0, 0, 0});
    std::vector<btRigidBody*> movers;
    for (const Drop& d : all)
        movers.push_back(
            add(d.sphere ? static_cast<btCollisionShape&>(sphereShape) : boxShape, 1.0f, d.start));
    auto drop = [&] {
        for (size_t i = 0; i < movers.size(); ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin({all[i].start.x, all[i].start.y, all[i].start.z});
            movers[i]->setWorldTransform(t);
            movers[i]->setLinearVelocity({0, 0, 0});
            movers[i]->setAngularVelocity({0, 0, 0});
            movers[i]->activate(true);
        }
        for (int s = 0; s < kSteps; ++s) world.stepSimulation(kStep, 0);
        benchmark::DoNotOptimize(dispatcher.getNumManifolds());
    };
    drop();  // the broadphase and the contact records made once, outside the measurement
    for (auto _ : state) drop();
    int landed = 0;
    for (btRigidBody* b : movers) landed += resting(b->getWorldTransform().getOrigin().y());
    report(state, movers.size(), landed);
    for (auto& b : bodies) world.removeRigidBody(b.get());
}

// --- the engine's world ----------------------------------------------------------------------

void EngineBodies(benchmark::State& state) {
    const std::vector<Drop> all = drops(static_cast<int>(state.range(0)));
    mb::PhysicsWorld world;
    mb::BodyDesc plane;
    plane.shape = mb::ShapeDesc::plane();
    world.createBody(plane);
    std::vector<mb::BodyId> movers;
    for (const Drop& d : all) {
        mb::BodyDesc b;
        b.shape = d.sphere ? mb::ShapeDesc::sphere(0.5f) : mb::ShapeDesc::box({1, 1, 1});
        b.type = mb::BodyType::Dynamic;
        b.position = d.start;
        movers.push_back(world.createBody(b));
    }
    const glm::quat upright(1, 0, 0, 0);
    auto drop = [&] {
        for (size_t i = 0; i < movers.size(); ++i) {
            world.setPose(movers[i], all[i].start, upright);
            world.setVelocity(movers[i], glm::vec3(0.0f));
            world.setAngularVelocity(movers[i], glm::vec3(0.0f));
            world.wakeUp(movers[i]);
        }
        for (int s = 0; s < kSteps; ++s) world.step(kStep);
        benchmark::DoNotOptimize(world.events().size());
    };
    drop();
    for (auto _ : state) drop();
    int landed = 0;
    for (mb::BodyId id : movers) landed += resting(world.position(id).y);
    report(state, movers.size(), landed);
}

// --- the components --------------------------------------------------------------------------

void ComponentBodies(benchmark::State& state) {
    const std::vector<Drop> all = drops(static_cast<int>(state.range(0)));
    mb::Engine engine;
    mb::SceneObject::create("Ground")->add<mb::PlaneCollider>();
    std::vector<mb::RigidBody*> movers;
    for (const Drop& d : all) {
        mb::SceneObject* o = mb::SceneObject::create(d.sphere ? "Ball" : "Crate");
        o->transform().setPosition(d.start);
        if (d.sphere)
            o->add<mb::SphereCollider>();
        else
            o->add<mb::BoxCollider>();
        movers.push_back(o->add<mb::RigidBody>());
    }
    mb::PhysicsSystem& physics = mb::PhysicsSystem::get();
    physics.fixedStep(kStep);  // the bodies made
    const glm::quat upright(1, 0, 0, 0);
    auto drop = [&] {
        for (size_t i = 0; i < movers.size(); ++i) {
            mb::Transform& t = movers[i]->sceneObject()->transform();
            t.setPosition(all[i].start);
            t.setRotation(upright);
            movers[i]->velocity = glm::vec3(0.0f);
            movers[i]->angularVelocity = glm::vec3(0.0f);
            movers[i]->wakeUp();
        }
        for (int s = 0; s < kSteps; ++s) physics.fixedStep(kStep);
    };
    drop();
    for (auto _ : state) drop();
    int landed = 0;
    for (mb::RigidBody* r : movers) landed += resting(r->sceneObject()->transform().position().y);
    report(state, movers.size(), landed);
}

}  // namespace

BENCHMARK(BareBodies)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMillisecond);
BENCHMARK(EngineBodies)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMillisecond);
BENCHMARK(ComponentBodies)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMillisecond);
