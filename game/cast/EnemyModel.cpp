/*
 * Turns a level's description of an enemy into a complete scene object, and draws the health bar
 * over its head. registerEnemyKinds hooks the kind into level loading: enemySettingsFrom validates
 * the JSON fields, then buildEnemy merges them with the defaults of the named type and assembles
 * body, limbs, bar, brain and health. The bar is linked by a shared Image: the health component
 * gets it as HealthReduse, and WorldHealthBar reads its fill late in the frame and resizes a box
 * to match.
 */
#include "game/cast/EnemyModel.h"

#include "engine/core/Layers.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Render.h"
#include "game/cast/BodyParts.h"
#include "game/cast/EnemyAnimators.h"
#include "game/cast/EnemyPose.h"
#include "game/common/JsonRead.h"
#include "platform/minimap/Minimap.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace mb::game {

using cast::limb;
using cast::limbVolume;
using cast::part;

MB_METHODS(WorldHealthBar, Component) {}

namespace {

constexpr glm::vec4 kBarBack{0.08f, 0.08f, 0.08f, 0.85f};
constexpr glm::vec4 kBarFill{0.90f, 0.12f, 0.10f, 1.0f};
constexpr glm::vec4 kMarker{0.95f, 0.10f, 0.10f, 1.0f};
constexpr glm::vec4 kBlack{0.06f, 0.06f, 0.07f, 1.0f};
// Used for both the collider and the navigation agent, so the paths keep the same clearance as the
// solid body.
constexpr float kCapsuleRadius = 0.4f;
constexpr float kAgentAcceleration = 8.0f;

}  // namespace

// Rows are filled by position in the order of EnemyType's fields: name, health, look radius, chase
// speed, stopping distance, fury, height, shoulders, limb, then the five colours. Row 0 is also
// buildEnemy's fallback. The names act as keys: headwear and the leg details compare against them,
// so renaming a type changes its looks as well.
const std::array<EnemyType, kEnemyTypeCount>& enemyTypes() {
    static const std::array<EnemyType, kEnemyTypeCount> types{{
        {"thug",
         6.0f,
         12.0f,
         3.2f,
         1.0f,
         1.0f,
         1.78f,
         0.54f,
         0.14f,
         {0.80f, 0.60f, 0.45f, 1},  // skin
         {0.86f, 0.62f, 0.10f, 1},  // mustard jacket
         {0.86f, 0.62f, 0.10f, 1},
         {0.10f, 0.10f, 0.12f, 1},   // black jeans
         {0.78f, 0.08f, 0.08f, 1}},  // red bandana
        {"brute",
         12.0f,
         10.0f,
         2.6f,
         1.1f,
         0.85f,
         1.96f,
         0.76f,
         0.20f,
         {0.50f, 0.34f, 0.24f, 1},
         {0.28f, 0.34f, 0.16f, 1},   // olive vest
         {0.50f, 0.34f, 0.24f, 1},   // bare arms
         {0.36f, 0.30f, 0.20f, 1},   // brown cargo trousers
         {0.12f, 0.08f, 0.05f, 1}},  // beard
        {"lookout",
         4.0f,
         18.0f,
         4.2f,
         1.0f,
         1.2f,
         1.84f,
         0.44f,
         0.11f,
         {0.93f, 0.80f, 0.70f, 1},
         {0.52f, 0.54f, 0.58f, 1},  // grey hoodie
         {0.52f, 0.54f, 0.58f, 1},
         {0.90f, 0.90f, 0.92f, 1},   // white track trousers
         {0.10f, 0.80f, 0.85f, 1}},  // cyan stripes and shoes
    }};
    return types;
}

// The match is exact, including case. The returned pointer refers to the static table, so it stays
// valid for the rest of the program.
const EnemyType* findEnemyType(std::string_view name) {
    for (const EnemyType& t : enemyTypes())
        if (name == t.name) return &t;
    return nullptr;
}

namespace {

// Offsets are measured from the head's centre in head radii, with +z toward the face. Any type
// that is neither thug nor brute gets the hood, so a new type needs a branch of its own to look
// different.
void headwear(const EnemyType& t, Transform& head, float headSize) {
    const float r = headSize * 0.5f;
    const std::string_view type = t.name;
    if (type == "thug") {
        part("Beanie", head, {0, r * 0.5f, 0}, PrimitiveShape::Sphere,
             {headSize * 1.05f, r * 1.1f, headSize * 1.05f}, kBlack);
        part("Bandana", head, {0, -r * 0.35f, r * 0.6f}, PrimitiveShape::Box,
             {headSize * 0.95f, r * 0.7f, r * 0.8f}, t.accent);
    } else if (type == "brute") {
        part("Beard", head, {0, -r * 0.55f, r * 0.55f}, PrimitiveShape::Box,
             {headSize * 0.8f, r * 0.6f, r * 0.7f}, t.accent);
    } else {
        part("Hood", head, {0, r * 0.1f, -r * 0.15f}, PrimitiveShape::Sphere, glm::vec3(headSize * 1.25f),
             t.top);
    }
}

SceneObject* buildHealthBar(Transform& body, float height, Image*& fillOut) {
    SceneObject* bar = SceneObject::create("HealthBar", &body);
    bar->transform().setLocalPosition({0, height + 0.35f, 0});
    // This Image holds the fill amount as data for the bar; the two boxes below are what
    // represents it in the world.
    fillOut = bar->add<Image>([](Image& i) {
        i.type = Image::Type::Filled;
        i.raycastTarget = false;
    });
    auto* view = bar->add<WorldHealthBar>();
    // The backing is 3 cm wider than the fill at either end. Along z it spans 0 to 0.02 while the
    // fill spans -0.015 to 0.015, so the fill stands out on the -z side and the two faces never
    // coincide and flicker.
    part("BarBack", bar->transform(), {0, 0, 0.01f}, PrimitiveShape::Box, {view->width + 0.06f, 0.16f, 0.02f},
         kBarBack);
    SceneObject* front = part("BarFill", bar->transform(), {0, 0, 0}, PrimitiveShape::Box,
                              {view->width, 0.1f, 0.03f}, kBarFill);
    view->fill = fillOut;
    view->front = front;
    return bar;
}

}  // namespace

// The order of the steps matters: the limb volumes, the bar's Image and the brain must exist
// before DetectCollision is given pointers to them, and the brain gets its link back to the health
// component last. Optional settings win whenever they are set, even to zero; only an unset one
// takes the type's value.
EnemyBuild buildEnemy(Transform* parent, const EnemySettings& s) {
    const EnemyType& t = findEnemyType(s.type) ? *findEnemyType(s.type) : enemyTypes()[0];
    EnemyBuild out;
    SceneObject* root =
        SceneObject::create(s.name.empty() ? fmt::format("Enemy_{}", t.name) : s.name, parent);
    root->transform().setPosition(s.position);
    out.root = root;

    std::vector<Ref<SceneObject>> route;
    for (size_t i = 0; i < s.patrol.size(); ++i) {
        // Waypoints hang under the root and not under the body, because the agent moves the body
        // and would drag its own route along. They are placed in world coordinates.
        SceneObject* w = SceneObject::create(fmt::format("Waypoint_{}", i), &root->transform());
        w->transform().setPosition(s.patrol[i]);
        route.emplace_back(w);
    }

    SceneObject* body = SceneObject::create("EnemyBody", &root->transform());
    out.body = body;
    body->tag = "Enemy";
    body->layer = Layers::index("Enemy");
    const float h = t.height;
    body->add<RigidBody>([](RigidBody& r) {
        r.isKinematic = true;  // the agent walks it; it pushes the character, nothing pushes it
        r.useGravity = false;
    });
    body->add<CapsuleCollider>([h](CapsuleCollider& c) {
        c.center = {0, h * 0.5f, 0};
        c.radius = kCapsuleRadius;
        c.height = h;
    });
    out.agent = body->add<NavAgent>([&](NavAgent& a) {
        a.speed = 0.0f;  // EnemyController sets the patrol or chase speed from its first frame
        a.acceleration = kAgentAcceleration;
        a.stoppingDistance = t.stoppingDistance;
        a.radius = kCapsuleRadius;
        a.height = h;
        a.updateRotation = false;  // the controller turns it by the shared turning rule
    });
    out.animator = body->add<Animator>([&](Animator& a) {
        a.setRuntimeAnimatorController(enemyAnimator());
        a.setSpeed(s.fury.value_or(t.fury));
    });

    // The body, feet at the origin, facing +z.
    SceneObject* mesh = SceneObject::create("Mesh", &body->transform());
    Transform& m = mesh->transform();
    // Legs, torso and head make up 0.93 of the height, plus a 2 cm gap at the neck. A 1.78 m
    // thug's head ends at about 1.675 m, inside the capsule.
    const float legLength = 0.47f * h, torsoLength = 0.32f * h, headSize = 0.14f * h, armLength = 0.40f * h;
    const float hip = legLength, shoulder = legLength + torsoLength - 0.04f;
    part("Torso", m, {0, hip + torsoLength * 0.5f, 0}, PrimitiveShape::Box, {t.shoulders, torsoLength, 0.3f},
         t.top);
    SceneObject* head = part("Head", m, {0, hip + torsoLength + 0.02f + headSize * 0.5f, 0},
                             PrimitiveShape::Sphere, glm::vec3(headSize), t.skin);
    headwear(t, head->transform(), headSize);
    // Half the torso plus half the arm's thickness puts the arm's inner side flush with the torso:
    // 0.27 + 0.07 = 0.34 m for the thug.
    const float armX = t.shoulders * 0.5f + t.limb * 0.5f;
    limb("LeftArm", m, {-armX, shoulder, 0}, armLength, t.limb, t.sleeves);
    SceneObject* rightArm = limb("RightArm", m, {armX, shoulder, 0}, armLength, t.limb, t.sleeves);
    const float legX = t.shoulders * 0.22f + t.limb * 0.3f;
    SceneObject* leftLeg = limb("LeftLeg", m, {-legX, hip, 0}, legLength, t.limb * 1.15f, t.bottom);
    SceneObject* rightLeg = limb("RightLeg", m, {legX, hip, 0}, legLength, t.limb * 1.15f, t.bottom);
    if (std::string_view(t.name) == "lookout")
        for (SceneObject* leg : {leftLeg, rightLeg})
            part("Stripe", leg->transform(), {t.limb * 0.55f, -legLength * 0.5f, 0}, PrimitiveShape::Box,
                 {0.02f, legLength * 0.9f, 0.04f}, t.accent);
    for (SceneObject* leg : {leftLeg, rightLeg})
        part("Shoe", leg->transform(), {0, -legLength, 0.05f}, PrimitiveShape::Box,
             {t.limb * 1.3f, 0.08f, t.limb * 2.2f},
             std::string_view(t.name) == "lookout" ? t.accent : kBlack);
    SceneObject* rightHand = part("RightHand", rightArm->transform(), {0, -armLength, 0},
                                  PrimitiveShape::Sphere, glm::vec3(t.limb * 1.2f), t.skin);
    // Thin arms still get a usable hit volume: the thug's 0.14 and the lookout's 0.11 are raised
    // to 0.15, while the brute keeps 0.20.
    const float fist = std::max(0.15f, t.limb);
    // Both volumes are parented to the limbs, so they follow the pose during a punch or kick. They
    // go to DetectCollision below, whose limb events come from the clips in enemyAnimator.
    out.hand = limbVolume("HandCollider", rightHand->transform(), {0, 0, 0}, fist, "EnimyPunch", "Enemy");
    out.leg = limbVolume("LegCollider", rightLeg->transform(), {0, -legLength, 0.05f}, 0.18f, "EnimyPunch",
                         "Enemy");

    // buildHealthBar sets this through its reference parameter; it has to run before the pointer
    // is handed to DetectCollision and used for the first fill.
    Image* fill = nullptr;
    out.bar = buildHealthBar(body->transform(), h, fill);

    out.brain = body->add<EnemyController>([&](EnemyController& e) {
        e.lookRadius = s.lookRadius.value_or(t.lookRadius);
        e.AgentSpeed = s.chaseSpeed.value_or(t.chaseSpeed);
        e.targetsPatrol = route;
    });
    out.health = body->add<DetectCollision>([&](DetectCollision& d) {
        d.healthPoints = s.healthPoints.value_or(t.healthPoints);
        d.HealthReduse = fill;
        d.mEnemyController = out.brain;
        d.LegCollider = out.leg;
        d.HandCollider = out.hand;
    });
    // Shows the starting health before the first hit. The divisor is the scale shared by all
    // enemies, not this enemy's own maximum.
    fill->setFillAmount(out.health->healthPoints / DetectCollision::kBarPoints);
    out.brain->m_DetectCollision = out.health;
    body->add<EnemyLimbPose>();

    // The marker rides under the body: hidden with the enemy's level, gone with the enemy, and off
    // the map from the killing hit on (the body is no longer tagged "Enemy").
    out.marker = minimap::addMarker(*body, {minimap::MarkerShape::Square, kMarker, 2.4f, {}});
    out.marker->component<minimap::MinimapIcon>()->whileTagged = "Enemy";
    return out;
}

// ---------------------------------------------------------------- level content

namespace {

constexpr size_t kMaxPatrolPoints = 32;  // a route round a few blocks needs under ten

// Must never return: the callers go on to use the value they have just rejected, for example by
// dereferencing an iterator that may be at the end.
[[noreturn]] void bad(const std::string& what) {
    throw std::runtime_error(what);
}

// An absent field gives an empty optional, which later means the type's default; a field that is
// present but null or of another type is an error. Both limits are inclusive, so a fury of 5
// passes and 0.05 throws. The range is checked on the double, before it is narrowed to float.
std::optional<float> number(const nlohmann::json& o, const char* field, float min, float max) {
    auto it = o.find(field);
    if (it == o.end()) return std::nullopt;
    if (!it->is_number()) bad(fmt::format("\"{}\" must be a number, not {}", field, jsonExcerpt(*it)));
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < min || v > max)
        bad(fmt::format("\"{}\" is {}; it must lie between {} and {}", field, v, min, max));
    return static_cast<float>(v);
}

glm::vec3 point(const nlohmann::json& v, const std::string& where) {
    // The checks run left to right and stop at the first failure, so the elements are indexed only
    // once the value is known to be an array of three.
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
        bad(fmt::format("{} must be a point [x, y, z], not {}", where, jsonExcerpt(v)));
    const glm::vec3 p{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        bad(fmt::format("{} must hold finite numbers", where));
    return p;
}

std::string typeNames() {
    std::string out;
    for (const EnemyType& t : enemyTypes()) out += (out.empty() ? "" : ", ") + std::string(t.name);
    return out;
}

}  // namespace

EnemySettings enemySettingsFrom(const LevelItem& item) {
    const nlohmann::json& o = item.fields;
    EnemySettings s;
    s.position = item.position;
    s.name = item.name;
    auto type = o.find("type");
    if (type == o.end()) bad(fmt::format("\"type\" is missing ({})", typeNames()));
    // The string test has to come first, because get<std::string> throws the JSON library's own
    // error on any other type instead of this message with the list of names.
    if (!type->is_string() || !findEnemyType(type->get<std::string>()))
        bad(fmt::format("\"type\" {} is unknown ({})", jsonExcerpt(*type), typeNames()));
    s.type = type->get<std::string>();
    // The route is optional: a missing field and an empty list both leave the patrol without
    // points.
    if (auto route = o.find("patrol"); route != o.end()) {
        if (!route->is_array()) bad("\"patrol\" must be a list of points");
        if (route->size() > kMaxPatrolPoints)
            bad(fmt::format("\"patrol\" holds {} points; at most {} are allowed", route->size(),
                            kMaxPatrolPoints));
        for (size_t i = 0; i < route->size(); ++i)
            s.patrol.push_back(point((*route)[i], fmt::format("\"patrol\" point {}", i)));
    }
    s.healthPoints = number(o, "hp", 0.0f, 1000.0f);
    s.lookRadius = number(o, "lookRadius", 0.0f, 200.0f);
    s.chaseSpeed = number(o, "speed", 0.0f, 20.0f);
    s.fury = number(o, "fury", 0.1f, 5.0f);
    return s;
}

void registerEnemyKinds() {
    ContentKind enemy;
    enemy.name = "enemy";
    enemy.tag = "Enemy";
    // Parses only for the exceptions and drops the result, so a bad item can be reported without
    // building anything. The build step parses the same item again.
    enemy.check = [](const LevelItem& item) { enemySettingsFrom(item); };
    enemy.build = [](Transform& group, const LevelItem& item) {
        buildEnemy(&group, enemySettingsFrom(item));
    };
    ContentKinds::add(std::move(enemy));
}

// ---------------------------------------------------------------- the bar

void WorldHealthBar::onLateFrame() {
    // Done before the early return below, because the body and the camera turn even while the
    // health stays the same. It sets the world rotation, which cancels the turn inherited from the
    // body.
    if (const Camera* camera = Camera::main()) transform()->setRotation(camera->transform()->rotation());
    const float f = fill ? fill->fillAmount() : 0.0f;
    // shown_ starts at -1, which no real fill equals, so the first frame always sizes the box.
    // Exact comparison is enough, as the stored value is a copy of an earlier reading.
    if (f == shown_) return;
    shown_ = f;
    SceneObject* part = front.get();
    if (!part) return;
    // At zero the box is hidden instead of being left as a sliver without width; any later fill
    // above zero shows it again.
    part->setActive(f > 0.0f);
    if (auto* r = part->component<MeshRenderer>()) {
        // With a width of 0.9 and a fill of 0.5 the box becomes 0.45 wide and shifts by -0.225, so
        // it spans -0.45 to 0: the left end stays put and the right end moves in.
        r->localSize.x = width * f;
        // Held at the bar's left end as the camera sees it: the bar turns with the camera, so its
        // own -x is the screen's left.
        r->localOffset.x = -width * (1.0f - f) * 0.5f;
    }
}

}  // namespace mb::game
