// The debug overlay: F3 shows and hides collider and navmesh outlines as thin boxes in the render
// frame; each line becomes a box along its segment; a city stays under the cap, nearest lines first.

#include "engine/Engine.h"
#include "engine/debug/DebugOverlay.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/render/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace mb {
namespace {

// Where the unit box's local point lands.
glm::vec3 at(const DrawItem& item, glm::vec3 local) {
    return glm::vec3(item.model * glm::vec4(local, 1.0f));
}
// A segment's box runs along its local z axis from -0.5 to 0.5, so the segment starts in the
// middle of the face at -0.5.
glm::vec3 from(const DrawItem& item) {
    return at(item, {0, 0, -0.5f});
}
glm::vec3 to(const DrawItem& item) {
    return at(item, {0, 0, 0.5f});
}

// Tells navmesh lines from collider lines by colour alone, so the counts below break if a collider
// line ever takes one of these two colours.
bool isNav(const DrawItem& item) {
    return item.colour == DebugOverlay::kNavBorderColour || item.colour == DebugOverlay::kNavInteriorColour;
}

class Overlay : public ::testing::Test {
  protected:
    Engine engine;

    std::vector<DrawItem>& debugItems() { return engine.system<RenderSystem>().debugItems; }
    DebugOverlay& overlay() { return engine.system<DebugOverlay>(); }

    SceneObject* box(glm::vec3 position, glm::vec3 size) {
        SceneObject* o = SceneObject::create("Box");
        o->transform().setPosition(position);
        o->add<BoxCollider>([&](BoxCollider& c) { c.size = size; });
        return o;
    }

    void camera(glm::vec3 position) {
        SceneObject* o = SceneObject::create("Camera");
        o->transform().setPosition(position);
        o->add<Camera>()->isMain = true;
    }

    // A 20 m square floor at y = 0 on the navigation system, in small tiles so that it has a few
    // dozen edges; returns their number.
    size_t navFloor() {
        NavMeshBuilder b;
        // EXPECT, not ASSERT: gtest's fatal assertions return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(b.addWalkableQuad({-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}));
        NavBuildSettings settings;
        settings.tileSize = 16;
        NavBakeResult r = b.bake(settings);
        EXPECT_TRUE(r) << r.error;
        engine.system<NavigationSystem>().setMesh(r.mesh);
        const NavDebugLines& lines = engine.system<NavigationSystem>().debugLines();
        // Both vectors hold two points for each line.
        return (lines.boundary.size() + lines.interior.size()) / 2;
    }

    // Holds the key down for `frames` frames, then lets it go.
    void press(Key key, int frames = 1) {
        engine.system<InputState>().setKey(key, true);
        engine.step(1.0 / 60.0, frames);
        // The key goes up after the last step, so no frame has run with it released when this
        // returns.
        engine.system<InputState>().setKey(key, false);
    }

    // One frame as the desktop program runs it: tick, then the renderer takes the frame.
    RenderFrame frame() {
        engine.step();
        // gather() takes the debug items with it and leaves the list empty, so a test that looks
        // at debugItems() must do so before calling this.
        return engine.system<RenderSystem>().gather();
    }
};

TEST_F(Overlay, F3ShowsBothSourcesAndHidesThemAgain) {
    overlay();  // the program makes it at start
    box({0, 1, 0}, {2, 2, 2});
    const size_t navLines = navFloor();
    ASSERT_GT(navLines, 0u);
    engine.step(0.02, 3);  // the collider reaches the physics world at a fixed step
    EXPECT_TRUE(debugItems().empty()) << "hidden until the key is pressed";

    press(Key::Space);
    EXPECT_TRUE(debugItems().empty()) << "another key does nothing";

    // Two frames with the key down: a toggle on each frame would show the overlay and hide it
    // again.
    press(DebugOverlay::kToggleKey, 2);
    EXPECT_TRUE(overlay().visible) << "a held key toggles once";
    ASSERT_EQ(debugItems().size(), 12 + navLines);
    EXPECT_EQ(std::count_if(debugItems().begin(), debugItems().end(), isNav), static_cast<long>(navLines));

    // Each frame the renderer takes gets the lines once; a frame nobody took is replaced, not added to.
    RenderFrame f = frame();
    EXPECT_EQ(f.items.size(), 12 + navLines);
    EXPECT_TRUE(debugItems().empty()) << "taken by the renderer";
    // Three frames with no gather() between them: adding up would give three times the number.
    engine.step(1.0 / 60.0, 3);
    EXPECT_EQ(debugItems().size(), 12 + navLines) << "still shown while the key is up";

    press(DebugOverlay::kToggleKey);
    EXPECT_FALSE(overlay().visible);
    EXPECT_TRUE(debugItems().empty());
    EXPECT_TRUE(frame().items.empty());
}

TEST_F(Overlay, ItemsOthersAddStayWhenTheOverlayReplacesItsOwn) {
    box({0, 1, 0}, {2, 2, 2});
    overlay().visible = true;
    engine.step(0.02, 2);
    DrawItem marker;
    marker.shape = PrimitiveShape::Sphere;
    // Stands after the overlay's own 12 items. The next frame must give 12 + 1 = 13: clearing the
    // whole list would lose the sphere and leave 12, and keeping the old lines would give 25.
    debugItems().push_back(marker);
    engine.step();
    ASSERT_EQ(debugItems().size(), 13u);
    EXPECT_EQ(std::count_if(debugItems().begin(), debugItems().end(),
                            [](const DrawItem& d) { return d.shape == PrimitiveShape::Sphere; }),
              1);
}

// Segments in all directions, including straight up and down (where the box needs other axes
// across it) and a long one.
struct SegmentCase {
    const char* name;
    glm::vec3 from, to;
};

class SegmentBox : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentBox, SpansTheSegmentWithASquareSectionOfTheWidth) {
    const SegmentCase& c = GetParam();
    DrawItem item;
    ASSERT_TRUE(DebugOverlay::segmentBox(c.from, c.to, 0.1f, {1, 0, 0, 1}, item));
    EXPECT_EQ(item.shape, PrimitiveShape::Box);
    EXPECT_EQ(item.colour, glm::vec4(1, 0, 0, 1));
    // Grows with the length, as float rounding does: 1e-4 up to a length of 1, 7e-4 for the
    // slanting segment of length 7, 0.05 for the road edge of 500.
    const float tolerance = 1e-4f * std::max(1.0f, glm::length(c.to - c.from));
    EXPECT_LT(glm::length(from(item) - c.from), tolerance);
    EXPECT_LT(glm::length(to(item) - c.to), tolerance);
    glm::vec3 dir = glm::normalize(c.to - c.from);
    // The first two columns are where the unit box's x and y axes land, so their lengths are the
    // two sides of the section.
    glm::vec3 side = glm::vec3(item.model[0]), up = glm::vec3(item.model[1]);
    EXPECT_NEAR(glm::length(side), 0.1f, 1e-5f);
    EXPECT_NEAR(glm::length(up), 0.1f, 1e-5f);
    EXPECT_NEAR(glm::dot(side, dir), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(up, dir), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::dot(side, up), 0.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Segments, SegmentBox,
                         ::testing::Values(SegmentCase{"AlongX", {0, 0, 0}, {1, 0, 0}},
                                           SegmentCase{"StraightUp", {1, 2, 3}, {1, 7, 3}},
                                           SegmentCase{"StraightDown", {1, 7, 3}, {1, 2, 3}},
                                           SegmentCase{"Slanting", {0, 0, 0}, {-2, -3, 6}},
                                           SegmentCase{"LongRoadEdge", {-250, 0.2f, 4}, {250, 0.2f, 4}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SegmentBoxInput, NoBoxForAPointOrANonFiniteEnd) {
    DrawItem item;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(DebugOverlay::segmentBox({1, 1, 1}, {1, 1, 1}, 0.1f, {1, 1, 1, 1}, item));
    // Ordinary comparisons with NaN are false, so a check such as length < limit would let it
    // pass; the width is tried as well as an end.
    EXPECT_FALSE(DebugOverlay::segmentBox({0, 0, 0}, {nan, 0, 0}, 0.1f, {1, 1, 1, 1}, item));
    EXPECT_FALSE(DebugOverlay::segmentBox({0, 0, 0}, {1, 0, 0}, nan, {1, 1, 1, 1}, item));
}

TEST_F(Overlay, ABoxColliderIsOutlinedByItsTwelveEdges) {
    box({1, 2, 3}, {2, 4, 6});
    overlay().visible = true;
    engine.step(0.02, 2);
    ASSERT_EQ(debugItems().size(), 12u);
    int alongAxis[3] = {0, 0, 0};
    // Centre (1, 2, 3) minus and plus half the size, also (1, 2, 3), gives the corners (0, 0, 0)
    // and (2, 4, 6).
    const glm::vec3 lo(0, 0, 0), hi(2, 4, 6);
    for (const DrawItem& item : debugItems()) {
        glm::vec3 a = from(item), b = to(item);
        for (glm::vec3 p : {a, b})
            for (int i = 0; i < 3; ++i) {
                // Zero when the coordinate lies on the low side, otherwise its distance from the
                // high side, so an end passes only if it sits on one of the two in each axis.
                const float offset = std::abs(p[i] - lo[i]) < 1e-3f ? 0.0f : p[i] - hi[i];
                EXPECT_NEAR(offset, 0.0f, 1e-3f) << "an end off the box's corners";
            }
        glm::vec3 d = glm::abs(b - a);
        // An edge parallel to an axis differs in that axis alone and spans the whole box there; a
        // diagonal would add to more than one count.
        for (int i = 0; i < 3; ++i)
            if (d[i] > 1e-3f) {
                EXPECT_NEAR(d[i], hi[i] - lo[i], 1e-3f);
                ++alongAxis[i];
            }
    }
    EXPECT_EQ(alongAxis[0], 4);
    EXPECT_EQ(alongAxis[1], 4);
    EXPECT_EQ(alongAxis[2], 4);
}

TEST_F(Overlay, OverTheCapTheLinesNearestTheCameraAreDrawn) {
    camera({95, 1, 0});  // beyond the last box made
    for (int i = 0; i < 10; ++i) box({10.0f * i, 0.5f, 0}, {1, 1, 1});
    overlay().visible = true;
    // Room for two and a half boxes: 12 lines from the box at x = 90, 12 from the one at 80 and 6
    // from the one at 70.
    overlay().maxLines = 30;
    engine.step(0.02, 2);
    ASSERT_EQ(debugItems().size(), 30u);
    EXPECT_EQ(overlay().offeredLines(), 120u);
    int nearest = 0;
    for (const DrawItem& item : debugItems()) {
        float x = (from(item).x + to(item).x) * 0.5f;
        EXPECT_GT(x, 65.0f) << "only the last three boxes";
        nearest += x > 85.0f;
    }
    EXPECT_EQ(nearest, 12) << "the nearest box whole";
}

TEST_F(Overlay, TheCapIsSharedBetweenCollidersAndNavMesh) {
    for (int i = 0; i < 10; ++i) box({10.0f * i, 0.5f, 30}, {1, 1, 1});
    // The floor must offer at least half the cap, or the even split of 15 and 15 could not be
    // reached; the boxes offer 120.
    ASSERT_GE(navFloor(), 15u);
    overlay().visible = true;
    overlay().maxLines = 30;
    engine.step(0.02, 2);
    ASSERT_EQ(debugItems().size(), 30u);
    EXPECT_EQ(std::count_if(debugItems().begin(), debugItems().end(), isNav), 15);
}

TEST_F(Overlay, TheDefaultCapHoldsOnACity) {
    // Rows of 40 boxes, 8 m apart: i % 40 is the column and the integer division i / 40 the row,
    // so box 85 stands at x = 40, z = 16. With 12 edges each, 1700 boxes offer 20400 lines.
    for (int i = 0; i < 1700; ++i) box({(i % 40) * 8.0f, 5, (i / 40) * 8.0f}, {4, 10, 4});
    overlay().visible = true;
    engine.step(0.02, 2);
    EXPECT_EQ(overlay().offeredLines(), 20400u);
    EXPECT_EQ(debugItems().size(), DebugOverlay::kMaxLines);
    EXPECT_EQ(overlay().drawnLines(), DebugOverlay::kMaxLines);
}

}  // namespace
}  // namespace mb
