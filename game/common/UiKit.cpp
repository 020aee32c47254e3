#include "game/common/UiKit.h"

#include "engine/device/Device.h"

namespace mb::game::ui {

SceneObject* canvas(const std::string& name, int sortingOrder) {
    SceneObject* o = SceneObject::create(name);
    o->add<Canvas>()->sortingOrder = sortingOrder;
    return o;
}

SceneObject* node(const std::string& name, Transform& parent, const Place& at) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->add<UiRect>()->setAnchored(at.anchor, at.position, at.size, at.pivot);
    return o;
}

SceneObject* stretched(const std::string& name, Transform& parent) {
    SceneObject* o = SceneObject::create(name, &parent);
    o->add<UiRect>()->stretch();
    return o;
}

Text* label(const std::string& name, Transform& parent, const std::string& text, const Place& at,
            float fontSize, TextAlign alignment, glm::vec4 colour) {
    auto* t = node(name, parent, at)->add<Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = alignment;
    t->color = colour;
    return t;
}

Image* image(const std::string& name, Transform& parent, glm::vec4 colour, const Place& at) {
    auto* img = node(name, parent, at)->add<Image>();
    img->color = colour;
    return img;
}

Button* button(const std::string& name, Transform& parent, const std::string& caption, const Place& at,
               glm::vec4 colour, float fontSize) {
    SceneObject* o = node(name, parent, at);
    o->add<Image>()->color = colour;
    auto* b = o->add<Button>();
    SceneObject* text = stretched(name + "Label", o->transform());
    auto* t = text->add<Text>();
    t->text = caption;
    t->fontSize = fontSize;
    t->bold = true;
    return b;
}

Modal modal(const std::string& name, Transform& canvas, const std::string& title, glm::vec2 cardSize,
            glm::vec4 titleColour) {
    SceneObject* root = stretched(name, canvas);
    root->add<Image>()->color = kPanelDim;  // takes the pointer: the HUD under it stays untouched
    Image* card = image(name + "Card", root->transform(), kCard, {{0.5f, 0.5f}, {0, 0}, cardSize});
    Text* heading = label(name + "Title", *card->transform(), title,
                          {{0.5f, 0.0f}, {0, 28}, {cardSize.x - 40, 56}, {0.5f, 0.0f}}, 44.0f,
                          TextAlign::MiddleCenter, titleColour);
    heading->bold = true;
    return {root, card->transform(), root->add<UiPanel>()};
}

Button* quitButton(Transform& parent, const Place& at, Transform& canvas) {
    Modal ask = modal("QuitPanel", canvas, "QUIT THE GAME?", {560, 300});
    label("QuitTxt", *ask.card, "Your progress is kept.", {{0.5f, 0}, {0, 100}, {480, 60}, {0.5f, 0}}, 28.0f);
    Button* stay = button("QuitStayBtn", *ask.card, "STAY", {{0.5f, 1}, {-130, -32}, {200, 72}, {0.5f, 1}}, kGo, 30.0f);
    Button* quit = button("QuitConfirmBtn", *ask.card, "QUIT", {{0.5f, 1}, {130, -32}, {200, 72}, {0.5f, 1}}, kStop, 30.0f);
    SceneObject* dialog = ask.root;
    Ref<SceneObject> dialogRef(dialog);
    stay->onClick.addListener([dialogRef] {
        if (dialogRef) dialogRef->setActive(false);
    });
    quit->onClick.addListener([] { Device::quit(); });
    // The safe answer has the focus, and going back stays.
    ask.panel->mainButton = stay;
    ask.panel->backButton = stay;
    dialog->setActive(false);

    Button* open = button("QuitBtn", parent, "QUIT", at, kStop, 26.0f);
    open->onClick.addListener([dialogRef] {
        if (dialogRef) dialogRef->setActive(true);
    });
    return open;
}

}  // namespace mb::game::ui
