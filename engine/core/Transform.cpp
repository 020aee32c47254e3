#include "engine/core/Transform.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Log.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace mb {

namespace {
uint64_t g_revision = 0;
uint64_t g_hierarchyRevision = 0;
std::vector<Transform*> g_moved;  // null where a moved transform was destroyed
size_t g_movedGone = 0;           // how many of those nulls there are
}

void Transform::touch() {
    revision_ = ++g_revision;
    if (movedSlot_ == kNotMoved) {
        movedSlot_ = static_cast<uint32_t>(g_moved.size());
        g_moved.push_back(this);
    }
    stale_ = true;
    for (Transform* c : children_) c->markStale();
}

// Everything under a moved transform goes stale; a stale transform's subtree is stale already, so a
// second move before anyone reads the positions costs nothing.
void Transform::markStale() {
    if (stale_) return;
    stale_ = true;
    for (Transform* c : children_) c->markStale();
}

void Transform::refresh() const {
    if (!stale_) return;
    // Translation, rotation and scale written straight into one matrix: the same numbers as the
    // three matrices multiplied, without the two products.
    glm::mat4 local = glm::toMat4(localRotation_);
    local[0] *= localScale_.x;
    local[1] *= localScale_.y;
    local[2] *= localScale_.z;
    local[3] = glm::vec4(localPosition_, 1.0f);
    if (parent_) {
        parent_->refresh();
        world_ = parent_->world_ * local;
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldScale_ = parent_->worldScale_ * localScale_;
        worldRevision_ = std::max(revision_, parent_->worldRevision_);
    } else {
        world_ = local;
        worldRotation_ = localRotation_;
        worldScale_ = localScale_;
        worldRevision_ = revision_;
    }
    stale_ = false;
}

// Objects made and destroyed while nothing takes the list would fill it with holes: once they are
// half of it, it is closed up, in order.
Transform::~Transform() {
    if (movedSlot_ == kNotMoved) return;
    g_moved[movedSlot_] = nullptr;
    if (++g_movedGone < 64 || g_movedGone * 2 < g_moved.size()) return;
    size_t kept = 0;
    for (Transform* t : g_moved)
        if (t) {
            t->movedSlot_ = static_cast<uint32_t>(kept);
            g_moved[kept++] = t;
        }
    g_moved.resize(kept);
    g_movedGone = 0;
}

void Transform::takeMoved(std::vector<Transform*>& out) {
    out.clear();
    out.swap(g_moved);
    g_movedGone = 0;
    for (Transform* t : out)
        if (t) t->movedSlot_ = kNotMoved;
}

size_t Transform::movedListSize() { return g_moved.size(); }

uint64_t Transform::hierarchyRevision() { return g_hierarchyRevision; }

void Transform::countColliders(int delta) {
    for (Transform* t = this; t; t = t->parent_) t->collidersBelow_ += static_cast<uint32_t>(delta);
}

void Transform::setLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    touch();
}
void Transform::setLocalRotation(const glm::quat& r) {
    localRotation_ = glm::normalize(r);
    touch();
}
void Transform::setLocalScale(const glm::vec3& s) {
    localScale_ = s;
    touch();
}

glm::mat4 Transform::localToWorldMatrix() const {
    refresh();
    return world_;
}

glm::vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    refresh();
    return glm::vec3(world_[3]);
}

glm::quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    refresh();
    return worldRotation_;
}

glm::vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    refresh();
    return worldScale_;
}

void Transform::setPosition(const glm::vec3& p) {
    setLocalPosition(parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(p, 1.0f)) : p);
}

void Transform::setRotation(const glm::quat& r) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * r : r);
}

glm::vec3 Transform::eulerAngles() const {
    // The inverse of euler(): heading about Y, then pitch about X, then roll about Z; 0..360.
    glm::mat3 m = glm::toMat3(rotation());
    float x = std::asin(std::clamp(-m[2][1], -1.0f, 1.0f));
    float y = std::atan2(m[2][0], m[2][2]);
    float z = std::atan2(m[0][1], m[1][1]);
    auto wrap = [](float radians) {
        float d = std::fmod(glm::degrees(radians), 360.0f);
        return d < 0 ? d + 360.0f : d;
    };
    return {wrap(x), wrap(y), wrap(z)};
}

void Transform::setEulerAngles(const glm::vec3& degrees) { setRotation(euler(degrees.x, degrees.y, degrees.z)); }

void Transform::rotate(const glm::vec3& eulerDegrees) {
    setLocalRotation(localRotation_ * euler(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z));
}

void Transform::lookAt(const glm::vec3& worldPoint, const glm::vec3& worldUp) {
    glm::vec3 dir = worldPoint - position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    setRotation(lookRotation(dir, worldUp));
}

glm::vec3 Transform::transformPoint(const glm::vec3& p) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}
glm::vec3 Transform::inverseTransformPoint(const glm::vec3& p) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.0f));
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_ || newParent == this) return;
    if (newParent && newParent->isChildOf(*this)) {
        log::error("SetParent: '{}' cannot become a child of its own descendant '{}'", sceneObject_->name,
                        newParent->sceneObject_->name);
        return;
    }
    glm::vec3 worldPos = position();
    glm::quat worldRot = rotation();
    glm::vec3 worldScale = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    const int colliders = static_cast<int>(collidersBelow_);
    if (parent_ && colliders) parent_->countColliders(-colliders);
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    if (parent_ && colliders) parent_->countColliders(colliders);
    ++g_hierarchyRevision;
    // An object lives in its parent's scene, so that it is unloaded (or survives) with it.
    if (parent_ && parent_->sceneObject_->scene() != sceneObject_->scene() && Engine::exists())
        Engine::current().moveToScene(*sceneObject_, *parent_->sceneObject_->scene());
    if (worldPositionStays) {
        setPosition(worldPos);
        setRotation(worldRot);
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        setLocalScale(worldScale / glm::max(glm::abs(ps), glm::vec3(1e-6f)) * glm::sign(ps));
    }
    touch();
    sceneObject_->parentChanged();
}

Transform* Transform::getChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

Transform* Transform::find(std::string_view childName) const {
    for (Transform* c : children_)
        if (c->sceneObject_->name == childName) return c;
    return nullptr;
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

uint64_t Transform::worldRevision() const {
    refresh();
    return worldRevision_;
}

glm::quat lookRotation(const glm::vec3& forward, const glm::vec3& up) {
    float len = glm::length(forward);
    if (!(len > 1e-6f)) return glm::quat(1, 0, 0, 0);
    glm::vec3 f = forward / len;
    glm::vec3 u = up;
    if (std::abs(glm::dot(f, glm::normalize(u))) > 0.9999f) u = std::abs(f.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 r = glm::normalize(glm::cross(u, f));
    glm::vec3 realUp = glm::cross(f, r);
    glm::mat3 m(r, realUp, f);  // columns: the local axes in world space
    return glm::normalize(glm::quat_cast(m));
}

glm::quat euler(float x, float y, float z) {
    // Applied as z, then x, then y, the usual order for a game's heading, pitch and roll. Most asks
    // turn about one axis (a limb about X, a heading about Y), and a turn of +0 degrees is exactly
    // the unit quaternion, so its sine and cosine are not worked out; the product is the same to
    // the bit (a -0 still goes the long way, as its sine is -0).
    auto about = [](float degrees, const glm::vec3& axis) {
        return std::bit_cast<uint32_t>(degrees) == 0u ? glm::quat(1.0f, 0.0f, 0.0f, 0.0f)
                                                      : glm::angleAxis(glm::radians(degrees), axis);
    };
    glm::quat qy = about(y, glm::vec3(0, 1, 0));
    glm::quat qx = about(x, glm::vec3(1, 0, 0));
    glm::quat qz = about(z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

}  // namespace mb
