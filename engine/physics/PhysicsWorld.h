#pragma once
// The physics world: rigid bodies, trigger volumes, ray casts and spring joints, on Bullet.
//
// This layer knows nothing of scene objects; the collider and rigid-body components sit on top of
// it. Bullet stays inside PhysicsWorld.cpp: callers see plain ids and glm values only.
//
// Rules the rest of the engine relies on:
// - Bodies and joints are named by generational ids. An id of a destroyed body is refused by every
//   call (false / empty result), never confused with a newer body in the same slot.
// - `step(dt)` advances the world by exactly one step of `dt` seconds (the engine calls it once per
//   fixed step) and then publishes that step's contact events in `events()`.
// - Contacts are collected during the step and reported after it, so no caller creates or destroys
//   bodies inside Bullet.
// - Every contact gives exactly one Begin and exactly one End. Destroying or disabling a body while
//   it touches others ENDS its contacts: the End events are queued at once and published with the
//   events of the next step (before that step's own events), carrying the user ids of both bodies,
//   because the removed body can no longer be looked up. Re-enabling a body that still overlaps
//   something gives a fresh Begin on the next step.
// - Bad input (NaN or infinite values, zero-length directions, negative sizes or masses, unknown
//   ids) is refused or clamped with a logged warning; it never reaches Bullet, so one bad call
//   cannot poison the world.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace mb {

struct BodyId {
    uint32_t index = 0;  // slot + 1; 0 is the empty id
    uint32_t generation = 0;
    bool valid() const { return index != 0; }
    friend bool operator==(BodyId, BodyId) = default;
};

struct JointId {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool valid() const { return index != 0; }
    friend bool operator==(JointId, JointId) = default;
};

enum class ShapeType { Box, Sphere, Capsule, Mesh, Plane };

// A collision shape in the body's own frame. Sizes are full sizes (as a box collider's size), not
// half extents. Negative sizes are taken by their magnitude and tiny ones raised to kMinSize, with
// a warning; non-finite ones refuse the shape.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    glm::vec3 center{0.0f};  // offset of the shape from the body's origin
    glm::vec3 size{1.0f};    // box
    float radius = 0.5f;     // sphere, capsule
    float height = 2.0f;     // capsule: end to end, caps included (raised to 2 * radius)
    int axis = 1;            // capsule: 0 = x, 1 = y, 2 = z
    // Mesh: triangles as index triples into `vertices`. Meshes are static or kinematic only.
    // Plane: endless, at the height of `center`, facing the body's +Y; static or kinematic only.
    std::vector<glm::vec3> vertices;
    std::vector<uint32_t> indices;

    static ShapeDesc box(glm::vec3 size, glm::vec3 center = glm::vec3(0.0f));
    static ShapeDesc sphere(float radius, glm::vec3 center = glm::vec3(0.0f));
    static ShapeDesc capsule(float radius, float height, int axis = 1, glm::vec3 center = glm::vec3(0.0f));
    static ShapeDesc mesh(std::vector<glm::vec3> vertices, std::vector<uint32_t> indices);
    static ShapeDesc plane(float height = 0.0f);

    static constexpr float kMinSize = 1e-3f;
};

// One shape of a compound body, placed in the body's frame. Parts carry their own user id and
// layer: contact events and ray hits name the part, and layer masks test the part's layer. Meshes
// and planes cannot be parts.
struct BodyPart {
    ShapeDesc shape;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    uint64_t userId = 0;
    int layer = 0;
};

// Static bodies never move by themselves (walls, ground, colliders without a rigid body; they may
// still be placed with setPose). Kinematic bodies are moved only by setPose and push dynamic bodies
// out of their way. Dynamic bodies are moved by gravity, forces and contacts.
enum class BodyType { Static, Kinematic, Dynamic };

// The values match the usual engine convention, so a mode stored as a number keeps its meaning.
enum class ForceMode : int { Force = 0, Impulse = 1, VelocityChange = 2, Acceleration = 5 };

struct BodyDesc {
    ShapeDesc shape;
    std::vector<BodyPart> parts;  // when not empty, the body is made of these and `shape` is unused
    BodyType type = BodyType::Static;
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float mass = 1.0f;     // dynamic bodies; must be finite and > 0
    bool trigger = false;  // not for compound bodies
    bool enabled = true;
    bool useGravity = true;
    int layer = 0;        // 0..31, tested by ray cast layer masks
    uint64_t userId = 0;  // opaque to the world; reported back in hits and events
    // Bodies with the same non-zero group never touch each other (a rigid body and the trigger
    // volumes that ride along with it).
    uint32_t group = 0;
    // False: the body touches nothing and rays pass through it, but it still moves (a rigid body
    // that has no collider of its own).
    bool collides = true;
    float friction = 0.6f;
    float restitution = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
};

struct RayHit {
    BodyId body;
    uint64_t userId = 0;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};  // unit, facing the ray's origin side
    float distance = 0.0f;
};

// Which contacts give events: a trigger and any other body (trigger or not) give Trigger events
// while they overlap; two solid bodies of which at least one is dynamic give Collision events
// while they touch. Two static bodies never give events (neither moves by physics), and neither do
// two solid bodies that are both static or kinematic.
struct ContactEvent {
    enum class Phase { Begin, End };
    enum class Kind { Trigger, Collision };
    Phase phase = Phase::Begin;
    Kind kind = Kind::Collision;
    BodyId a, b;
    uint64_t userA = 0, userB = 0;
    // Begin of a Collision only: the deepest contact point and the normal pointing from b to a.
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

// A spring joint between an anchor on body `a` and either an anchor on body `b` or, with no `b`, a
// fixed world point. It acts like a rope with give: inside [minDistance, maxDistance] it exerts no
// force; stretched beyond maxDistance it pulls the ends together and squeezed below minDistance it
// pushes them apart, with force spring * excess + damper * (rate of change of the distance). The
// force is applied to the dynamic ends once per step, before the step. A joint whose body is
// destroyed goes with it.
struct SpringJointDesc {
    BodyId a;
    glm::vec3 anchor{0.0f};           // in a's frame
    BodyId b;                         // empty: connected to the world
    glm::vec3 connectedAnchor{0.0f};  // in b's frame, or a world point when b is empty
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float spring = 10.0f;
    float damper = 0.2f;
};

struct DebugLine {
    glm::vec3 from, to;
    glm::vec3 colour;
};

class PhysicsWorld {
  public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Bodies. createBody returns an empty id (and logs why) when the description is unusable.
    BodyId createBody(const BodyDesc& desc);
    void destroyBody(BodyId id);  // ends its contacts (see above) and removes its joints
    bool exists(BodyId id) const;
    size_t bodyCount() const;

    // Setters return false (with a warning) when refused; the body is then left as it was.
    bool setEnabled(BodyId id, bool enabled);
    bool isEnabled(BodyId id) const;
    bool setTrigger(BodyId id, bool trigger);
    bool isTrigger(BodyId id) const;
    bool setType(BodyId id, BodyType type);  // a mesh cannot become dynamic; a new type starts at rest
    std::optional<BodyType> type(BodyId id) const;
    bool setMass(BodyId id, float mass);
    float mass(BodyId id) const;
    bool setUseGravity(BodyId id, bool useGravity);
    bool setLayer(BodyId id, int layer);
    int layer(BodyId id) const;  // -1 for an unknown id
    bool setGroup(BodyId id, uint32_t group);
    uint64_t userId(BodyId id) const;
    bool setShape(BodyId id, const ShapeDesc& shape);
    // Makes the body a compound of `parts` (not empty). Tracked contacts of parts that remain (by
    // user id) carry on; those of parts that went end, queued as by destroyBody.
    bool setParts(BodyId id, const std::vector<BodyPart>& parts);
    bool setMaterial(BodyId id, float friction, float restitution);
    bool setDamping(BodyId id, float linear, float angular);
    // Per-axis locks in world axes (x, y, z): a locked axis takes no motion from forces or contacts.
    bool setLockedAxes(BodyId id, glm::bvec3 linear, glm::bvec3 angular);

    // Pose of the body's origin (not of its shape's center).
    bool setPose(BodyId id, const glm::vec3& position, const glm::quat& rotation);
    glm::vec3 position(BodyId id) const;
    glm::quat rotation(BodyId id) const;

    // Velocities of dynamic bodies; setting them on other bodies is refused.
    bool setVelocity(BodyId id, const glm::vec3& velocity);
    glm::vec3 velocity(BodyId id) const;
    bool setAngularVelocity(BodyId id, const glm::vec3& velocity);
    glm::vec3 angularVelocity(BodyId id) const;
    // Velocity of a world point riding on the body.
    glm::vec3 pointVelocity(BodyId id, const glm::vec3& worldPoint) const;
    // Force in the given mode at the body's origin, or at a world point (which adds a torque).
    // Only dynamic bodies take forces. Force and Acceleration act during the next step; Impulse and
    // VelocityChange change the velocity at once.
    bool addForce(BodyId id, const glm::vec3& force, ForceMode mode = ForceMode::Force);
    bool addForceAtPosition(BodyId id, const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    bool addTorque(BodyId id, const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    bool isSleeping(BodyId id) const;
    // Pose and velocities of an awake dynamic body in one look-up; nothing for other bodies.
    struct Motion {
        glm::vec3 position;
        glm::quat rotation;
        glm::vec3 velocity, angularVelocity;
    };
    std::optional<Motion> motion(BodyId id) const;
    void wakeUp(BodyId id);

    // Joints.
    JointId addSpringJoint(const SpringJointDesc& desc);
    bool setSpringJoint(JointId id, const SpringJointDesc& desc);
    void removeJoint(JointId id);
    bool exists(JointId id) const;

    // World.
    void setGravity(const glm::vec3& gravity);
    glm::vec3 gravity() const;
    // One step of `dt` seconds (finite, > 0 and at most 1; otherwise refused), then events().
    bool step(float dt);
    // Events of the last step, in order: queued Ends of removed or disabled bodies first, then
    // Ends and Begins found by the step.
    const std::vector<ContactEvent>& events() const;
    // Hands over the Ends queued by destroyBody / setEnabled since the last step, so that a caller
    // can deliver them at once instead of with the next step; they are then not published again.
    std::vector<ContactEvent> takeQueuedEnds();
    // The narrow-phase work of the last step: pairs of bodies whose shapes Bullet tested, and the
    // pairs it keeps contact records for. Pairs that can give neither a response nor an event
    // have neither; a pair of static or kinematic bodies that did not move is not tested again.
    struct NarrowPhase {
        size_t tested = 0;
        size_t kept = 0;
    };
    NarrowPhase narrowPhase() const;

    // Nearest hit of a ray from `origin` along `direction` (need not be unit) within `maxDistance`,
    // on bodies whose layer is in `layerMask`. Disabled bodies, and shapes that have the origin
    // strictly inside them (of a compound body, just the part that has it), are skipped; so are
    // triggers unless `hitTriggers`. A ray that starts on a surface hits it at distance 0 going in
    // and passes it going out. Meshes are surfaces: they are hit from either side. Hits are exact
    // (to float rounding), however large the shape. A zero or non-finite direction, a non-finite
    // origin or a negative or NaN distance gives no hit and a warning; an infinite distance is
    // clamped to kMaxRayDistance.
    std::optional<RayHit> raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                                  uint32_t layerMask = 0xffffffffu, bool hitTriggers = false) const;
    static constexpr float kMaxRayDistance = 100000.0f;

    // Wireframe outlines of every enabled body's shape (for a debug view; costly on big worlds).
    std::vector<DebugLine> debugLines() const;

    struct Impl;  // Bullet lives here; see PhysicsWorld.cpp

  private:
    friend btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld&);
    friend btRigidBody* bulletBody(PhysicsWorld&, BodyId);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mb
