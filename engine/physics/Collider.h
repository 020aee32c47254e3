#pragma once
// The collider base: a shape on a scene object that the physics world knows about, plus the
// contact record handed to onCollisionBegin/Exit.
//
// A collider is in the world while it is enabled and its object is active. It moves with its
// transform: the physics system copies transforms into the world before every fixed step (so a
// transform moved during a frame is seen by ray casts from the next step on, or at once after
// Physics::syncTransforms()), and rigid bodies write their motion back after the step. Only what
// changed is copied: transforms that moved (with everything under them), colliders whose values
// were set, objects whose layer was set, and the rigid bodies.
//
// Which rigid body a collider belongs to: the nearest enabled RigidBody on its own object or above
// it. The solid box, sphere and capsule colliders of a rigid body, on its object and below it, are
// the parts of its shape: together they are what the body collides with. Its triggers and mesh
// colliders ride along: they follow their own transforms, report their contacts and push dynamic
// bodies out of their way, but do not stop the body. Colliders of one rigid body never touch one
// another. Without a rigid body a collider is static (it moves only with its transform).
//
// Contact events, delivered after each physics step to the enabled components on the collider's
// own object and on the object that carries its rigid body:
// - onTriggerBegin/Exit(other) while a trigger overlaps another collider, of which at least one
//   has a rigid body (two colliders without rigid bodies never meet);
// - onCollisionBegin/Exit(collision) while two solid colliders touch, at least one on a
//   non-kinematic rigid body.
// Each contact gives exactly one enter and one exit. When a collider leaves the world mid-contact
// (disabled, its object deactivated or destroyed, its rigid body disabled or removed, its scene
// unloaded), its contacts END AT ONCE, during that call, while the leaving collider still exists:
// both sides get their exit then, as far as they can hear it (components that are disabled, on an
// inactive object or already destroyed hear nothing, as for any event). A contact that begins in a
// step and is broken before its enter went out gives neither enter nor exit; one broken while its
// enter is going out gives the exit to the side that heard the enter. A collider that comes back
// into the world while still overlapping gets a fresh enter at the next step.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsWorld.h"

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

namespace mb {

class RigidBody;
class PhysicsSystem;
class Collider;

// A collider's value, read and set like a plain one. Setting it tells the physics system, which
// applies it at the next step: colliders nobody touched cost nothing per step.
template <class T>
class ColliderValue {
  public:
    ColliderValue(Collider& owner, T value) : owner_(&owner), value_(value) {}
    ColliderValue(const ColliderValue&) = default;  // read as a value (by-value arguments)
    ColliderValue& operator=(const T& value);
    ColliderValue& operator=(const ColliderValue& other) { return *this = other.value_; }
    operator const T&() const { return value_; }
    const T& get() const { return value_; }

  private:
    Collider* owner_;
    T value_;
};

class Collider : public Component {
    MB_COMPONENT(Collider)

  public:
    Collider() : Component(ComponentKind::Collider) {}

    ColliderValue<bool> isTrigger{*this, false};
    // Surface of the collider (in place of a physics material).
    ColliderValue<float> friction{*this, 0.6f};
    ColliderValue<float> bounciness{*this, 0.0f};

    // The rigid body this collider moves with, or nullptr.
    RigidBody* attachedRigidbody() const;

    void onActivate() final;
    void onDeactivate() final;

    // The shape in this object's frame with its sizes multiplied by `scale` (the world scale).
    virtual ShapeDesc shapeDesc(const glm::vec3& scale) const = 0;

    // The values that decide the shape; the system rebuilds the shape when they change.
    struct ShapeKey {
        ShapeType type = ShapeType::Box;
        glm::vec3 center{0.0f};
        glm::vec3 size{0.0f};
        float radius = 0.0f;
        float height = 0.0f;
        int axis = 0;
        uint64_t revision = 0;  // for shapes held in data (meshes)
        friend bool operator==(const ShapeKey&, const ShapeKey&) = default;
    };
    virtual ShapeKey shapeKey() const = 0;

  protected:
    // A value that decides the collider's body changed: the next step applies it.
    void markChanged();
    void layerChanged() final { markChanged(); }

  private:
    template <class T>
    friend class ColliderValue;
    friend class PhysicsSystem;
    enum class Role { None, Static, Part, Rider };
    // What the physics system last told the world; compared each step to find changes.
    struct Synced {
        Transform* transform = nullptr;  // its object's, which lives as long as the collider
        BodyId body;                     // its own body (static or rider); a part has none
        Role role = Role::None;
        Ref<RigidBody> rigidbody;
        uint64_t revision = ~0ull;
        ShapeKey shape;
        glm::vec3 scale{1.0f};
        bool trigger = false;
        int layer = 0;
        float friction = 0.6f, bounciness = 0.0f;
        BodyType type = BodyType::Static;
        uint32_t group = 0;
        bool warnedLayer = false;
        bool failed = false;  // the world refused the shape
        bool mesh = false;    // a mesh or a plane never carries a rigid body
        bool changed = false; // in the system's list of changed colliders
        uint64_t visit = 0;   // the sync that last took it up
        size_t visitIndex = 0;  // and where it is in that sync's list
    } synced_;
    size_t slot_ = SIZE_MAX;  // index in the system's list while in the world
};

template <class T>
ColliderValue<T>& ColliderValue<T>::operator=(const T& value) {
    value_ = value;
    owner_->markChanged();
    return *this;
}

// A solid contact as the components on one side see it.
struct Collision {
    Ref<Collider> collider;  // the other side's collider
    glm::vec3 point{0.0f};   // the deepest contact point (enter only)
    glm::vec3 normal{0.0f};  // unit, pointing from the other collider toward this side (enter only)

    RigidBody* rigidbody() const;    // the other side's rigid body, if any
    SceneObject* sceneObject() const;  // the other collider's object
    Transform* transform() const;    // the other side's rigid body's transform, else its collider's
};

}  // namespace mb
