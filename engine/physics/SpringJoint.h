#pragma once
// A rope with give between this object's rigid body and `connectedBody` (or, with none, a fixed
// world point): no force while the anchors are between minDistance and maxDistance apart; beyond
// maxDistance the spring pulls them together and closer than minDistance it pushes them apart,
// with force spring * excess + damper * (rate of change of the distance).
//
// The object needs an enabled RigidBody. Fields are inspector values read at every fixed step, so
// values set right after add are the ones the joint starts with.

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/PhysicsWorld.h"

#include <glm/glm.hpp>

#include <cstddef>

namespace mb {

class RigidBody;

class SpringJoint final : public Component {
    MB_COMPONENT(SpringJoint)

  public:
    Ref<RigidBody> connectedBody;     // empty: the joint holds to the world
    glm::vec3 anchor{0.0f};           // in this object's frame
    glm::vec3 connectedAnchor{0.0f};  // in the connected body's frame, or a world point
    // When true, the connected anchor is placed where the anchor is when the joint first acts
    // (and the field is set to it).
    bool autoConfigureConnectedAnchor = false;
    float spring = 10.0f;
    float damper = 0.2f;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;

    void onActivate() override;
    void onDeactivate() override;

  private:
    friend class PhysicsSystem;
    JointId joint_;
    SpringJointDesc synced_;
    bool warned_ = false;
    size_t slot_ = SIZE_MAX;
};

}  // namespace mb
