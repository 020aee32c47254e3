/*
 * Builds UI objects in layers: placed or stretched nodes, then labels, images and buttons on them,
 * then a modal card, a dialog with a row of buttons, and a quit prompt. Each layer calls the ones
 * below and returns pointers to what it made, so callers can adjust the pieces or add listeners.
 * Dialog buttons are found again by name, so the names passed in must match.
 */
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
    // The caption sits on a stretched child, so it follows the button's size. Its name is derived
    // from the button's: "QuitBtn" gets "QuitBtnLabel".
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
    // The panel is returned without a main or back button; dialog() sets those once its buttons
    // exist.
    return {root, card->transform(), root->add<UiPanel>()};
}

// Returns the first button with that name, or null when none matches, so a caller that
// dereferences the result depends on exact spelling.
Button* Dialog::operator[](std::string_view name) const {
    for (Button* b : buttons)
        if (b->name() == name) return b;
    return nullptr;
}

Dialog dialog(const std::string& name, Transform& canvas, const std::string& title, glm::vec2 cardSize,
              std::initializer_list<DialogButton> buttons, std::string_view main, std::string_view back,
              glm::vec4 titleColour) {
    Dialog d{modal(name, canvas, title, cardSize, titleColour), {}};
    const float w = 210, gap = 24;
    const float total = static_cast<float>(buttons.size()) * w + static_cast<float>(buttons.size() - 1) * gap;
    // Centre of the leftmost button, measured from the card's middle. Two buttons give a total of
    // 2 * 210 + 24 = 444, so x starts at -222 + 105 = -117 and the second lands at -117 + 234 =
    // 117.
    float x = -total * 0.5f + w * 0.5f;
    for (const DialogButton& b : buttons) {
        d.buttons.push_back(button(b.name, *d.card, b.caption, {{0.5f, 1}, {x, -32}, {w, 72}, {0.5f, 1}}, b.colour));
        x += w + gap;
    }
    // Must follow the loop, because the lookup searches the buttons added there.
    d.panel->mainButton = d[main];
    if (!back.empty()) d.panel->backButton = d[back];
    return d;
}

Dialog quitDialog(const std::string& name, Transform& canvas, const std::string& title, const std::string& text,
                  const char* stayName, const char* quitName) {
    const glm::vec2 size{600, 320};
    // The stay button is named as both main and back, so neither role falls to the quit button.
    Dialog ask = dialog(name, canvas, title, size, {{stayName, "STAY", kGo}, {quitName, "QUIT", kStop}}, stayName,
                        stayName);
    // On the 320-high card the title spans 28 to 84, this text 100 to 160 and the buttons 216 to
    // 288, so they do not overlap.
    label(name + "Txt", *ask.card, text, {{0.5f, 0}, {0, 100}, {size.x - 80, 60}, {0.5f, 0}}, 28.0f);
    // The prompt starts hidden; whoever builds it has to activate the root to show it.
    ask.root->setActive(false);
    return ask;
}

Button* quitButton(Transform& parent, const Place& at, Transform& canvas) {
    Dialog ask = quitDialog("QuitPanel", canvas, "QUIT THE GAME?", "Your progress is kept.", "QuitStayBtn",
                            "QuitConfirmBtn");
    // The listeners outlive this call, so they capture this reference by value and test it before
    // use, in case the dialog has been destroyed by then.
    Ref<SceneObject> dialogRef(ask.root);
    ask["QuitStayBtn"]->onClick.addListener([dialogRef] {
        if (dialogRef) dialogRef->setActive(false);
    });
    ask["QuitConfirmBtn"]->onClick.addListener([] { Device::quit(); });

    Button* open = button("QuitBtn", parent, "QUIT", at, kStop, 26.0f);
    open->onClick.addListener([dialogRef] {
        if (dialogRef) dialogRef->setActive(true);
    });
    return open;
}

}  // namespace mb::game::ui
