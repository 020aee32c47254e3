#pragma once
// The engine's physics step: keeps the physics world in line with the scene's colliders, rigid
// bodies and spring joints, steps it, writes rigid-body motion back to transforms and delivers the
// contact events. Made on first use by Engine::system<PhysicsSystem>().
//
// Each fixed step, after every onPhysicsStep:
//   1. sync: moved transforms (and what is under them), colliders whose values were set, rigid
//      bodies' fields, new or changed joints go into the world; a collider nothing touched is not
//      looked at;
//   2. one world step of the fixed time step;
//   3. dynamic rigid bodies that moved write their pose to their transforms and their velocities
//      to their fields;
//   4. the step's contact events go to the components (rules in Collider.h).

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mb {

class Collider;
class SpringJoint;
class SteppedPoses;

class PhysicsSystem final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Physics;
    // The running engine's physics (made on first use).
    static PhysicsSystem& get();
    // The running engine's physics if it has been made; nullptr otherwise.
    static PhysicsSystem* find();

    void fixedStep(float dt) override;
    void afterLateUpdate(float dt) override;
    void syncTransforms();

    // The nearest hit: the collider, point, normal and distance (see Physics::Raycast).
    struct Hit {
        Collider* collider = nullptr;
        glm::vec3 point{0.0f}, normal{0.0f};
        float distance = 0.0f;
    };
    std::optional<Hit> raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                               uint32_t layerMask) const;
    bool queriesHitTriggers = false;

    PhysicsWorld& world() { return world_; }
    // Collider outlines for the desktop program's debug view.
    std::vector<DebugLine> debugLines() const { return world_.debugLines(); }

    // Called by the components as they come into and leave the world.
    void add(Collider& c);
    void remove(Collider& c);
    void add(RigidBody& r);
    void remove(RigidBody& r);
    void add(SpringJoint& j);
    void remove(SpringJoint& j);
    // Applies changed fields of `r` now (before a force, so that the force acts on them), and
    // returns the body it moves (empty when it is not in the world).
    BodyId syncNow(RigidBody& r);
    // The nearest enabled rigid body on `c`'s object or above it.
    static RigidBody* attachmentOf(const Collider& c);
    // A value of `c` was set (see ColliderValue): the next sync applies it.
    void changed(Collider& c);
    // Colliders the last sync looked at (moved, changed, or under a rigid body that came).
    size_t collidersSynced() const { return visits_.size(); }

  private:
    struct Delivery {
        ContactEvent event;
        bool cancelled = false;
    };

    void syncCollider(Collider& c);
    void syncCollider(Collider& c, RigidBody* r, uint64_t revision);
    static RigidBody* rigidbodyOf(const Collider& c);
    // `freshRevisions`: the parts' synced revisions were read this sync (else they are read now).
    void syncRigidbody(RigidBody& r, bool parts, bool freshRevisions = false);
    void syncJoint(SpringJoint& j);
    void gatherParts(RigidBody& r);
    // Takes up a collider for this sync (once); `attach`: decide its rigid body again.
    void takeUp(Collider& c, bool attach);
    template <class F>
    static void forCollidersUnder(Transform& t, F&& f);
    static bool isPart(const Collider& c, const RigidBody* r);
    static int layerOf(Collider& c);
    void writeBack();
    void steppedKinematic(RigidBody& r, SteppedPoses& poses);
    static void rest(RigidBody& r);
    void deliver(const ContactEvent& e);
    void deliverQueuedEnds();
    void send(Collider& self, Collider& other, const ContactEvent& e, bool selfIsA);
    void applyPending(RigidBody& r);
    template <class T>
    static void eraseSlot(std::vector<T*>& list, T& item);

    PhysicsWorld world_;
    std::vector<Collider*> colliders_;
    std::vector<RigidBody*> bodies_;
    std::vector<SpringJoint*> joints_;
    // What the next sync looks at: colliders whose values were set, and this sync's list (from the
    // moved transforms, those changes and the arrived rigid bodies).
    std::vector<Collider*> changed_;
    std::vector<Transform*> moved_;
    struct Visit {
        Collider* collider;
        bool attach;
    };
    std::vector<Visit> visits_;
    uint64_t syncCount_ = 0;
    uint64_t hierarchySeen_ = ~0ull;  // Transform::hierarchyRevision() at the last sync
    // Grows when rigid bodies or colliders come or go: which collider belongs to which rigid body
    // is then decided again at the next sync.
    uint64_t epoch_ = 1;
    uint64_t settled_ = 0;
    uint32_t nextGroup_ = 1;
    std::vector<RigidBody::Part> scratchParts_;
    std::vector<Delivery> delivering_;  // the step's events while they are being delivered
    size_t next_ = 0;
    // The enter being delivered, in case a handler breaks its contact before both sides heard it.
    struct Current {
        bool active = false;
        ContactEvent event;
        bool sentA = false, sentB = false;
        bool broken = false;
    } current_;
};

}  // namespace mb
