#pragma once
// Makes its object move by physics: gravity, forces and contacts (dynamic), or only by its
// transform while pushing dynamic bodies out of the way (kinematic).
//
// The fields are inspector values read at every fixed step: a change takes effect at the next
// step. `velocity` and `angularVelocity` read as of the last step (or the last impulse) and a value
// written to them replaces the body's velocity at the next step. Moving the transform of a dynamic
// body places it there (it keeps its velocity); moving a kinematic body's transform moves it, and
// it pushes what it meets. Which colliders carry the body: see Collider.h.

#include "engine/core/Component.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mb {

class PhysicsSystem;

// Axes that take no motion, in world axes.
enum class AxisLocks : uint32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr AxisLocks operator|(AxisLocks a, AxisLocks b) {
    return static_cast<AxisLocks>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool has(AxisLocks set, AxisLocks flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

class RigidBody final : public Component {
    MB_COMPONENT(RigidBody)

  public:
    RigidBody() : Component(ComponentKind::RigidBody) {}

    float mass = 1.0f;  // kg; a value that is not a positive number is refused with a warning
    float drag = 0.0f;  // linear damping, 0..1 per second
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    AxisLocks constraints = AxisLocks::None;
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};  // radians per second

    // Forces in the usual modes (ForceMode in PhysicsWorld.h). Only a dynamic body takes them;
    // Impulse and VelocityChange show in `velocity` at once. A mode value outside the enumeration
    // is ignored with a warning (once per value). At time scale 0 they are dropped: a paused world
    // gathers no pushes to release on resume.
    void addForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void addTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    // Moves the transform; a kinematic body travels there during the next step.
    void movePosition(const glm::vec3& position);
    void moveRotation(const glm::quat& rotation);
    glm::vec3 getPointVelocity(const glm::vec3& worldPoint) const;
    bool isSleeping() const;
    void wakeUp();

    void onActivate() override;
    void onDeactivate() override;

  private:
    friend class PhysicsSystem;
    struct PendingForce {
        enum class Kind { Force, ForceAt, Torque } kind;
        glm::vec3 value, point;
        ForceMode mode;
    };
    // One collider of its shape as the world last had it.
    struct Part {
        Ref<Collider> collider;
        Collider::ShapeKey key;
        glm::vec3 scale{1.0f};
        glm::vec3 position{0.0f};  // in the body's frame
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        int layer = 0;
        uint64_t revision = ~0ull;  // its transform's world revision when `position` was found
    };
    struct Synced {
        PhysicsSystem* system = nullptr;  // while in the world (the system outlives it there)
        BodyId body;
        std::vector<Part> parts;          // empty: the body touches nothing
        std::vector<Collider*> gathered;  // this step's parts, while syncing
        uint32_t group = 0;
        uint64_t revision = ~0ull;
        float mass = 0, drag = -1, angularDrag = -1;
        bool useGravity = true, isKinematic = false;
        AxisLocks constraints = AxisLocks::None;
        glm::vec3 velocity{0.0f}, angularVelocity{0.0f};
        bool fresh = true;  // props not yet given to `body`
        // Where it stood when the last step or frame ended: a kinematic body that the game moves
        // during a step is drawn from here towards where it was moved.
        glm::vec3 restPosition{0.0f};
        glm::quat restRotation{1.0f, 0.0f, 0.0f, 0.0f};
        uint64_t restRevision = ~0ull;
        bool arrived = true;  // new in the world: the colliders under it may become its parts
        bool regather = true;       // a part came, went or changed its rigid body: gather them again
        bool partsChanged = false;  // a part moved or changed: place them again
    } synced_;
    BodyId bodyFor(PhysicsSystem*& physics);
    std::vector<PendingForce> pending_;  // forces added before the body was made
    size_t slot_ = SIZE_MAX;
};

}  // namespace mb
