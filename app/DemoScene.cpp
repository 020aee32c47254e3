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
    void Update() override { transform()->Rotate({0.0f, degreesPerSecond * Time::deltaTime(), 0.0f}); }
    void Clicked() { Debug::Log("demo button clicked"); }
};
MB_METHODS(Spinner, Component) { table.add("Clicked", &Spinner::Clicked); }

GameObject* box(Scene& scene, const char* name, glm::vec3 pos, glm::vec3 size, glm::vec4 colour,
                PrimitiveShape shape = PrimitiveShape::Box) {
    GameObject* o = scene.CreateGameObject(name);
    o->transform().setPosition(pos);
    o->transform().setLocalScale(size);
    auto* r = o->AddComponent<MeshRenderer>();
    r->shape = shape;
    r->colour = colour;
    return o;
}

}  // namespace

void buildDemoScene(Scene& scene) {
    GameObject* cam = scene.CreateGameObject("Main Camera");
    cam->tag = "MainCamera";
    cam->transform().setPosition({0.0f, 4.0f, -10.0f});
    cam->transform().LookAt({0.0f, 1.0f, 0.0f});
    cam->AddComponent<Camera>();

    GameObject* sun = scene.CreateGameObject("Sun");
    sun->transform().setRotation(LookRotation({-0.4f, -1.0f, 0.3f}));
    sun->AddComponent<Light>();

    box(scene, "Ground", {0, 0, 0}, {40, 1, 40}, {0.35f, 0.55f, 0.3f, 1}, PrimitiveShape::Plane);
    GameObject* red = box(scene, "Red box", {0, 1, 0}, {2, 2, 2}, {0.85f, 0.2f, 0.15f, 1});
    red->AddComponent<Spinner>();
    box(scene, "Ball", {-3, 1, 1}, {1.5f, 1.5f, 1.5f}, {0.2f, 0.4f, 0.9f, 1}, PrimitiveShape::Sphere);
    box(scene, "Pillar", {3, 1.5f, 1}, {1, 3, 1}, {0.9f, 0.9f, 0.9f, 1}, PrimitiveShape::Cylinder);

    GameObject* canvas = scene.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* label = scene.CreateGameObject("Title", &canvas->transform());
    label->AddComponent<RectTransform>()->setAnchored({0.5f, 0.0f}, {0, 60}, {600, 80});
    auto* text = label->AddComponent<Text>();
    text->text = "METRO BRAWL";
    text->fontSize = 56;
    text->color = kDemoLabelColour;

    GameObject* button = scene.CreateGameObject("DemoButton", &canvas->transform());
    button->AddComponent<RectTransform>()->setAnchored({0.5f, 1.0f}, {0, -80}, {240, 70});
    button->AddComponent<Image>()->color = {0.15f, 0.15f, 0.2f, 0.9f};
    auto* b = button->AddComponent<Button>();
    b->onClick.AddListener(red->GetComponent<Spinner>(), "Clicked");
    GameObject* caption = scene.CreateGameObject("Caption", &button->transform());
    caption->AddComponent<RectTransform>()->stretch();
    caption->AddComponent<Text>()->text = "PRESS";
}

}  // namespace mb
