/*
 * Builds street gates, each a single object that carries a trigger box and all the box renderers
 * of its posts and banner. Both public builders go through gate() and differ only in name, tag and
 * colours. The registered level kinds call those builders with the item's position and its
 * optional heading.
 */
#include "game/actors/CarGoals.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/Render.h"

#include <stdexcept>
#include <string>

namespace mb::game {

namespace {

constexpr float kSpan = 11.0f;  // kerb to kerb, nearly
constexpr float kHeight = 4.5f;
constexpr float kDepth = 2.0f;

// Lifts the box by half its height so that the post's foot sits at the gate's origin.
void post(SceneObject& gate, float x, glm::vec4 colour) {
    auto* r = gate.add<MeshRenderer>();
    r->shape = PrimitiveShape::Box;
    r->localOffset = {x, kHeight * 0.5f, 0};
    r->localSize = {0.35f, kHeight, 0.35f};
    r->colour = colour;
}

// Two posts and a banner of alternating squares between them.
SceneObject* gate(const char* name, const char* tag, Transform* parent, glm::vec3 position, float heading,
                  glm::vec4 a, glm::vec4 b) {
    SceneObject* o = SceneObject::create(name, parent);
    o->tag = tag;
    o->transform().setPosition(position);
    o->transform().setRotation(euler(0.0f, heading, 0.0f));
    o->add<BoxCollider>([](BoxCollider& c) {
        c.isTrigger = true;
        c.center = {0.0f, kHeight * 0.5f, 0.0f};
        c.size = {kSpan, kHeight, kDepth};
    });
    post(*o, -kSpan * 0.5f, a);
    post(*o, kSpan * 0.5f, a);
    constexpr int kSquares = 14;
    // 11 / 14 gives squares of about 0.79, so the two rows hang from 4.5 down to about 2.93.
    const float side = kSpan / kSquares;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kSquares; ++i) {
            auto* r = o->add<MeshRenderer>();
            r->shape = PrimitiveShape::Box;
            // The added half centres each square in its cell: i = 0 lies at about -5.11 and i = 13
            // at 5.11.
            r->localOffset = {-kSpan * 0.5f + side * (static_cast<float>(i) + 0.5f),
                              kHeight - side * (static_cast<float>(row) + 0.5f), 0};
            r->localSize = {side, side, 0.1f};
            r->colour = (i + row) % 2 == 0 ? a : b;
        }
    return o;
}

float heading(const LevelItem& item) {
    auto it = item.fields.find("heading");
    if (it == item.fields.end()) return 0.0f;
    // A missing heading means 0, but one of the wrong type, such as a string, throws. The builders
    // take the heading as an argument, so the throw comes before any gate is created.
    if (!it->is_number()) throw std::runtime_error("\"heading\" must be a number, not " + it->dump());
    return it->get<float>();
}

}  // namespace

SceneObject* buildWinTrigger(Transform* parent, glm::vec3 position, float h) {
    return gate("WinGate", "Win", parent, position, h, {0.05f, 0.05f, 0.05f, 1}, {0.97f, 0.97f, 0.97f, 1});
}

SceneObject* buildFinishTrigger(Transform* parent, glm::vec3 position, float h) {
    return gate("FinishGate", "Finish", parent, position, h, {0.10f, 0.35f, 0.85f, 1}, {0.97f, 0.97f, 0.97f, 1});
}

void registerCarGoalKinds() {
    ContentKinds::add({"win", false, "Win", [](Transform& group, const LevelItem& item) {
                           buildWinTrigger(&group, item.position, heading(item));
                       }});
    ContentKinds::add({"finish", false, "Finish", [](Transform& group, const LevelItem& item) {
                           buildFinishTrigger(&group, item.position, heading(item));
                       }});
}

}  // namespace mb::game
