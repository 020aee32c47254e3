/*
 * Builds coins, diamonds, health packs and place markers from primitive shapes and trigger
 * colliders, and registers a builder for each with ContentKinds. The collectables share pickup(),
 * which makes the spinning parent and its trigger, and each builder then hangs its shapes under
 * that parent. The place marker is built separately, since it stands still and is its own trigger.
 * registerPickupKinds must run before a levels file is parsed, because the loader refuses kinds it
 * cannot find.
 */
#include "game/world/Pickups.h"

#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Render.h"
#include "game/play/PickupSpin.h"
#include "platform/minimap/Minimap.h"

namespace mb::game {

namespace {

constexpr float kFloat = 1.0f;  // pickups hover at about hand height

// Position and rotation are relative to the parent, so the shape turns with a spinning pickup. It
// adds no collider: touch is left to the trigger.
SceneObject* shape(const std::string& name, Transform& parent, glm::vec3 at, glm::quat rotation,
                  PrimitiveShape s, glm::vec3 size, glm::vec4 colour) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->transform().setLocalPosition(at);
    o->transform().setLocalRotation(rotation);
    auto* r = o->add<MeshRenderer>();
    r->shape = s;
    r->localSize = size;
    r->colour = colour;
    return o;
}

// The identity rotation; glm takes w first.
const glm::quat kUpright{1, 0, 0, 0};

// The visible, spinning parent and its tagged trigger child.
SceneObject* pickup(const char* name, const char* tag, Transform* parent, glm::vec3 ground, float reach) {
    SceneObject* o = SceneObject::create(name, parent);
    // Ground at y = 2 puts the parent at y = 3, and shapes placed at {0, 0, 0} are centred there.
    o->transform().setPosition(ground + glm::vec3(0.0f, kFloat, 0.0f));
    o->add<PickupSpin>();
    SceneObject* trigger = SceneObject::create(std::string(name) + "Trigger", &o->transform());
    trigger->tag = tag;
    trigger->add<SphereCollider>([reach](SphereCollider& c) {
        c.isTrigger = true;
        c.radius = reach;
    });
    return o;
}

}  // namespace

SceneObject* buildCoin(Transform* parent, glm::vec3 position) {
    // The trigger's reach of 0.6 goes beyond the disc's radius of 0.35, so the coin is easier to
    // take than it looks.
    SceneObject* coin = pickup("Coin", "Coin", parent, position, 0.6f);
    // A disc standing on its edge, so the spin shows its face and then its rim.
    shape("Face", coin->transform(), {0, 0, 0}, euler(90.0f, 0.0f, 0.0f), PrimitiveShape::Cylinder,
          {0.7f, 0.1f, 0.7f}, {1.0f, 0.80f, 0.15f, 1});
    return coin;
}

SceneObject* buildDiamond(Transform* parent, glm::vec3 position) {
    SceneObject* gem = pickup("Diamond", "Diamond", parent, position, 0.6f);
    // Tilted about two axes, the plain cube reads as a cut gem. Its half diagonal is about 0.39,
    // inside the 0.6 reach.
    shape("Gem", gem->transform(), {0, 0, 0}, euler(45.0f, 0.0f, 45.0f), PrimitiveShape::Box,
          glm::vec3(0.45f), {0.35f, 0.85f, 1.0f, 1});
    return gem;
}

SceneObject* buildHealthPack(Transform* parent, glm::vec3 position) {
    SceneObject* pack = pickup("HealthPack", "Health", parent, position, 0.7f);
    // Relies on pickup() having added the PickupSpin already.
    pack->component<PickupSpin>()->degreesPerSecond = 45.0f;
    shape("Case", pack->transform(), {0, 0, 0}, kUpright, PrimitiveShape::Box, {0.7f, 0.5f, 0.5f},
          {0.90f, 0.12f, 0.12f, 1});
    // The white cross on both faces.
    for (float z : {0.26f, -0.26f}) {
        // The case is 0.5 deep, so its faces lie at 0.25. A bar 0.02 thick centred at 0.26 spans
        // 0.25 to 0.27 and sits on the face instead of being hidden in the case.
        shape("CrossBar", pack->transform(), {0, 0, z}, kUpright, PrimitiveShape::Box, {0.4f, 0.12f, 0.02f},
              {1, 1, 1, 1});
        shape("CrossPost", pack->transform(), {0, 0, z}, kUpright, PrimitiveShape::Box, {0.12f, 0.4f, 0.02f},
              {1, 1, 1, 1});
    }
    return pack;
}

SceneObject* buildManPlace(Transform* parent, glm::vec3 position, const std::string& name) {
    SceneObject* marker = SceneObject::create(name, parent);
    marker->tag = "ManPlace";
    marker->transform().setPosition(position);
    marker->add<BoxCollider>([](BoxCollider& c) {
        c.isTrigger = true;
        // Raised by half its height, so the box covers 0 to 2 above the ground. The beacon and
        // ring are lifted by half their heights for the same reason.
        c.center = {0.0f, 1.0f, 0.0f};
        c.size = {2.4f, 2.0f, 2.4f};
    });
    shape("Beacon", marker->transform(), {0, 2.5f, 0}, kUpright, PrimitiveShape::Cylinder,
          {0.35f, 5.0f, 0.35f}, {0.40f, 0.65f, 1.0f, 0.8f});
    shape("Ring", marker->transform(), {0, 0.02f, 0}, kUpright, PrimitiveShape::Cylinder, {2.4f, 0.04f, 2.4f},
          {0.40f, 0.65f, 1.0f, 0.6f});
    minimap::addMarker(*marker, {minimap::MarkerShape::Diamond, {0.40f, 0.65f, 1.0f, 1.0f}, 5.0f, name});
    return marker;
}

void registerPickupKinds() {
    // Adapts a two-argument builder to the registry's callback and drops the returned object,
    // which stays reachable through its group.
    auto at = [](auto build) {
        return [build](Transform& group, const LevelItem& item) { build(&group, item.position); };
    };
    // Needs its own lambda because buildManPlace also takes a name. The loader accepts an empty
    // name text, which falls back to "ManPlace" here.
    ContentKinds::add({"marker", true, "ManPlace", [](Transform& group, const LevelItem& item) {
                           buildManPlace(&group, item.position, item.name.empty() ? "ManPlace" : item.name);
                       }});
    ContentKinds::add({"coin", false, "Coin", at(buildCoin)});
    ContentKinds::add({"diamond", false, "Diamond", at(buildDiamond)});
    ContentKinds::add({"health", false, "Health", at(buildHealthPack)});
}

}  // namespace mb::game
