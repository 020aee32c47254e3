/*
 * Builds scene objects for bodies and finds their limbs again by name. part() creates a drawn
 * primitive and limb() uses it for a hanging capsule, while limbVolume() makes an undrawn trigger
 * sphere. PosedLimbs::find() later collects the objects that the poses rotate.
 */
#include "game/cast/BodyParts.h"

#include "engine/core/Layers.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

namespace mb::game::cast {

SceneObject* part(const std::string& name, Transform& parent, glm::vec3 at, PrimitiveShape shape,
                  glm::vec3 size, glm::vec4 colour, glm::vec3 offset) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->transform().setLocalPosition(at);
    auto* r = o->add<MeshRenderer>();
    r->shape = shape;
    r->localSize = size;
    r->localOffset = offset;
    r->colour = colour;
    return o;
}

SceneObject* limb(const char* name, Transform& mesh, glm::vec3 joint, float length, float thickness,
                  glm::vec4 colour) {
    // The drawing is shifted down by half the length while the object stays at the joint: a length
    // of 0.6 gives an offset of -0.3.
    return part(name, mesh, joint, PrimitiveShape::Capsule, {thickness, length, thickness}, colour,
                {0, -length * 0.5f, 0});
}

SceneObject* limbVolume(const char* name, Transform& parent, glm::vec3 at, float radius, const char* tag,
                        const char* layer) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->transform().setLocalPosition(at);
    o->tag = tag;
    o->layer = Layers::index(layer);
    o->add<RigidBody>([](RigidBody& r) {
        r.isKinematic = true;
        r.useGravity = false;
    });
    o->add<SphereCollider>([radius](SphereCollider& c) {
        c.isTrigger = true;
        c.radius = radius;
    });
    o->setActive(false);
    return o;
}

// Once the mesh is held, the search is over, so limbs must already exist when "Mesh" is first
// found; one added later is not picked up. The order of names fixes the indices that callers use.
bool PosedLimbs::find(Transform& root) {
    if (mesh) return true;
    Transform* m = root.find("Mesh");
    if (!m) return false;
    mesh = m->sceneObject();
    const char* names[4] = {"LeftArm", "RightArm", "LeftLeg", "RightLeg"};
    for (int i = 0; i < 4; ++i)
        if (Transform* t = m->find(names[i])) limbs[i] = t->sceneObject();
    return true;
}

}  // namespace mb::game::cast
