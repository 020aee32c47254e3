#pragma once
// Position, rotation and scale of a scene object, relative to its parent, with ordered children.
// World values are derived from the chain of parents on request.

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mb {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject& owner) : sceneObject_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject* sceneObject() const { return sceneObject_; }

    // Local values, relative to the parent.
    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalPosition(const glm::vec3& p);
    void setLocalRotation(const glm::quat& r);
    void setLocalScale(const glm::vec3& s);

    // World values.
    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void setPosition(const glm::vec3& p);
    void setRotation(const glm::quat& r);
    glm::vec3 eulerAngles() const;  // degrees, world
    void setEulerAngles(const glm::vec3& degrees);
    glm::mat4 localToWorldMatrix() const;
    // The world matrix is always affine, whose inverse is a 3x3 inverse and a translation.
    glm::mat4 worldToLocalMatrix() const { return glm::affineInverse(localToWorldMatrix()); }

    // Directions of the local axes in world space (forward is +Z, as a camera looks).
    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }

    void translate(const glm::vec3& worldOffset) { setPosition(position() + worldOffset); }
    void rotate(const glm::vec3& eulerDegrees);  // about the local axes
    void lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp = {0, 1, 0});
    glm::vec3 transformPoint(const glm::vec3& p) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& p) const;
    glm::vec3 transformDirection(const glm::vec3& d) const { return rotation() * d; }
    glm::vec3 inverseTransformDirection(const glm::vec3& d) const { return glm::inverse(rotation()) * d; }

    // Hierarchy. SetParent keeps the world pose unless worldPositionStays is false.
    Transform* parent() const { return parent_; }
    void setParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* getChild(int index) const;
    Transform* find(std::string_view childName) const;  // direct child by object name
    Transform* root();
    bool isChildOf(const Transform& other) const;

    // Grows whenever this transform or any ancestor changes.
    uint64_t worldRevision() const;

    // The transforms changed since the last call (each once; what was destroyed meanwhile is left
    // out), with everything under them moved too. One taker: the physics system, which thereby
    // leaves unmoved colliders alone. Without a taker the list holds each live transform at most
    // once, so it stays as long as the scene is large.
    static void takeMoved(std::vector<Transform*>& out);
    static size_t movedListSize();

    // Grows whenever a transform gets another parent: which rigid body a collider moves with can
    // change only then (or when colliders and rigid bodies come and go, which physics hears of).
    static uint64_t hierarchyRevision();

    // Colliders in the physics world on this object and below it. The physics system counts them
    // in and out (countColliders on the collider's own transform, which counts up the parents), and
    // a transform that gets another parent takes its count along, so that a walk for colliders
    // under a moved transform passes over every branch that holds none.
    uint32_t collidersBelow() const { return collidersBelow_; }
    void countColliders(int delta);

    ~Transform();

private:
    void touch();
    void markStale();
    void refresh() const;
    static constexpr uint32_t kNotMoved = ~0u;

    SceneObject* sceneObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    uint64_t revision_ = 0;
    uint32_t movedSlot_ = kNotMoved;  // index in the list of moved transforms
    uint32_t collidersBelow_ = 0;
    // World values, worked out when asked for and kept until this transform or one above it
    // changes (a change marks everything under it stale; one stale has all under it stale).
    mutable bool stale_ = true;
    mutable glm::mat4 world_{1.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    mutable glm::vec3 worldScale_{1.0f};
    mutable uint64_t worldRevision_ = 0;

    friend class SceneObject;
    friend class Scene;
    friend class Engine;
};

// Rotation helpers used by the game's turning and look code.
glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
glm::quat euler(float xDegrees, float yDegrees, float zDegrees);

}  // namespace mb
