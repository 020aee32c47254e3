#include "app/desktop/GlRenderer.h"

#include "GlTestWindow.h"

#include "app/desktop/PrimitiveMesh.h"

#include <glm/gtc/matrix_transform.hpp>

namespace mb {
namespace {

using test::NearColour;
using test::pixelAt;
using test::toBytes;

DrawItem item(PrimitiveShape shape, glm::vec3 at, glm::vec4 colour, glm::vec3 scale = glm::vec3(1.0f)) {
    DrawItem d;
    d.shape = shape;
    d.model = glm::scale(glm::translate(glm::mat4(1.0f), at), scale);
    d.colour = colour;
    return d;
}

// Plain colours everywhere so each pixel tells which pass wrote it.
RenderFrame plainFrame() {
    RenderFrame f;
    f.main.camera.position = {0, 0, 0};
    f.main.camera.rotation = glm::quat(1, 0, 0, 0);  // looks along +Z
    f.sky.top = {0.0f, 0.0f, 1.0f};
    f.sky.horizon = {0.0f, 0.0f, 1.0f};
    f.fog.enabled = false;
    f.light.direction = {0, 0, 1};  // shines away from the camera: faces towards it get ambient only
    f.light.ambient = {1, 1, 1};
    f.light.intensity = 0.0f;
    return f;
}

class GlRendererTest : public test::GlWindowTest {
  protected:
    RgbImage render(const RenderFrame& frame) {
        renderer_->draw(frame, size().x, size().y);
        return grab();
    }
    void SetUp() override {
        GlWindowTest::SetUp();
        if (!IsSkipped() && !HasFatalFailure()) renderer_ = std::make_unique<GlRenderer>();
    }
    std::unique_ptr<GlRenderer> renderer_;
};

TEST_F(GlRendererTest, BoxAppearsWhereTheCameraLooksAndOnTheCorrectSide) {
    RenderFrame f = plainFrame();
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, 10}, {1, 0, 0, 1}));
    f.items.push_back(item(PrimitiveShape::Sphere, {4, 0, 10}, {0, 1, 0, 1}));  // to the camera's right
    RgbImage img = render(f);
    const int w = img.width, h = img.height;
    EXPECT_THAT(pixelAt(img, w / 2, h / 2), NearColour(glm::ivec3(255, 0, 0), 2));
    EXPECT_THAT(pixelAt(img, 10, 10), NearColour(glm::ivec3(0, 0, 255), 2));
    // The engine's +X is the camera's right: the sphere must be in the right half, not mirrored.
    int greenRight = 0, greenLeft = 0;
    for (int x = 0; x < w; ++x) {
        glm::ivec3 p = pixelAt(img, x, h / 2);
        if (p.y > 200 && p.x < 50) (x > w / 2 ? greenRight : greenLeft)++;
    }
    EXPECT_GT(greenRight, 10);
    EXPECT_EQ(greenLeft, 0);
}

TEST_F(GlRendererTest, DirectionalLightShadesByAngleOverAmbient) {
    // Looking straight down at a grey floor: colour * (ambient + light * cos(angle)).
    RenderFrame f = plainFrame();
    f.main.camera.position = {0, 5, 0};
    f.main.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    f.items.push_back(item(PrimitiveShape::Plane, {0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, {50, 1, 50}));
    f.light.ambient = {0.2f, 0.2f, 0.2f};
    f.light.colour = {1, 1, 1};
    f.light.intensity = 1.0f;
    struct Case {
        glm::vec3 direction;
        float expected;
    };
    const Case cases[] = {
        {{0, -1, 0}, 0.5f * (0.2f + 1.0f)},         // straight down on the floor
        {{1, -1, 0}, 0.5f * (0.2f + 0.70710678f)},  // at 45 degrees
        {{0, 1, 0}, 0.5f * 0.2f},                   // from below: ambient only
    };
    for (const Case& c : cases) {
        f.light.direction = c.direction;
        RgbImage img = render(f);
        EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2),
                    NearColour(toBytes(glm::vec3(c.expected)), 2))
            << "light direction " << c.direction.x << "," << c.direction.y << "," << c.direction.z;
    }
}

TEST_F(GlRendererTest, FogFadesWithDistanceBetweenStartAndEnd) {
    RenderFrame f = plainFrame();
    f.fog = {true, {1, 0, 1}, 20.0f, 60.0f};
    f.main.camera.farClip = 1000.0f;
    struct Case {
        float distance;  // to the box's near face
        float visibility;
    };
    const Case cases[] = {{10.0f, 1.0f}, {40.0f, 0.5f}, {200.0f, 0.0f}};
    for (const Case& c : cases) {
        f.items = {item(PrimitiveShape::Box, {0, 0, c.distance + 0.5f}, {0, 1, 0, 1})};
        RgbImage img = render(f);
        glm::vec3 expected = glm::mix(glm::vec3(1, 0, 1), glm::vec3(0, 1, 0), c.visibility);
        EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(toBytes(expected), 3))
            << "at " << c.distance;
    }
}

TEST_F(GlRendererTest, SkyIsAGradientFromHorizonToTop) {
    RenderFrame f = plainFrame();
    f.sky.top = {0, 0, 1};
    f.sky.horizon = {1, 1, 1};
    RgbImage img = render(f);
    // The camera looks at the horizon: the middle row is horizon colour, higher rows turn to the top.
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(255, 255, 255), 3));
    glm::ivec3 high = pixelAt(img, img.width / 2, 0);
    EXPECT_EQ(high.z, 255);
    EXPECT_LT(high.x, 200);
    EXPECT_GT(pixelAt(img, img.width / 2, img.height / 4).x, high.x);  // monotonic towards the top
}

TEST_F(GlRendererTest, TranslucentItemsBlendOverWhatIsBehind) {
    RenderFrame f = plainFrame();
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, 10}, {1, 0, 0, 1}));
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, 5}, {0, 1, 0, 0.25f}));  // nearer, listed last
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, 3}, {0, 0, 0, 0.0f}));   // invisible
    RgbImage img = render(f);
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(toBytes({0.75f, 0.25f, 0.0f}), 2));
}

TEST_F(GlRendererTest, OverlayViewDrawsItsOwnCameraInItsCorner) {
    RenderFrame f = plainFrame();
    f.items.push_back(
        item(PrimitiveShape::Box, {0, 0, 20}, {1, 0, 0, 1}, {200, 200, 1}));  // a red wall ahead
    f.items.push_back(
        item(PrimitiveShape::Box, {0, -50, 0}, {1, 1, 0, 1}, {0.5f, 1, 0.5f}));  // under the map
    RenderView map;
    map.rect = {0.75f, 0.0f, 0.25f, 0.25f};  // bottom-right corner
    map.orthographic = true;
    map.orthographicSize = 1.0f;
    map.camera.position = {0, 0, 0};
    map.camera.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));  // looks down
    f.overlays.push_back(map);
    RgbImage img = render(f);
    const int w = img.width, h = img.height;
    EXPECT_THAT(pixelAt(img, w * 7 / 8, h * 7 / 8), NearColour(glm::ivec3(255, 255, 0), 2));  // the map's box
    // The map's empty ground is its own sky colour: the main view's wall must not show through it.
    EXPECT_THAT(pixelAt(img, w * 3 / 4 + 4, h - 4), NearColour(glm::ivec3(0, 0, 255), 2));
    EXPECT_THAT(pixelAt(img, w / 2, h / 2), NearColour(glm::ivec3(255, 0, 0), 2));  // main view
    EXPECT_THAT(pixelAt(img, w * 3 / 4 - 4, h * 7 / 8),
                NearColour(glm::ivec3(255, 0, 0), 2));  // beside the map
}

TEST_F(GlRendererTest, SkyBelowTheHorizonIsTheHorizonColour) {
    // Looking down: rows under the horizon are the horizon colour; above it the gradient starts.
    RenderFrame f = plainFrame();
    f.sky.top = {0, 0, 1};
    f.sky.horizon = {1, 1, 1};
    f.main.camera.rotation = glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));  // pitched down
    RgbImage img = render(f);
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height - 2), NearColour(glm::ivec3(255, 255, 255), 1));
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(255, 255, 255), 1));
    EXPECT_LT(pixelAt(img, img.width / 2, 1).x, 250) << "10 degrees above the horizon is already bluer";
}

TEST_F(GlRendererTest, ItemsOutsideTheViewAreLeftOutAndOneReachingIntoItIsDrawn) {
    RenderFrame f = plainFrame();
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, 10}, {1, 0, 0, 1}));         // ahead
    f.items.push_back(item(PrimitiveShape::Box, {0, 0, -10}, {0, 1, 0, 1}));        // behind the camera
    f.items.push_back(item(PrimitiveShape::Sphere, {100, 0, 10}, {0, 1, 0, 1}));    // far to the right
    f.items.push_back(item(PrimitiveShape::Box, {30, 0, 10}, {1, 1, 0, 1}, {50, 1, 1}));  // centre outside
    RgbImage img = render(f);
    const GlRenderer::Stats& s = renderer_->lastStats();
    EXPECT_EQ(s.instances, 2);
    EXPECT_EQ(s.culled, 2);
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(255, 0, 0), 2));
    EXPECT_THAT(pixelAt(img, img.width - 2, img.height / 2), NearColour(glm::ivec3(255, 255, 0), 2));
}

TEST_F(GlRendererTest, OneInstancedDrawPerShapeWhateverTheCount) {
    RenderFrame f = plainFrame();
    for (int i = 0; i < 2000; ++i)
        f.items.push_back(
            item(PrimitiveShape::Box, {i % 40 - 20, i / 40 - 25, 60}, {1, 1, 1, 1}, glm::vec3(0.5f)));
    for (int i = 0; i < 10; ++i)
        f.items.push_back(item(PrimitiveShape::Capsule, {i, 0, 30}, {0, 1, 0, 0.5f}));
    renderer_->draw(f, size().x, size().y);
    const GlRenderer::Stats& s = renderer_->lastStats();
    EXPECT_EQ(s.views, 1);
    EXPECT_EQ(s.instances, 2010);
    EXPECT_EQ(s.drawCalls, 3);  // boxes, sky, translucent capsules
}

// A district of still scenery: `count` small boxes spread around `centre`, and a large one there.
SceneryDistrict district(glm::vec3 centre, glm::vec4 colour, int count) {
    SceneryDistrict d;
    d.items.push_back(item(PrimitiveShape::Box, centre, colour, glm::vec3(6.0f)));
    for (int i = 0; i < count; ++i)
        d.items.push_back(item(PrimitiveShape::Box, centre + glm::vec3(i % 10 - 5, i / 10 % 10 - 5, i / 100 - 2),
                               colour, glm::vec3(0.3f)));
    d.boundsMin = centre - glm::vec3(8.0f);
    d.boundsMax = centre + glm::vec3(8.0f);
    d.revision = 1;
    return d;
}

// The still city: sent to the GPU once, drawn a call per district in view and shape it holds, whatever
// its number of items; a district whose items changed (a moved or recoloured object) is sent again,
// alone, and is drawn as it now is.
TEST_F(GlRendererTest, StillSceneryIsSentOnceAndDrawnInACallPerDistrictAndShape) {
    auto scenery = std::make_shared<StaticScenery>();
    scenery->id = 7;
    scenery->districts = {district({0, 0, 50}, {1, 0, 0, 1}, 499), district({-20, 0, 60}, {1, 1, 0, 1}, 499),
                          district({20, 0, 60}, {1, 1, 0, 1}, 499), district({0, 12, 70}, {1, 1, 0, 1}, 499),
                          district({0, 0, -50}, {0, 1, 0, 1}, 499)};  // behind the camera
    RenderFrame f = plainFrame();
    f.scenery = scenery;
    RgbImage img = render(f);
    GlRenderer::Stats s = renderer_->lastStats();
    EXPECT_EQ(s.districts, 4);
    EXPECT_EQ(s.drawCalls, 4 + 1) << "a call per district in view, and the sky";
    EXPECT_EQ(s.instances, 2000);
    EXPECT_EQ(s.culled, 500);
    EXPECT_EQ(s.uploads, 2500) << "the whole scenery, once";
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(255, 0, 0), 2));

    render(f);
    EXPECT_EQ(renderer_->lastStats().uploads, 0) << "nothing changed, nothing sent";
    EXPECT_EQ(renderer_->lastStats().instances, 2000);

    for (DrawItem& d : scenery->districts[0].items) d.colour = {0, 1, 1, 1};
    ++scenery->districts[0].revision;
    img = render(f);
    EXPECT_EQ(renderer_->lastStats().uploads, 500) << "only the district that changed";
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(0, 255, 255), 2));

    scenery->districts[0].items.resize(1);  // its small boxes gone, the large one moved to the left
    scenery->districts[0].items[0].model = glm::scale(glm::translate(glm::mat4(1.0f), {-4, 0, 50}), glm::vec3(6.0f));
    ++scenery->districts[0].revision;
    img = render(f);
    EXPECT_EQ(renderer_->lastStats().uploads, 1);
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(0, 0, 255), 2)) << "sky where it was";
    EXPECT_THAT(pixelAt(img, img.width / 2 - img.width * 4 / 100, img.height / 2), NearColour(glm::ivec3(0, 255, 255), 2));

    f.scenery = nullptr;  // a scene without scenery draws none
    render(f);
    EXPECT_EQ(renderer_->lastStats().districts, 0);
}

// A round shape small on screen comes from the coarse mesh, one large on screen from the fine one;
// both are drawn where they stand.
TEST_F(GlRendererTest, RoundShapesSmallOnScreenAreDrawnFromTheCoarseMesh) {
    const long fine = static_cast<long>(buildPrimitiveMesh(PrimitiveShape::Sphere, MeshDetail::Fine).indices.size() / 3);
    const long coarse =
        static_cast<long>(buildPrimitiveMesh(PrimitiveShape::Sphere, MeshDetail::Coarse).indices.size() / 3);
    RenderFrame f = plainFrame();
    f.items.push_back(item(PrimitiveShape::Sphere, {0, 0, 4}, {1, 0, 0, 1}));
    render(f);
    EXPECT_EQ(renderer_->lastStats().triangles, fine);
    f.items[0] = item(PrimitiveShape::Sphere, {0, 0, 200}, {1, 0, 0, 1});
    RgbImage img = render(f);
    EXPECT_EQ(renderer_->lastStats().triangles, coarse);
    EXPECT_THAT(pixelAt(img, img.width / 2, img.height / 2), NearColour(glm::ivec3(255, 0, 0), 2));
}

}  // namespace
}  // namespace mb
