#pragma once
// The pieces every body of the cast is built from: coloured primitives on joints, and the hand and
// foot volumes that fights are decided by. The character, the enemies and the civilians differ in
// proportions and colours, not in how a part hangs.

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Render.h"

#include <glm/glm.hpp>

#include <string>

namespace mb::game::cast {

// A primitive of `size` at `at` under `parent`, drawn `offset` from its object's origin.
SceneObject* part(const std::string& name, Transform& parent, glm::vec3 at, PrimitiveShape shape,
                  glm::vec3 size, glm::vec4 colour, glm::vec3 offset = glm::vec3(0.0f));

// A limb hangs from its joint: the object sits at the joint and its capsule reaches down, so a pose
// turns it about the shoulder or the hip.
SceneObject* limb(const char* name, Transform& mesh, glm::vec3 joint, float length, float thickness,
                  glm::vec4 colour);

// A hand or foot volume: inactive until a clip switches it on. It rides on a kinematic body of its
// own, so its contacts are its own business and never reach the owner's trigger handling.
SceneObject* limbVolume(const char* name, Transform& parent, glm::vec3 at, float radius, const char* tag,
                        const char* layer);

// A posed body's "Mesh" and its four limbs (LeftArm, RightArm, LeftLeg, RightLeg), found once by
// name and kept: the poses turn them every frame.
struct PosedLimbs {
    Ref<SceneObject> mesh;
    Ref<SceneObject> limbs[4];
    // False while `root` has no "Mesh" yet; a limb the body lacks stays empty.
    bool find(Transform& root);
};

// The animator a pose reads every frame, on the pose's own object: kept once found, and looked for
// again while there is none (not added yet, or destroyed), as component<Animator>() would find it.
struct KeptAnimator {
    Ref<Animator> animator;
    Animator* find(const Component& pose) {
        Animator* a = animator.get();
        if (!a) animator = a = pose.component<Animator>();
        return a;
    }
};

}  // namespace mb::game::cast
