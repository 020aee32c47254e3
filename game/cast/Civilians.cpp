/*
 * Puts walking pedestrians on the pavements of the city's blocks, plus a pair on the block nearest
 * each drivable car. buildCivilians goes over the grid and then the parked cars, has
 * buildCivilianGroup make an inactive group, and places an AIDetector on an object outside that
 * group to switch it by distance. The members of a group share one four-point loop; each gets a
 * style, a start on the loop and the index of the point it walks to first. One immutable state
 * machine serves all their animators.
 */
#include "game/cast/Civilians.h"

#include "engine/anim/Animator.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"
#include "game/actors/AIDetector.h"
#include "game/actors/CivilianController.h"
#include "game/actors/CivilianRoute.h"
#include "game/cast/BodyParts.h"
#include "game/cast/CivilianPose.h"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace mb::game {

using cast::limb;
using cast::part;

namespace {

// One row of kStyles. The table fills it by position, so a field added or moved here shifts the
// values in all rows. height scales the whole body, and extraColour is read only where an extra is
// built, so the black in the None row never shows.
struct CivilianStyle {
    float height;
    glm::vec4 skin, top, bottom;
    enum class Extra { None, Hat, Bag, Hair } extra;
    glm::vec4 extraColour;
};

// Everyday pastels and denim; no fighter wears these.
constexpr std::array<CivilianStyle, 6> kStyles{{
    {1.62f, {0.93f, 0.78f, 0.66f, 1}, {0.98f, 0.72f, 0.74f, 1}, {0.30f, 0.38f, 0.60f, 1}, CivilianStyle::Extra::Bag,
     {0.95f, 0.90f, 0.55f, 1}},
    {1.74f, {0.55f, 0.38f, 0.26f, 1}, {0.62f, 0.82f, 0.95f, 1}, {0.55f, 0.50f, 0.42f, 1}, CivilianStyle::Extra::Hat,
     {0.45f, 0.30f, 0.18f, 1}},
    {1.68f, {0.98f, 0.86f, 0.76f, 1}, {0.75f, 0.92f, 0.70f, 1}, {0.25f, 0.28f, 0.35f, 1}, CivilianStyle::Extra::Hair,
     {0.85f, 0.65f, 0.25f, 1}},
    {1.58f, {0.72f, 0.52f, 0.38f, 1}, {0.96f, 0.88f, 0.55f, 1}, {0.42f, 0.30f, 0.50f, 1}, CivilianStyle::Extra::None,
     {0, 0, 0, 1}},
    {1.80f, {0.86f, 0.70f, 0.58f, 1}, {0.82f, 0.78f, 0.95f, 1}, {0.20f, 0.22f, 0.26f, 1}, CivilianStyle::Extra::Bag,
     {0.60f, 0.35f, 0.20f, 1}},
    {1.66f, {0.45f, 0.32f, 0.24f, 1}, {0.98f, 0.80f, 0.60f, 1}, {0.35f, 0.45f, 0.38f, 1}, CivilianStyle::Extra::Hair,
     {0.15f, 0.12f, 0.10f, 1}},
}};

constexpr float kRadius = 0.28f;
constexpr float kKeepOffCorner = 2.0f;  // the lamps stand at the very corners

// The lambda runs on the first call only; later calls hand out the same machine. It is const
// because civilians share it, so anything that differs between them has to live in their own
// Animator.
std::shared_ptr<const StateMachine> civilianAnimator() {
    static const std::shared_ptr<const StateMachine> machine = [] {
        auto c = std::make_shared<StateMachine>("CivilianAnimator");
        c->addBool("Walk");
        c->addState("Idle", std::make_shared<AnimationClip>("Idle", 2.0f, true));
        c->addState("Walk", std::make_shared<AnimationClip>("Walk", 1.1f, true));
        c->setDefaultState("Idle");
        TransitionDesc walk;
        walk.from = "Idle";
        walk.to = "Walk";
        // The two conditions are exact opposites on one bool, so whichever state is playing, one
        // value of "Walk" keeps it and the other leaves it.
        walk.conditions = {TransitionCondition::isTrue("Walk")};
        c->addTransition(walk);
        TransitionDesc stand;
        stand.from = "Walk";
        stand.to = "Idle";
        stand.conditions = {TransitionCondition::isFalse("Walk")};
        c->addTransition(stand);
        return c;
    }();
    return machine;
}

// The loop round the middle of a block's pavement, corners counter-clockwise seen from above.
std::vector<glm::vec3> pavementLoop(const CityLayout& layout, int column, int row) {
    // Taking half the pavement's width off the block's edges puts the path on the pavement's
    // centre line. The rectangle is flat: its y is the world's z.
    const CityRect r = layout.block(column, row).shrunk(layout.sidewalkWidth * 0.5f);
    const float y = layout.kerbHeight;
    const float k = kKeepOffCorner;
    // Each corner is replaced by one point moved 2 m along the side that follows it. With a
    // rectangle from (0, 0) to (40, 40) the points are (2, 0), (40, 2), (38, 40) and (0, 38), so a
    // walker drifts 2 m sideways over each leg and never reaches a true corner. The order is the
    // walking order, and buildCivilianGroup relies on there being exactly four.
    return {{r.min.x + k, y, r.min.y}, {r.max.x, y, r.min.y + k}, {r.max.x - k, y, r.max.y},
            {r.min.x, y, r.max.y - k}};
}

}  // namespace


SceneObject* buildCivilian(Transform* parent, glm::vec3 position, const std::vector<glm::vec3>& corners, int first,
                           int style) {
    // The cast to an unsigned type before the remainder keeps the index in range for negative
    // numbers too. Style 8 gives row 2, the 1.68 m one.
    const CivilianStyle& s = kStyles[static_cast<size_t>(style) % kStyles.size()];
    SceneObject* root = SceneObject::create("Civilian", parent);
    root->transform().setPosition(position);

    const float h = s.height;
    // Legs, torso and head add up to 0.93 of the height, with the feet at the origin. The rest
    // leaves room for headwear: at 1.74 m the head ends at 1.618 m and the hat's crown at 1.738 m,
    // still inside the capsule.
    const float legLength = 0.45f * h, torsoLength = 0.33f * h, headSize = 0.15f * h, armLength = 0.37f * h;
    SceneObject* mesh = SceneObject::create("Mesh", &root->transform());
    Transform& m = mesh->transform();
    // A rounded torso: the fighters' are boxes.
    part("Torso", m, {0, legLength + torsoLength * 0.5f, 0}, PrimitiveShape::Capsule, {0.42f, torsoLength, 0.30f},
         s.top);
    part("Head", m, {0, legLength + torsoLength + headSize * 0.5f, 0}, PrimitiveShape::Sphere, glm::vec3(headSize),
         s.skin);
    const float shoulder = legLength + torsoLength - 0.06f;
    limb("LeftArm", m, {-0.26f, shoulder, 0}, armLength, 0.10f, s.top);
    // Kept because the bag is parented to this arm and so swings with it.
    SceneObject* rightArm = limb("RightArm", m, {0.26f, shoulder, 0}, armLength, 0.10f, s.top);
    limb("LeftLeg", m, {-0.10f, legLength, 0}, legLength, 0.13f, s.bottom);
    limb("RightLeg", m, {0.10f, legLength, 0}, legLength, 0.13f, s.bottom);
    const float top = legLength + torsoLength + headSize;
    switch (s.extra) {
        case CivilianStyle::Extra::Hat:
            part("Hat", m, {0, top, 0}, PrimitiveShape::Cylinder, {headSize * 1.5f, 0.04f, headSize * 1.5f},
                 s.extraColour);
            part("HatCrown", m, {0, top + 0.06f, 0}, PrimitiveShape::Cylinder, {headSize * 0.9f, 0.12f, headSize * 0.9f},
                 s.extraColour);
            break;
        case CivilianStyle::Extra::Bag:
            // Arm space starts at the shoulder and runs down, so the hand is at -armLength. The
            // 0.28 m high bag is centred 0.12 m below that, which makes its top overlap the arm's
            // end by 2 cm.
            part("Bag", rightArm->transform(), {0, -armLength - 0.12f, 0}, PrimitiveShape::Box, {0.08f, 0.28f, 0.34f},
                 s.extraColour);
            break;
        case CivilianStyle::Extra::Hair:
            // A sphere slightly larger than the head, centred 0.15 head sizes above the head's
            // centre and 2 cm back, so it covers the crown and back while the lower front of the
            // head shows through.
            part("Hair", m, {0, top - headSize * 0.35f, -0.02f}, PrimitiveShape::Sphere, glm::vec3(headSize * 1.08f),
                 s.extraColour);
            break;
        case CivilianStyle::Extra::None:
            break;
    }

    root->add<RigidBody>([](RigidBody& b) {
        b.isKinematic = true;  // walked by setting its position; it pushes and is bumped
        b.useGravity = false;
    });
    root->add<CapsuleCollider>([h](CapsuleCollider& c) {
        c.center = {0.0f, h * 0.5f, 0.0f};
        c.radius = kRadius;
        c.height = h;
    });
    root->add<Animator>([](Animator& a) { a.setRuntimeAnimatorController(civilianAnimator()); });
    // The walking target is a sibling of the civilian, not a child: as a child it would move along
    // with the walker and never be reached. Under the same parent it is still switched together
    // with the group.
    SceneObject* target = SceneObject::create("CivilianTarget", parent);
    target->transform().setPosition(position);
    root->add<CivilianController>([&](CivilianController& c) {
        c.trPlayer = target;
        // Gives 1.2 to 1.5 for styles from zero up, so members of a group with consecutive styles
        // do not walk in step. Style 5 walks at 1.3.
        c.plSpeed = 1.2f + 0.1f * static_cast<float>(style % 4);
    });
    root->add<CivilianRoute>([&](CivilianRoute& r) {
        r.corners = corners;
        r.next = first;
    });
    root->add<CivilianPose>();
    return root;
}

SceneObject* buildCivilianGroup(Transform* parent, const CityLayout& layout, int column, int row, int count,
                                int firstStyle) {
    SceneObject* group = SceneObject::create(fmt::format("Civilians_{}_{}", column, row), parent);
    const std::vector<glm::vec3> loop = pavementLoop(layout, column, row);
    for (int i = 0; i < count; ++i) {
        // Spread along the loop: each starts on one side, halfway between two corners.
        const int side = (i + column + row) % 4;
        const glm::vec3 at = (loop[static_cast<size_t>(side)] + loop[static_cast<size_t>((side + 1) % 4)]) * 0.5f;
        buildCivilian(&group->transform(), at, loop, (side + 1) % 4, firstStyle + i);
    }
    group->setActive(false);  // its switch shows it when the player comes near
    return group;
}

CivilianInfo buildCivilians(const CityInfo& city, const CityLayout& layout) {
    CivilianInfo out;
    Transform* root = city.root ? &city.root->transform() : nullptr;
    Transform& all = SceneObject::create("Civilians", root)->transform();
    // The detector must sit on an object other than the group, since the group starts inactive.
    // The object is also recorded in the result, so the list has one entry per group.
    auto addSwitch = [&](SceneObject& at, SceneObject* group) {
        at.add<AIDetector>([&](AIDetector& d) {
            d.AiObj = group;
            d.ActiveDistance = kCivilianSwitchDistance;
        });
        out.switches.emplace_back(&at);
    };
    for (int row = 0; row < layout.grid.rows; ++row)
        for (int column = 0; column < layout.grid.columns; ++column) {
            // Seven is one more than the number of styles, so the next column starts one style
            // further on, while the next row starts three further on. Block (0, 0) shows styles 0,
            // 1, 2 and block (1, 0) shows 1, 2, 3.
            SceneObject* group =
                buildCivilianGroup(&all, layout, column, row, kCiviliansPerBlock, column * 7 + row * 3);
            SceneObject* sw = SceneObject::create(fmt::format("CivilianSwitch_{}_{}", column, row), &all);
            const glm::vec2 c = layout.block(column, row).centre();
            sw->transform().setPosition({c.x, layout.kerbHeight, c.y});
            addSwitch(*sw, group);
            out.civilians += kCiviliansPerBlock;
        }
    // A pair on the pavement nearest each drivable car, switched by the car's own root.
    for (const CityCar& car : city.parkedCars) {
        if (!car.root || !car.car) continue;
        const glm::vec3 p = car.root->transform().position();
        int bestColumn = 0, bestRow = 0;
        float best = std::numeric_limits<float>::max();
        for (int row = 0; row < layout.grid.rows; ++row)
            for (int column = 0; column < layout.grid.columns; ++column) {
                // Nearness is measured on the ground plane to the block's centre, not to its
                // pavement. The strict comparison below keeps the first block found when two are
                // equally near.
                const float d = glm::distance(layout.block(column, row).centre(), glm::vec2(p.x, p.z));
                if (d < best) {
                    best = d;
                    bestColumn = column;
                    bestRow = row;
                }
            }
        SceneObject* group = buildCivilianGroup(&all, layout, bestColumn, bestRow, 2, bestColumn + bestRow + 3);
        // buildCivilianGroup names a group after its block, so without this the pair would share
        // its name with the block's own group. The pair hangs under the common parent, not under
        // the car, so it does not ride along when the car drives off.
        group->name = car.root->name + "_Civilians";
        addSwitch(*car.root, group);
        out.civilians += 2;
    }
    return out;
}

}  // namespace mb::game
