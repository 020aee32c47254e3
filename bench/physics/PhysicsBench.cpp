// The physics world against bare Bullet doing the same work in the same run:
// - one 0.02 s step with 200 awake dynamic bodies among 2,000 static boxes (a city block grid);
// - 1,000 ray casts of 75 m through that city, from shoulder height in all directions (beside
//   bare Bullet's exact GJK ray test and its default one).
// Each is measured three ways: bare Bullet, the engine's PhysicsWorld, and the whole component
// path (BoxCollider / RigidBody objects, PhysicsSystem's fixed step with its transform sync and
// write-back, Physics::Raycast). The engine's figures should stay within 1.2x of the bare ones.

#include "engine/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kStatics = 2000;
constexpr int kDynamics = 200;
constexpr int kRays = 1000;
constexpr float kRayLength = 75.0f;
constexpr float kStep = 0.02f;

struct Block {
    glm::vec3 center, size;
};
struct Mover {
    glm::vec3 position;
    bool sphere;
};
struct Ray {
    glm::vec3 origin, direction;
};

// The same city for both sides: a 400 m square of buildings on a ground slab, bodies dropped over
// it, and rays from street level.
struct City {
    std::vector<Block> blocks;
    std::vector<Mover> movers;
    std::vector<Ray> rays;

    City() {
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const int side = 45;  // 45 x 45 lots, the first 2,000 built on
        const float lot = 400.0f / side;
        for (int i = 0; i < kStatics; ++i) {
            float x = -200.0f + (i % side + 0.5f) * lot, z = -200.0f + (i / side + 0.5f) * lot;
            glm::vec3 size{3.0f + 3.0f * unit(rng), 5.0f + 25.0f * unit(rng), 3.0f + 3.0f * unit(rng)};
            blocks.push_back({{x, size.y * 0.5f, z}, size});
        }
        for (int i = 0; i < kDynamics; ++i)
            movers.push_back(
                {{-190.0f + 380.0f * unit(rng), 35.0f + 10.0f * unit(rng), -190.0f + 380.0f * unit(rng)},
                 i % 2 == 0});
        for (int i = 0; i < kRays; ++i) {
            float a = 6.2831853f * unit(rng);
            rays.push_back({{-200.0f + 400.0f * unit(rng), 1.5f, -200.0f + 400.0f * unit(rng)},
                            {std::cos(a), -0.05f + 0.1f * unit(rng), std::sin(a)}});
        }
    }
};

const City& city() {
    static City c;
    return c;
}

// Hits per pass of 1,000 rays: the same on every side, or they are not doing the same work.
void reportHits(benchmark::State& state, int hits) {
    state.counters["hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// --- the engine ------------------------------------------------------------------------------

struct EngineCity {
    mb::PhysicsWorld world;
    std::vector<mb::BodyId> movers;

    EngineCity() {
        mb::BodyDesc ground;
        ground.shape = mb::ShapeDesc::box({400, 1, 400});
        ground.position = {0, -0.5f, 0};
        world.createBody(ground);
        for (const Block& b : city().blocks) {
            mb::BodyDesc d;
            d.shape = mb::ShapeDesc::box(b.size);
            d.position = b.center;
            d.layer = 8;
            world.createBody(d);
        }
        for (const Mover& m : city().movers) {
            mb::BodyDesc d;
            d.shape = m.sphere ? mb::ShapeDesc::sphere(0.5f) : mb::ShapeDesc::box({1, 1, 1});
            d.type = mb::BodyType::Dynamic;
            d.position = m.position;
            movers.push_back(world.createBody(d));
        }
        for (int i = 0; i < 150; ++i) world.step(kStep);  // land first
    }
};

void EngineStep(benchmark::State& state) {
    EngineCity c;
    for (auto _ : state) {
        for (mb::BodyId id : c.movers) c.world.wakeUp(id);
        c.world.step(kStep);
        benchmark::DoNotOptimize(c.world.events().size());
    }
}

void EngineRays(benchmark::State& state) {
    EngineCity c;
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& r : city().rays)
            if (auto h = c.world.raycast(r.origin, r.direction, kRayLength)) hits += h->distance > 0;
    }
    reportHits(state, hits);
}

// --- the components --------------------------------------------------------------------------

struct ComponentCity {
    mb::Engine engine;
    std::vector<mb::RigidBody*> movers;

    explicit ComponentCity(bool planeGround = false) {
        auto* ground = mb::SceneObject::create("Ground");
        if (planeGround) {
            ground->add<mb::PlaneCollider>();
        } else {
            ground->transform().setPosition({0, -0.5f, 0});
            ground->add<mb::BoxCollider>([](mb::BoxCollider& c) { c.size = {400, 1, 400}; });
        }
        for (const Block& b : city().blocks) {
            auto* o = mb::SceneObject::create("Block");
            o->transform().setPosition(b.center);
            o->layer = 8;
            o->add<mb::BoxCollider>([&](mb::BoxCollider& c) { c.size = b.size; });
        }
        for (const Mover& m : city().movers) {
            auto* o = mb::SceneObject::create("Mover");
            o->transform().setPosition(m.position);
            if (m.sphere)
                o->add<mb::SphereCollider>();
            else
                o->add<mb::BoxCollider>();
            movers.push_back(o->add<mb::RigidBody>());
        }
        for (int i = 0; i < 150; ++i) mb::PhysicsSystem::get().fixedStep(kStep);
    }
};

void ComponentStep(benchmark::State& state) {
    ComponentCity c(state.range(0) != 0);
    mb::PhysicsSystem& physics = mb::PhysicsSystem::get();
    for (auto _ : state) {
        for (mb::RigidBody* r : c.movers) r->wakeUp();
        physics.fixedStep(kStep);
    }
}

void ComponentRays(benchmark::State& state) {
    ComponentCity c;
    int hits = 0;
    mb::RaycastHit hit;
    for (auto _ : state) {
        for (const Ray& r : city().rays)
            if (mb::Physics::raycast(r.origin, r.direction, hit, kRayLength)) hits += hit.distance > 0;
    }
    reportHits(state, hits);
}

// --- bare Bullet -----------------------------------------------------------------------------

struct BareCity {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btRigidBody*> movers;

    btRigidBody* add(std::unique_ptr<btCollisionShape> shape, float mass, const glm::vec3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape.get(), inertia);
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin({at.x, at.y, at.z});
        bodies.push_back(std::make_unique<btRigidBody>(info));
        shapes.push_back(std::move(shape));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    explicit BareCity(bool planeGround = false) {
        world.setGravity({0, -9.81f, 0});
        world.setForceUpdateAllAabbs(false);
        if (planeGround)
            add(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0), 0, {0, 0, 0});
        else
            add(std::make_unique<btBoxShape>(btVector3(200, 0.5f, 200)), 0, {0, -0.5f, 0});
        for (const Block& b : city().blocks)
            add(std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f), 0, b.center);
        for (const Mover& m : city().movers) {
            std::unique_ptr<btCollisionShape> s;
            if (m.sphere)
                s = std::make_unique<btSphereShape>(0.5f);
            else
                s = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
            movers.push_back(add(std::move(s), 1.0f, m.position));
        }
        for (int i = 0; i < 150; ++i) world.stepSimulation(kStep, 0);
    }

    ~BareCity() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
};

void BareStep(benchmark::State& state) {
    BareCity c(state.range(0) != 0);
    for (auto _ : state) {
        for (btRigidBody* b : c.movers) b->activate(true);
        c.world.stepSimulation(kStep, 0);
        benchmark::DoNotOptimize(c.dispatcher.getNumManifolds());
    }
}

// Bullet's default ray test against convex shapes is its sub-simplex cast, off by centimetres on
// large boxes; its GJK cast is exact on them, as the engine's closed-form tests are. BareRaysExact
// is the same work as EngineRays, BareRays the library's default beside it.
void bareRays(benchmark::State& state, unsigned flags) {
    BareCity c;
    int hits = 0;
    for (auto _ : state) {
        for (const Ray& r : city().rays) {
            btVector3 from(r.origin.x, r.origin.y, r.origin.z);
            glm::vec3 end = r.origin + glm::normalize(r.direction) * kRayLength;
            btVector3 to(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            cb.m_flags |= flags;
            c.world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
    }
    reportHits(state, hits);
}

void BareRays(benchmark::State& state) {
    bareRays(state, 0);
}

void BareRaysExact(benchmark::State& state) {
    bareRays(state, btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest);
}

// --- a still city at 1x, 4x and 16x ------------------------------------------------------------
//
// Nothing moves: a step should cost what bare Bullet pays for the same static boxes, whatever
// their number. The city grows in area (2,000 boxes on 400 m square at 1x), as a bigger map would.
// Measured after kSettleSteps steps: Bullet's broadphase takes new boxes in over its first steps
// (32,000 at 16x), and a measurement that ran into them gave 0.5 to 35 ms for the same bare step.
constexpr int kSettleSteps = 300;

std::vector<Block> stillBlocks(int scale) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int side = static_cast<int>(std::lround(45 * std::sqrt(static_cast<float>(scale))));
    const float half = 200.0f * std::sqrt(static_cast<float>(scale)),
                lot = 2.0f * half / static_cast<float>(side);
    std::vector<Block> blocks;
    for (int i = 0; i < kStatics * scale; ++i) {
        float x = -half + (static_cast<float>(i % side) + 0.5f) * lot;
        float z = -half + (static_cast<float>(i / side) + 0.5f) * lot;
        glm::vec3 size{3.0f + 3.0f * unit(rng), 5.0f + 25.0f * unit(rng), 3.0f + 3.0f * unit(rng)};
        blocks.push_back({{x, size.y * 0.5f, z}, size});
    }
    return blocks;
}

void BareStillCity(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    BareCity c;  // the 1x city with its bodies, emptied below
    for (auto& b : c.bodies) c.world.removeRigidBody(b.get());
    c.bodies.clear();
    c.movers.clear();
    const float half = 200.0f * std::sqrt(static_cast<float>(scale));
    c.add(std::make_unique<btBoxShape>(btVector3(half, 0.5f, half)), 0, {0, -0.5f, 0});
    for (const Block& b : stillBlocks(scale))
        c.add(std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f), 0, b.center);
    for (int i = 0; i < kSettleSteps; ++i) c.world.stepSimulation(kStep, 0);
    for (auto _ : state) c.world.stepSimulation(kStep, 0);
    state.counters["colliders"] = static_cast<double>(c.bodies.size());
}

void EngineStillCity(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    mb::PhysicsWorld world;
    const float half = 200.0f * std::sqrt(static_cast<float>(scale));
    mb::BodyDesc ground;
    ground.shape = mb::ShapeDesc::box({2 * half, 1, 2 * half});
    ground.position = {0, -0.5f, 0};
    world.createBody(ground);
    for (const Block& b : stillBlocks(scale)) {
        mb::BodyDesc d;
        d.shape = mb::ShapeDesc::box(b.size);
        d.position = b.center;
        d.layer = 8;
        world.createBody(d);
    }
    for (int i = 0; i < kSettleSteps; ++i) world.step(kStep);
    for (auto _ : state) world.step(kStep);
    state.counters["colliders"] = static_cast<double>(world.bodyCount());
}

void ComponentStillCity(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    mb::Engine engine;
    const float half = 200.0f * std::sqrt(static_cast<float>(scale));
    auto* ground = mb::SceneObject::create("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->add<mb::BoxCollider>([&](mb::BoxCollider& c) { c.size = {2 * half, 1, 2 * half}; });
    auto* city = mb::SceneObject::create("City");
    size_t count = 1;
    for (const Block& b : stillBlocks(scale)) {
        auto* o = mb::SceneObject::create("Block", &city->transform());
        o->transform().setPosition(b.center);
        o->layer = 8;
        o->add<mb::BoxCollider>([&](mb::BoxCollider& c) { c.size = b.size; });
        ++count;
    }
    mb::PhysicsSystem& physics = mb::PhysicsSystem::get();
    for (int i = 0; i < kSettleSteps; ++i) physics.fixedStep(kStep);
    for (auto _ : state) physics.fixedStep(kStep);
    state.counters["colliders"] = static_cast<double>(count);
    state.counters["synced"] = static_cast<double>(physics.collidersSynced());
}

}  // namespace

// plane:0 stands the city on a 400 m box, plane:1 on an endless plane (as the game's city now).
BENCHMARK(BareStep)->Arg(0)->Arg(1)->ArgName("plane")->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStep)->Unit(benchmark::kMillisecond);
BENCHMARK(ComponentStep)->Arg(0)->Arg(1)->ArgName("plane")->Unit(benchmark::kMillisecond);
BENCHMARK(BareRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BareRaysExact)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineRays)->Unit(benchmark::kMillisecond);
BENCHMARK(ComponentRays)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStillCity)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineStillCity)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMicrosecond);
BENCHMARK(ComponentStillCity)->Arg(1)->Arg(4)->Arg(16)->ArgName("x")->Unit(benchmark::kMicrosecond);
