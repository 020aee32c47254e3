/*
 * Fills the given scene from code with a main camera, a light, four primitive shapes and a canvas
 * that holds a title and a button. box makes the shapes, and the red one also gets a Spinner,
 * which turns it every frame. The button ties the two halves together: its click calls Clicked on
 * that Spinner, which logs a line.
 */
#include "app/DemoScene.h"

#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"

namespace mb {

namespace {

// Turns slowly so a run of frames shows movement.
class Spinner : public Component {
    MB_COMPONENT(Spinner)
public:
    float degreesPerSecond = 30.0f;
    // Scaling by the frame's duration keeps the speed independent of the frame rate: at 1/60 s a
    // frame, 30 degrees per second is a turn of 0.5 degrees.
    void onFrame() override { transform()->rotate({0.0f, degreesPerSecond * Time::frameDuration(), 0.0f}); }
    void Clicked() { log::info("demo button clicked"); }
};
// The button's listener finds the method by this string, so it must stay equal to the one passed
// to addListener in buildDemoScene.
MB_METHODS(Spinner, Component) { table.add("Clicked", &Spinner::Clicked); }

SceneObject* box(Scene& scene, const char* name, glm::vec3 pos, glm::vec3 size, glm::vec4 colour,
                PrimitiveShape shape = PrimitiveShape::Box) {
    SceneObject* o = scene.createObject(name);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(size);
    auto* r = o->add<MeshRenderer>();
    r->shape = shape;
    r->colour = colour;
    return o;
}

}  // namespace

void buildDemoScene(Scene& scene) {
    SceneObject* cam = scene.createObject("Camera");
    cam->transform().setPosition({0.0f, 4.0f, -10.0f});
    cam->transform().lookAt({0.0f, 1.0f, 0.0f});
    cam->add<Camera>()->isMain = true;

    SceneObject* sun = scene.createObject("Sun");
    sun->transform().setRotation(lookRotation({-0.4f, -1.0f, 0.3f}));
    sun->add<Light>();

    box(scene, "Ground", {0, 0, 0}, {40, 1, 40}, {0.35f, 0.55f, 0.3f, 1}, PrimitiveShape::Plane);
    SceneObject* red = box(scene, "Red box", {0, 1, 0}, {2, 2, 2}, {0.85f, 0.2f, 0.15f, 1});
    red->add<Spinner>();
    box(scene, "Ball", {-3, 1, 1}, {1.5f, 1.5f, 1.5f}, {0.2f, 0.4f, 0.9f, 1}, PrimitiveShape::Sphere);
    box(scene, "Pillar", {3, 1.5f, 1}, {1, 3, 1}, {0.9f, 0.9f, 0.9f, 1}, PrimitiveShape::Cylinder);

    SceneObject* canvas = scene.createObject("Canvas");
    canvas->add<Canvas>();
    SceneObject* label = scene.createObject("Title", &canvas->transform());
    label->add<UiRect>()->setAnchored({0.5f, 0.0f}, {0, 60}, {600, 80});
    auto* text = label->add<Text>();
    text->text = "METRO BRAWL";
    text->fontSize = 56;
    text->color = kDemoLabelColour;

    SceneObject* button = scene.createObject("DemoButton", &canvas->transform());
    button->add<UiRect>()->setAnchored({0.5f, 1.0f}, {0, -80}, {240, 70});
    button->add<Image>()->color = {0.15f, 0.15f, 0.2f, 0.9f};
    auto* b = button->add<Button>();
    // Needs the Spinner already added to the red box above, since the listener is bound to that
    // component.
    b->onClick.addListener(red->component<Spinner>(), "Clicked");
    SceneObject* caption = scene.createObject("Caption", &button->transform());
    caption->add<UiRect>()->stretch();
    caption->add<Text>()->text = "PRESS";
}

}  // namespace mb
