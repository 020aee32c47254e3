// The front end's scenes: splash with the policy panel, the main menu with its panels and the
// characters on show, the mode scene, the two loading screens and the level-selection scene. One look
// everywhere: a dark backdrop with the title in the accent colour, cards for panels, coloured buttons
// with bold captions, cash and coins as pills with their icons.
#include "engine/core/Scene.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Render.h"
#include "game/cast/PlayerModel.h"
#include "game/common/SavedKeys.h"
#include "game/common/SceneHelpers.h"
#include "game/common/UiKit.h"
#include "game/frontend/EnableComponentsInOrder.h"
#include "game/frontend/LevelSelection.h"
#include "game/frontend/LoadingScreens.h"
#include "game/frontend/MenuController.h"
#include "game/frontend/PlayerSelection.h"
#include "game/frontend/TurnTable.h"
#include "game/ads/PrivacyOptions.h"
#include "game/play/SettingsPopUp.h"
#include "game/play/SoundController.h"
#include "game/scenes/GameScenes.h"
#include "game/scenes/AdScenes.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <string_view>

namespace mb::game {

namespace {

using ui::Place;

constexpr glm::vec4 kBackdrop{0.06f, 0.07f, 0.11f, 1.0f};
constexpr glm::vec4 kStripe{0.55f, 0.12f, 0.16f, 1.0f};
constexpr glm::vec4 kCashGreen{0.25f, 0.75f, 0.35f, 1.0f};
constexpr glm::vec4 kCoinGold{1.0f, 0.80f, 0.20f, 1.0f};
constexpr glm::vec4 kLocked{0.04f, 0.04f, 0.06f, 0.62f};
constexpr glm::vec2 kButton{300, 66};

// An image over the whole width of its parent (the canvas takes the window's shape), from `top`
// down by `height`, or to the bottom when `height` is 0.
Image* band(const std::string& name, Transform& parent, glm::vec4 colour, float top, float height) {
    SceneObject* o = SceneObject::create(name, &parent);
    auto* rect = o->add<UiRect>();
    rect->anchorMin = {0, 0};
    // Both anchors span the parent's width. With a fixed height they share the top edge; with
    // height 0 the lower one moves to the parent's bottom, so the band stretches with it.
    rect->anchorMax = {1, height > 0 ? 0.0f : 1.0f};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {0, top};
    // For a stretched band the size is added to the span between the anchors, so it must lose what
    // `top` pushes it down by: with top 112 in a 720-high parent it is 720 - 112 = 608 high and
    // ends at the bottom edge.
    rect->sizeDelta = {0, height > 0 ? height : -top};
    auto* img = o->add<Image>();
    img->color = colour;
    return img;
}

// A full-screen backdrop with the game's title at the top left.
Transform& backdrop(Transform& canvas, const std::string& heading) {
    Image* back = band("Backdrop", canvas, kBackdrop, 0, 0);
    Transform& root = *back->transform();
    band("Stripe", root, kStripe, 104, 6)->raycastTarget = false;
    ui::label("GameTitle", root, "METRO BRAWL", {{0, 0}, {40, 22}, {520, 64}, {0, 0}}, 54.0f, TextAlign::MiddleLeft,
              ui::kAccent)
        ->bold = true;
    if (!heading.empty())
        ui::label("Heading", root, heading, {{0.5f, 0}, {0, 132}, {900, 52}, {0.5f, 0}}, 40.0f, TextAlign::MiddleCenter)
            ->bold = true;
    // Callers hang their ordinary widgets on this backdrop and put dialogs and full panels on the
    // canvas after it, which lays those over the whole backdrop.
    return root;
}

// The bar of a loading screen: a dark track, the fill and the percentage beside it.
struct Bar {
    Image* fill;
    Text* percent;
};
Bar loadingBar(Transform& parent, float y, float width = 760) {
    // A track light enough to show how far the bar has to go.
    Image* track = ui::image("LoadingTrack", parent, {0.22f, 0.24f, 0.32f, 1.0f}, {{0.5f, 0}, {-40, y}, {width, 34}, {0.5f, 0}});
    track->raycastTarget = false;
    // The fill sits 4 units inside the track on each side: a 760-wide track holds a 752-wide fill,
    // and 26 of its 34 units of height are used.
    Image* fill = ui::image("sliderImg", *track->transform(), ui::kAccent, {{0, 0.5f}, {4, 0}, {width - 8, 26}, {0, 0.5f}});
    fill->type = Image::Type::Filled;
    // Starts empty to agree with the "0%" caption; the owning screen component gets both pointers
    // and has to move them together.
    fill->setFillAmount(0.0f);
    fill->raycastTarget = false;
    // The track is centred 40 units left of the middle to make room for this label. With width 760
    // the track ends at 340 right of centre and the label, 110 wide around 400, starts at 345. The
    // 5-unit gap is the same for any width.
    Text* percent = ui::label("progressText", parent, "0%", {{0.5f, 0}, {width * 0.5f + 20, y - 4}, {110, 42}, {0.5f, 0}},
                              32.0f, TextAlign::MiddleLeft);
    percent->bold = true;
    return {fill, percent};
}

// Cash and coins with their icons, at the top right of a panel.
struct Purse {
    Text* cash;
    Text* coins;
};
// Builds one counter and returns only its number label, the part that changes later; `x` is the
// offset of the pill's right edge from the parent's right edge, so it is negative.
Text* pill(Transform& parent, const std::string& name, const std::string& glyph, glm::vec4 colour, float x) {
    Image* back = ui::image(name + "Pill", parent, ui::kHudBack, {{1, 0}, {x, 30}, {210, 50}, {1, 0}});
    back->raycastTarget = false;
    Image* icon = ui::image(name + "Icon", *back->transform(), colour, {{0, 0.5f}, {6, 0}, {38, 38}, {0, 0.5f}});
    icon->sprite = std::make_shared<Sprite>(Sprite{name + "Icon", colour, glyph});
    icon->raycastTarget = false;
    Text* value = ui::label(name, *back->transform(), "0", {{0, 0.5f}, {52, 0}, {150, 44}, {0, 0.5f}}, 30.0f,
                            TextAlign::MiddleLeft);
    value->bold = true;
    return value;
}
// Each of the four menu panels has its own pair with its own label names, and PlayerSelection
// keeps pointers to all eight. A pill is 210 wide, so offsets of -250 and -30 leave 10 units
// between cash and coins.
Purse purse(Transform& parent, const std::string& cashName, const std::string& coinName) {
    return {pill(parent, cashName, "$", kCashGreen, -250), pill(parent, coinName, "\u25CF", kCoinGold, -30)};
}

Button* button(Transform& parent, const std::string& name, const std::string& caption, const Place& at,
               glm::vec4 colour = ui::kNeutral, float fontSize = 30.0f) {
    return ui::button(name, parent, caption, at, colour, fontSize);
}

// A card of a modal's body text.
Text* body(Transform& card, const std::string& name, const std::string& text, float y, float height, float width,
           float fontSize = 28.0f) {
    // Anchored and pivoted at the card's top centre, so `y` is the distance from the card's top to
    // the text box's top.
    return ui::label(name, card, text, {{0.5f, 0}, {0, y}, {width, height}, {0.5f, 0}}, fontSize);
}

// Names the button a game controller's focus starts on and the one "back" presses, for the panel
// whose buttons lie under `root` (a modal brings its own panel).
void focusPanel(SceneObject* root, Button* main, Button* back = nullptr) {
    // A modal's root already carries a UiPanel, and adding a second would leave two on one object
    // with different buttons. A plain panel has none until this call. Leaving out `back` clears
    // any back button set before.
    UiPanel* p = root->component<UiPanel>();
    if (!p) p = root->add<UiPanel>();
    p->mainButton = main;
    p->backButton = back;
}

// ---------------------------------------------------------------- the level grid

constexpr int kLevelsPerPage = 6;

// The pages of level buttons (3 x 2 each), a lock over every button above the open ones, and the page
// arrows; the buttons pass their level's number to SelectedLevel.
void levelGrid(LevelGrid& c, Transform& parent, const LevelSet& levels, Place at) {
    SceneObject* area = ui::node("LevelGrid", parent, at);
    Transform& grid = area->transform();
    const int count = static_cast<int>(levels.levels.size());
    // Rounds up: 11 levels give (11 + 5) / 6 = 2 pages, 12 still give 2, and an empty set gives
    // none.
    const int pages = (count + kLevelsPerPage - 1) / kLevelsPerPage;
    const glm::vec2 cell{190, 150};
    for (int p = 0; p < pages; ++p) {
        SceneObject* page = ui::stretched(fmt::format("LevelPage_{}", p), grid);
        for (int k = 0; k < kLevelsPerPage; ++k) {
            const int n = p * kLevelsPerPage + k;
            // The last page may be short: with 11 levels, page 1 stops after five slots.
            if (n >= count) break;
            // Column is k % 3 and row is k / 3, with 18 units between cells. Slot 4 is column 1,
            // row 1, so it lies at x = 208, y = 168.
            const float x = static_cast<float>(k % 3) * (cell.x + 18), y = static_cast<float>(k / 3) * (cell.y + 18);
            // The lock is the button's sibling drawn over it: a child would count as the button's
            // own graphic and pass the press on.
            SceneObject* slot = ui::node(fmt::format("LevelSlot_{}", n), page->transform(), {{0, 0}, {x, y}, cell, {0, 0}});
            Button* b = button(slot->transform(), fmt::format("Level_{}", n), "", {{0, 0}, {0, 0}, cell, {0, 0}},
                               ui::kNeutral);
            // Passes the zero-based number, while the label below shows n + 1: the button marked 1
            // sends 0.
            b->onClick.addListener(&c, "SelectedLevel", n);
            Transform& t = *b->transform();
            ui::label(fmt::format("LevelNumber_{}", n), t, fmt::format("{}", n + 1), {{0.5f, 0}, {0, 6}, {170, 64}, {0.5f, 0}},
                      52.0f, TextAlign::MiddleCenter, ui::kAccent)
                ->bold = true;
            ui::label(fmt::format("LevelName_{}", n), t, levels.levels[static_cast<size_t>(n)].name,
                      {{0.5f, 0}, {0, 70}, {180, 34}, {0.5f, 0}}, 22.0f);
            // A shade over the whole button: its number and name stay readable, the press stops here.
            Image* lock = ui::image(fmt::format("Lock_{}", n), slot->transform(), kLocked, {{0, 0}, {0, 0}, cell, {0, 0}});
            ui::label(fmt::format("LockCaption_{}", n), *lock->transform(), "\u2716 LOCKED",
                      {{0.5f, 1}, {0, -8}, {180, 36}, {0.5f, 1}}, 22.0f, TextAlign::MiddleCenter, {1, 0.45f, 0.4f, 1})
                ->bold = true;
            // Pushed in level order without gaps, so LocksList[n] is the lock of level n. Skipping
            // a slot would shift every later lock onto the wrong level.
            c.LocksList.push_back(lock->sceneObject());
        }
        // Only the first page shows at the start. levelsPatch is in page order, which the arrows'
        // component relies on to step through them.
        page->setActive(p == 0);
        c.levelsPatch.push_back(page);
    }
    // Three cells and two gaps, 606 in all, the width both callers give the area. The next arrow
    // starts at 516 and is 90 wide, so it ends flush with the grid; the arrows' bottom, at 400,
    // stays within the area's 420.
    const float width = 3 * cell.x + 2 * 18;
    button(grid, "PrevPageBtn", "\u25C0", {{0, 0}, {0, 2 * cell.y + 40}, {90, 60}, {0, 0}})
        ->onClick.addListener(&c, "PrePatch");
    ui::label("PageCaption", grid, "PAGE", {{0, 0}, {width * 0.5f - 60, 2 * cell.y + 40}, {120, 60}, {0, 0}}, 24.0f,
              TextAlign::MiddleCenter, ui::kAccent);
    button(grid, "NextPageBtn", "\u25B6", {{0, 0}, {width - 90, 2 * cell.y + 40}, {90, 60}, {0, 0}})
        ->onClick.addListener(&c, "NextPatch");
}

// Level 0's button, the one every player may press.
Button* firstLevel(Transform& panel) {
    // Takes the first button found under the panel. That is level 0's only because levelGrid runs
    // before any other button is added to the panel; a button put in ahead of the grid would take
    // the focus instead.
    return panel.sceneObject()->componentInChildren<Button>(true);
}

// One card per level, shown one at a time: its number, name, objective, time and kill target.
void levelCards(LevelGrid& c, Transform& parent, const LevelSet& levels, Place at) {
    SceneObject* area = ui::node("LevelCards", parent, at);
    Transform& t = area->transform();
    for (size_t n = 0; n < levels.levels.size(); ++n) {
        const LevelDef& d = levels.levels[n];
        // The cards lie on top of one another and each fills the whole area, so just one may be
        // active at a time. The loop leaves card 0 on, and Levels[n] is the card of level n.
        Image* card = ui::image(fmt::format("LevelCard_{}", n), t, ui::kCard, {{0, 0}, {0, 0}, at.size, {0, 0}});
        // The card only shows text, so it must not catch presses meant for something else.
        card->raycastTarget = false;
        Transform& ct = *card->transform();
        ui::label("CardTitle", ct, fmt::format("LEVEL {}  \u2022  {}", n + 1, d.name),
                  {{0.5f, 0}, {0, 18}, {at.size.x - 30, 48}, {0.5f, 0}}, 30.0f, TextAlign::MiddleCenter, ui::kAccent)
            ->bold = true;
        ui::label("CardObjective", ct, d.objective, {{0.5f, 0}, {0, 76}, {at.size.x - 40, 170}, {0.5f, 0}}, 24.0f);
        // The timer is cut to whole seconds and divided as an integer, so 150 seconds reads "2
        // min" and anything under a minute reads "0 min".
        ui::label("CardFacts", ct,
                  fmt::format("{} min   \u2022   {} to take down", static_cast<int>(d.timer) / 60, d.killTarget),
                  {{0.5f, 0}, {0, 256}, {at.size.x - 40, 40}, {0.5f, 0}}, 24.0f, TextAlign::MiddleCenter,
                  {0.75f, 0.8f, 0.9f, 1});
        card->sceneObject()->setActive(n == 0);
        c.Levels.push_back(card->sceneObject());
    }
    // Added after the cards, so the arrows lie over whichever card is showing. The method is
    // looked up by this text, unusual spelling included, so a rename in the component has to be
    // repeated here.
    button(t, "PrevLevelBtn", "\u25C0", {{0, 1}, {20, -20}, {90, 60}, {0, 1}})->onClick.addListener(&c, "PreviouseLevel");
    button(t, "NextLevelBtn", "\u25B6", {{1, 1}, {-20, -20}, {90, 60}, {1, 1}})->onClick.addListener(&c, "NextLevel");
}

// ---------------------------------------------------------------- consent and splash

void buildSplashScene(Scene&) {
    Transform& canvas = ui::canvas("Canvas")->transform();
    Transform& root = backdrop(canvas, "");
    ui::label("Tagline", root, "The city is yours to take back.", {{0.5f, 0.5f}, {0, -60}, {900, 60}}, 40.0f);
    SceneObject* o = SceneObject::create("SplashController");
    const Bar bar = loadingBar(root, 520);
    // The controller gets the bar's parts but not the policy panel, which is why the ACCEPT button
    // below has to close the panel itself.
    auto* splash = o->add<SplashController>([&](SplashController& s) {
        s.sliderImg = bar.fill;
        s.progressText = bar.percent;
    });

    // A child of the canvas, made after the backdrop, so it lies over the title, the tagline and
    // the loading bar.
    ui::Dialog policy = ui::dialog("PolicyPanel", canvas, "PRIVACY POLICY", {820, 520},
                                   {{"PrivacyPolicyBtn", "PRIVACY"}, {"TermsBtn", "TERMS"}, {"AcceptBtn", "ACCEPT", ui::kGo}},
                                   "AcceptBtn");
    body(*policy.card, "PolicyTxt",
         "Metro Brawl keeps your progress on this device and shows ads. Please read our privacy policy and "
         "terms and conditions, then accept them to play.",
         100, 170, 740);
    policy["PrivacyPolicyBtn"]->onClick.addListener(splash, "PrivacyPolicy");
    policy["TermsBtn"]->onClick.addListener(splash, "Termsandcondiction");
    // The lambda below keeps a Ref to this object rather than the raw pointer, so it can tell when
    // the panel has gone.
    SceneObject* panel = policy.root;
    policy["AcceptBtn"]->onClick.addListener([panel = Ref<SceneObject>(panel)] {
        if (panel) panel->setActive(false);
    });
    // The second listener on ACCEPT: the first hides the panel and this one tells the controller,
    // whose loading goes on from there.
    policy["AcceptBtn"]->onClick.addListener(splash, "PolicyPanel_Off");
    // Only a player who has not accepted yet sees it; it never stands over a running bar.
    panel->setActive(Prefs::getInt(keys::Policy, 0) == 0);
}

// ---------------------------------------------------------------- loading screens

template <class Screen>
void buildLoadingScene(const std::string& tip) {
    Transform& canvas = ui::canvas("Canvas")->transform();
    Transform& root = backdrop(canvas, "LOADING");
    ui::label("Tip", root, tip, {{0.5f, 0.5f}, {0, -20}, {960, 120}}, 32.0f);
    const Bar bar = loadingBar(root, 520);
    // Screen may be any component with the sliderImg and progressText members used here; a type
    // without them fails to compile. The two loading scenes differ only in this type and the tip.
    SceneObject::create("LoadingScreen")->add<Screen>([&](Screen& s) {
        s.sliderImg = bar.fill;
        s.progressText = bar.percent;
    });
}

// ---------------------------------------------------------------- main menu

struct MenuParts {
    MenuController* mc;
    SceneObject* models;
};

SceneObject* buildMenuStage(Scene& scene) {
    // Sets the sky, light, camera and floor disc of the menu's 3D stage, and returns the empty
    // turntable object. The caller fills it with the fighters' bodies before the panel that picks
    // among them is built.
    auto sky = std::make_shared<Material>();
    sky->name = "MenuSky";
    sky->sky.top = {0.05f, 0.06f, 0.12f};
    sky->sky.horizon = {0.35f, 0.18f, 0.22f};
    // The fog takes the horizon's colour, so distant things fade into the sky instead of standing
    // out against it. Change the two together.
    sky->fog.colour = sky->sky.horizon;
    sky->fog.end = 400.0f;
    scene.skybox = sky;
    SceneObject* sun = SceneObject::create("Sun");
    sun->transform().setRotation(lookRotation({0.3f, -0.8f, 0.6f}));
    sun->add<Light>();
    SceneObject* cam = SceneObject::create("MenuCamera");
    cam->transform().setPosition({0.0f, 1.2f, -5.4f});
    cam->transform().setRotation(lookRotation({0.0f, -0.08f, 1.0f}));
    Camera* view = cam->add<Camera>();
    view->fieldOfView = 45.0f;
    view->isMain = true;
    SceneObject* floor = SceneObject::create("Stage");
    // The disc is 0.1 high, so lowering its centre by 0.05 puts its top at y = 0, where the
    // fighters' parent stands. The x of 0.9 must match that parent's as well, or the fighter
    // stands beside the disc.
    floor->transform().setPosition({0.9f, -0.05f, 0.0f});
    auto* disc = floor->add<MeshRenderer>();
    disc->shape = PrimitiveShape::Cylinder;
    disc->localSize = {1.6f, 0.1f, 1.6f};
    disc->colour = {0.20f, 0.22f, 0.30f, 1};

    SceneObject* models = SceneObject::create("playerModels");
    models->transform().setPosition({0.9f, 0.0f, 0.0f});
    models->transform().setRotation(euler(0, 180, 0));  // facing the camera
    // The turning sits on the parent, so the bodies turn together and a change of fighter carries
    // on from the same angle.
    models->add<TurnTable>()->degreesPerSecond = 25.0f;
    return models;
}

// A panel covers the whole canvas, and the menu's panels are siblings. The builders of the modes,
// players and levels panels switch theirs off at the end, which leaves MenuPanel as the one on
// show when the scene opens.
Transform& panel(Transform& canvas, const std::string& name) {
    return ui::stretched(name, canvas)->transform();
}

void buildMainPanel(MenuController& mc, PlayerSelection& ps, Transform& canvas) {
    Transform& p = panel(canvas, "MenuPanel");
    mc.MenuPanel = p.sceneObject();
    const Purse money = purse(p, "menuCashTxt", "menuCoinTxt");
    ps.menuCashTxt = money.cash;
    ps.menuCoinTxt = money.coins;

    // Seven buttons that end above the bottom strip a banner takes.
    const glm::vec2 entrySize{kButton.x, 60};
    const float entryGap = 8;
    // Seven entries of 60 + 8 units run from 140 down, and the last button ends at 608. The 7
    // repeats the size of the table below, so another entry has to change both, and pushes the
    // column further towards the banner's strip.
    SceneObject* column = ui::node("MenuButtons", p, {{0, 0}, {60, 140}, {kButton.x, 7 * (entrySize.y + entryGap)}, {0, 0}});
    struct Entry {
        const char* name;
        const char* caption;
        glm::vec4 colour;
        int choice;  // -1: wired below
    };
    // The choice is the number MainMenuController receives when the button is pressed. It must
    // agree with the cases that method handles, since nothing here checks it. Entries with -1 get
    // their listeners by hand after the loop.
    const std::array<Entry, 7> entries{{{"PlayBtn", "PLAY", ui::kGo, -1},
                                        {"DayNightBtn", "DAY OR NIGHT", ui::kNeutral, 12},
                                        {"CharactersBtn", "FIGHTERS", ui::kNeutral, 0},
                                        {"SettingsBtn", "SETTINGS", ui::kNeutral, 1},
                                        {"MoreAppsBtn", "MORE GAMES", ui::kNeutral, -1},
                                        {"PrivacyBtn", "PRIVACY", ui::kNeutral, 6},
                                        {"ExitBtn", "EXIT", ui::kStop, 3}}};
    auto* stager = SceneObject::create("MenuButtonsInOrder")->add<EnableComponentsInOrder>();
    stager->delayValue = 0.05f;
    float y = 0;
    // The keys are views of the string literals in the table, which live as long as the program,
    // so they stay valid without copying the names.
    std::map<std::string_view, Button*> made;
    for (const Entry& e : entries) {
        Button* b = button(column->transform(), e.name, e.caption, {{0, 0}, {0, y}, entrySize, {0, 0}}, e.colour);
        if (e.choice >= 0) b->onClick.addListener(&mc, "MainMenuController", e.choice);
        y += entrySize.y + entryGap;
        made[e.name] = b;
        // A size of 1 means the first entry has just been added, so PLAY has to stay at the head
        // of the table; another entry put first would be shown at once in its place.
        if (made.size() == 1) continue;  // PLAY is there at once, with the focus
        b->sceneObject()->setActive(false);  // the others come in one after another as the menu opens
        stager->componentsToEnableWithDelay.push_back(b->sceneObject());
    }
    // The menu's own road into play: the mode panel, then a level.
    made["PlayBtn"]->onClick.addListener([ref = Ref<MenuController>(&mc)] {
        if (!ref) return;
        if (ref->MenuPanel) ref->MenuPanel->setActive(false);
        // ModesPanel is still unset while this panel is being built, because buildModesPanel runs
        // later. Reading it through the Ref at the time of the press finds the finished panel;
        // capturing its value here would keep a null.
        if (ref->ModesPanel) ref->ModesPanel->setActive(true);
        ref->ButtonClickSound();
    });
    // Choice 0 opens the character panel; the main panel makes way for it.
    made["CharactersBtn"]->onClick.addListener([ref = Ref<MenuController>(&mc)] {
        if (ref && ref->MenuPanel) ref->MenuPanel->setActive(false);
    });
    // The listener is a method of its own rather than a numbered choice, so the click sound has to
    // be added as a second listener.
    made["MoreAppsBtn"]->onClick.addListener(&mc, "MoreApps");
    made["MoreAppsBtn"]->onClick.addListener(&mc, "ButtonClickSound");
    // PLAY takes a controller's focus, and going back on the main panel presses EXIT, just as a
    // click on that button would.
    focusPanel(p.sceneObject(), made["PlayBtn"], made["ExitBtn"]);
}

void buildModesPanel(MenuController& mc, PlayerSelection& ps, Transform& canvas) {
    Transform& p = panel(canvas, "ModesPanel");
    mc.ModesPanel = p.sceneObject();
    ui::label("ModesHeading", p, "CHOOSE A MODE", {{0, 0}, {60, 130}, {600, 56}, {0, 0}}, 40.0f, TextAlign::MiddleLeft)
        ->bold = true;
    const Purse money = purse(p, "ModesCashTxt", "modesCoinTxt");
    ps.ModesCashTxt = money.cash;
    ps.modesCoinTxt = money.coins;
    struct Mode {
        const char* name;
        const char* title;
        const char* text;
        int choice;
        glm::vec4 colour;
    };
    // The table's order is the order of ModesList, which the arrows below step through, so its
    // first row has to be the card shown first.
    const std::array<Mode, 2> modes{{{"EasyCard", "EASY",
                                      "Small-time punks and a task to finish in every district. A good start.", 11,
                                      ui::kGo},
                                     {"NormalCard", "NORMAL",
                                      "The gangs at full strength. Take down their enforcers before the clock runs "
                                      "out.",
                                      15, ui::kStop}}};
    const glm::vec2 size{520, 310};
    for (const Mode& m : modes) {
        // Both cards take the same place, so only one may be active. They span x from 60 to 580
        // and end at y = 510, and the row of arrows and BACK at 526 fits the same width below
        // them.
        Image* card = ui::image(m.name, p, ui::kCard, {{0, 0}, {60, 200}, size, {0, 0}});
        Transform& t = *card->transform();
        ui::label(std::string(m.name) + "Title", t, m.title, {{0.5f, 0}, {0, 24}, {480, 70}, {0.5f, 0}}, 60.0f,
                  TextAlign::MiddleCenter, m.colour)
            ->bold = true;
        ui::label(std::string(m.name) + "Text", t, m.text, {{0.5f, 0}, {0, 100}, {460, 104}, {0.5f, 0}}, 28.0f);
        button(t, std::string(m.name) + "PlayBtn", std::string("PLAY ") + m.title, {{0.5f, 1}, {0, -20}, {300, 76}, {0.5f, 1}},
               m.colour)
            ->onClick.addListener(&mc, "MainMenuController", m.choice);
        // Compares with the first row's choice number, so changing EASY's choice means changing
        // this 11 too; otherwise the panel would open without a card.
        card->sceneObject()->setActive(m.choice == 11);  // the first card shows when the panel opens
        mc.ModesList.push_back(card->sceneObject());
    }
    button(p, "PrevModeBtn", "\u25C0", {{0, 0}, {60, 526}, {110, 70}, {0, 0}})->onClick.addListener(&mc, "PreviouseModeO");
    button(p, "NextModeBtn", "\u25B6", {{0, 0}, {470, 526}, {110, 70}, {0, 0}})->onClick.addListener(&mc, "NextMode");
    Button* back = button(p, "ModesBackBtn", "BACK", {{0, 0}, {215, 526}, {220, 70}, {0, 0}});
    back->onClick.addListener(&mc, "MainMenuController", 14);
    // The focus goes to the first card's own PLAY button, found as the card's last child. It has
    // to stay the last thing added to a card: a label put after it would be picked up here and has
    // no Button component to focus.
    focusPanel(p.sceneObject(), mc.ModesList[0]->transform().children().back()->sceneObject()->component<Button>(), back);
    p.sceneObject()->setActive(false);
}

void buildLevelsPanel(MenuController& mc, PlayerSelection& ps, Transform& canvas, const LevelSet& levels) {
    Transform& p = panel(canvas, "LevelsPanel");
    mc.LevelsPanel = p.sceneObject();
    // Hides the 3D stage behind the level list. The stripe covers 104 to 110, so a start at 112
    // leaves it, the title and the purse in view above.
    band("LevelsBack", p, kBackdrop, 112, 0)->raycastTarget = false;
    ui::label("LevelsHeading", p, "CHOOSE A LEVEL", {{0, 0}, {60, 124}, {600, 56}, {0, 0}}, 40.0f, TextAlign::MiddleLeft)
        ->bold = true;
    const Purse money = purse(p, "levelsCashTxt", "lvlCoinTxt");
    ps.levelsCashTxt = money.cash;
    ps.lvlCoinTxt = money.coins;

    // On an object of its own, outside the panel, so switching LevelsPanel off does not switch the
    // component off with it.
    SceneObject* o = SceneObject::create("LevelSelection");
    auto* ls = o->add<LevelSelection>();
    // Grid and cards fill lists of the same component from the same level set, so one index means
    // the same level in the locks and in the cards.
    levelGrid(*ls, p, levels, {{0, 0}, {60, 196}, {606, 420}, {0, 0}});
    levelCards(*ls, p, levels, {{1, 0}, {-60, 196}, {500, 400}, {1, 0}});
    Button* back = button(p, "LevelsBackBtn", "BACK", {{1, 0}, {-300, 120}, {200, 64}, {1, 0}});
    back->onClick.addListener(&mc, "MainMenuController", 8);
    // Has to come after levelGrid and find its first button; the BACK button does not get in the
    // way because it was added later than the grid.
    focusPanel(p.sceneObject(), firstLevel(p), back);
    button(p, "LevelsHomeBtn", "HOME", {{1, 0}, {-60, 120}, {200, 64}, {1, 0}})->onClick.addListener(&mc, "HomeBtn");

    // A child of the canvas and not of LevelsPanel, so it can stay up when the panel itself is
    // switched off.
    ui::Modal loading = ui::modal("LoadingPanel", canvas, "LOADING", {880, 300});
    // Narrower than the default so that it fits the card: the percentage ends 340 + 20 + 55 = 415
    // right of centre, inside the card's half width of 440. The default 760 would reach 455 and
    // stick out.
    const Bar bar = loadingBar(*loading.card, 140, 680);
    ls->sliderImg = bar.fill;
    ls->progressText = bar.percent;
    ls->LoadingPanel = loading.root;
    loading.root->setActive(false);
    p.sceneObject()->setActive(false);
}

struct Fighter {
    const char* title;
    const char* powers;
};
// One entry per body, in the order buildPlayerBody numbers them. Too many entries fail to compile,
// but a missing one compiles and leaves null texts for the labels, so a new body needs a new
// entry. The bars are display text only; changing them alters no fighter's strength.
constexpr std::array<Fighter, kPlayerBodies> kFighters{{
    {"BRAWLER", "POWER  \u25A0\u25A0\u25A0\u25A0\u25A1\nSPEED  \u25A0\u25A0\u25A1\u25A1\u25A1\nHEALTH \u25A0\u25A0\u25A0\u25A1\u25A1"},
    {"RUNNER", "POWER  \u25A0\u25A0\u25A1\u25A1\u25A1\nSPEED  \u25A0\u25A0\u25A0\u25A0\u25A0\nHEALTH \u25A0\u25A0\u25A0\u25A1\u25A1"},
    {"AGENT", "POWER  \u25A0\u25A0\u25A0\u25A1\u25A1\nSPEED  \u25A0\u25A0\u25A0\u25A1\u25A1\nHEALTH \u25A0\u25A0\u25A0\u25A0\u25A1"},
    {"PUNK", "POWER  \u25A0\u25A0\u25A0\u25A0\u25A0\nSPEED  \u25A0\u25A0\u25A0\u25A0\u25A1\nHEALTH \u25A0\u25A0\u25A0\u25A0\u25A0"},
}};

void buildPlayersPanel(MenuController& mc, PlayerSelection& ps, Transform& canvas, SceneObject& models) {
    Transform& p = panel(canvas, "PlayersPanel");
    mc.PlayersPanel = p.sceneObject();
    ui::label("PlayersHeading", p, "CHOOSE YOUR FIGHTER", {{0, 0}, {60, 130}, {640, 56}, {0, 0}}, 40.0f,
              TextAlign::MiddleLeft)
        ->bold = true;
    const Purse money = purse(p, "totalCashTxt", "playerCoinsTxt");
    ps.totalCashTxt = money.cash;
    ps.playerCoinsTxt = money.coins;

    Image* info = ui::image("FighterCard", p, ui::kCard, {{0, 0}, {60, 200}, {460, 330}, {0, 0}});
    info->raycastTarget = false;
    Transform& t = *info->transform();
    for (int i = 0; i < kPlayerBodies; ++i) {
        const Fighter& f = kFighters[static_cast<size_t>(i)];
        // Takes the bodies by position, so they must already stand under `models` in index order.
        // buildMainMenuScene adds them before it calls this; reversing the two would read past the
        // end of the children.
        SceneObject* body = models.transform().children()[static_cast<size_t>(i)]->sceneObject();
        ps.PlayersList.push_back(body);
        Text* name = ui::label(fmt::format("FighterName_{}", i), t, f.title, {{0.5f, 0}, {0, 18}, {420, 60}, {0.5f, 0}},
                               48.0f, TextAlign::MiddleCenter, ui::kAccent);
        name->bold = true;
        // Despite the name, this list holds the fighter's name label and no button. It runs
        // parallel to PlayersList, PlayerPowers and playerPrices: entry i in each belongs to
        // fighter i, and the four have to grow together.
        ps.BuyButtons.push_back(name->sceneObject());
        Text* powers = ui::label(fmt::format("FighterPowers_{}", i), t, f.powers, {{0.5f, 0}, {0, 96}, {380, 140}, {0.5f, 0}},
                                 30.0f, TextAlign::MiddleLeft);
        ps.PlayerPowers.push_back(powers->sceneObject());
        // The price comes from PlayerSelection, so the tag follows the amount that component
        // names. A price of 0 is written as FREE.
        const int price = PlayerSelection::price(i);
        Text* tag = ui::label(fmt::format("FighterPrice_{}", i), t, price ? fmt::format("$ {}", price) : "FREE",
                              {{0.5f, 1}, {0, -20}, {420, 50}, {0.5f, 1}}, 34.0f, TextAlign::MiddleCenter, kCashGreen);
        tag->bold = true;
        ps.playerPrices.push_back(tag->sceneObject());
        // The saved layout shows character 0, the one on show when the panel first opens.
        for (SceneObject* o : {name->sceneObject(), powers->sceneObject(), tag->sceneObject()}) o->setActive(i == 0);
        body->setActive(i == 0);
    }
    ps.playerPrices[0]->setActive(false);  // character 0 is free: no price

    // The arrows stand on either side of the turning fighter and call PlayerSelection directly,
    // which holds the lists filled above.
    button(p, "PrevPlayerBtn", "\u25C0", {{0, 0}, {660, 544}, {100, 70}, {0, 0}})->onClick.addListener(&ps, "PrevPlayer");
    button(p, "NextPlayerBtn", "\u25B6", {{0, 0}, {1120, 544}, {100, 70}, {0, 0}})->onClick.addListener(&ps, "NextPlayer");

    // SELECT and BUY occupy the same rectangle, so only one of them should be active. SELECT is
    // left on and BUY switched off because the panel starts with fighter 0, which is free.
    // PlayerSelection gets both objects to swap them.
    Button* select = button(p, "SelectBtn", "SELECT", {{0, 0}, {60, 540}, {220, 76}, {0, 0}}, ui::kGo);
    Ref<MenuController> ref(&mc);
    // Leads on to the modes, the first step of the menu's road into play.
    select->onClick.addListener([ref] {
        if (!ref) return;
        if (ref->PlayersPanel) ref->PlayersPanel->setActive(false);
        if (ref->ModesPanel) ref->ModesPanel->setActive(true);
        ref->ButtonClickSound();
    });
    ps.SelectBtn = select->sceneObject();
    Button* buy = button(p, "BuyBtn", "BUY", {{0, 0}, {60, 540}, {220, 76}, {0, 0}}, kCashGreen);
    buy->onClick.addListener(&ps, "buyplayeron");
    buy->onClick.addListener(&mc, "ButtonClickSound");
    buy->sceneObject()->setActive(false);
    ps.BuyBtn = buy->sceneObject();
    // Starts at 300, that is 20 units after the shared SELECT and BUY rectangle, so it stays clear
    // whichever of those two is showing.
    button(p, "FreeCashBtn", "+500 $  \u25B6 VIDEO", {{0, 0}, {300, 540}, {220, 76}, {0, 0}}, ui::kNeutral, 24.0f)
        ->onClick.addListener(&ps, "Rewardedvideo");
    Button* back = button(p, "PlayersBackBtn", "BACK", {{1, 0}, {-60, 120}, {220, 60}, {1, 0}});
    back->onClick.addListener(&mc, "MainMenuController", 7);
    focusPanel(p.sceneObject(), select, back);
    p.sceneObject()->setActive(false);
}

void buildMenuModals(MenuController& mc, PlayerSelection& ps, Transform& canvas) {
    const glm::vec2 size{700, 400};
    constexpr glm::vec4 kBad{1.0f, 0.45f, 0.4f, 1}, kGood{0.45f, 0.95f, 0.5f, 1};

    ui::Dialog buyPanel = ui::dialog("Buyplayerpanel", canvas, "BUY THIS FIGHTER?", size,
                                     {{"BuyConfirmBtn", "BUY", kCashGreen}, {"BuyCancelBtn", "CANCEL"}}, "BuyConfirmBtn",
                                     "BuyCancelBtn");
    body(*buyPanel.card, "BuyTxt", "Spend your cash on this fighter. You need more cash than the price.", 100, 150, 620);
    // The question closes before the purchase is tried, so it does not stay up together with
    // whatever panel the purchase brings. Keep these two listeners in this order.
    buyPanel["BuyConfirmBtn"]->onClick.addListener(&ps, "buyplayerpaneloff");
    buyPanel["BuyConfirmBtn"]->onClick.addListener(&ps, "PlayerPurchaseBuyBtn");
    buyPanel["BuyCancelBtn"]->onClick.addListener(&ps, "buyplayerpaneloff");
    ps.Buyplayerpanel = buyPanel.root;

    // OK is both the focused button and the one "back" presses, so going back dismisses the
    // message like a normal press.
    ui::Dialog noCash = ui::dialog("NoCashPanel", canvas, "NOT ENOUGH CASH", size,
                                   {{"NoCashVideoBtn", "\u25B6 VIDEO"}, {"NoCashOkBtn", "OK", ui::kGo}}, "NoCashOkBtn",
                                   "NoCashOkBtn", kBad);
    body(*noCash.card, "NoCashTxt", "Win levels or watch a video for +500 cash.", 100, 150, 620);
    // Both buttons send the same choice 10 as they leave the message; the video button then goes
    // on to ask for the rewarded ad.
    noCash["NoCashVideoBtn"]->onClick.addListener(&mc, "MainMenuController", 10);
    noCash["NoCashVideoBtn"]->onClick.addListener(&ps, "Rewardedvideo");
    noCash["NoCashOkBtn"]->onClick.addListener(&mc, "MainMenuController", 10);
    mc.NoCashPanel = noCash.root;

    ui::Dialog bought = ui::dialog("PurchaseSuccessPanel", canvas, "NEW FIGHTER!", size, {{"BoughtOkBtn", "OK", ui::kGo}},
                                   "BoughtOkBtn", "BoughtOkBtn", kGood);
    body(*bought.card, "BoughtTxt", "Your new fighter is ready for the streets.", 100, 150, 620);
    bought["BoughtOkBtn"]->onClick.addListener(&mc, "MainMenuController", 9);
    mc.PurchaseSuccessPanel = bought.root;

    // PlayerSelection opens and closes this one itself, so its button goes to that component and
    // not to a numbered menu choice.
    ui::Dialog thanks = ui::dialog("Thankyou", canvas, "THANK YOU!", size, {{"ThanksOkBtn", "OK", ui::kGo}}, "ThanksOkBtn",
                                   "ThanksOkBtn", kGood);
    body(*thanks.card, "ThanksTxt", "+500 cash for watching.", 100, 150, 620, 34.0f);
    thanks["ThanksOkBtn"]->onClick.addListener(&ps, "Thankyoupaneloff");
    ps.Thankyou = thanks.root;

    // The menu's own quit that asks once, the one the pause panel has, wired to the menu's choices.
    ui::Dialog exit = ui::quitDialog("ExitPanel", canvas, "LEAVE THE CITY?", "Your progress is saved.", "ExitNoBtn",
                                     "ExitYesBtn");
    exit["ExitNoBtn"]->onClick.addListener(&mc, "MainMenuController", 4);
    exit["ExitYesBtn"]->onClick.addListener(&mc, "MainMenuController", 5);
    mc.ExitPanel = exit.root;

    // The dialogs are built switched on, and their roots are stored first and hidden here
    // together. A new dialog has to join this list or it covers the menu as soon as the scene
    // opens.
    for (SceneObject* o : {buyPanel.root, noCash.root, bought.root, thanks.root, exit.root}) o->setActive(false);
}

// The settings panel: sound and music switches, then the play settings, and a close button.
SceneObject* buildSettingsPanel(Transform& canvas) {
    const glm::vec2 size{880, 680};
    ui::Modal m = ui::modal("SettingsPanel", canvas, "SETTINGS", size);
    Transform& card = *m.card;
    auto sprite = [](const char* name, glm::vec4 colour, const char* glyph) {
        return std::make_shared<Sprite>(Sprite{name, colour, glyph});
    };
    // SettingsPopUp receives these as a plain list without names, so the position is the meaning:
    // 0 and 1 are sound on and off, 2 and 3 music on and off. Reordering them would show the wrong
    // state.
    std::vector<std::shared_ptr<Sprite>> images{
        sprite("SoundOn", ui::kGo, "ON"), sprite("SoundOff", ui::kNeutral, "OFF"),
        sprite("MusicOn", ui::kGo, "ON"), sprite("MusicOff", ui::kNeutral, "OFF")};
    // Row r starts at 96 + 56 * r. The privacy row is the eighth, r = 7, so it starts at 488 and
    // ends at 538, within the card's 680.
    const float rowHeight = 50, firstRow = 96, pitch = 56;
    int rows = 0;
    // Takes the next row and returns its y, so a control is placed level with its caption. The
    // shared counter makes the order of the calls further down the order of the rows on the card.
    auto caption = [&](const char* name, const char* text) {
        const float y = firstRow + pitch * static_cast<float>(rows++);
        ui::label(std::string(name) + "Caption", card, text, {{0, 0}, {50, y}, {420, rowHeight}, {0, 0}}, 28.0f,
                  TextAlign::MiddleLeft)
            ->bold = true;
        return y;
    };
    // A switch: one button whose caption (or image) shows the state.
    auto toggle = [&](const char* name, const char* text) {
        const float y = caption(name, text);
        // The button is made without a caption; SettingsPopUp gets its image or its text and fills
        // in the current state.
        return button(card, name, "", {{1, 0}, {-50, y}, {200, rowHeight}, {1, 0}});
    };
    // A value stepped down and up, shown between its two buttons.
    struct Stepper {
        Button* down;
        Button* up;
        Text* value;
    };
    auto stepper = [&](const char* name, const char* text) {
        const float y = caption(name, text);
        Stepper st;
        // The three parts touch and together fill the same 200 units as a toggle, measured from
        // the card's right edge: down from -250 to -190, the value to -110, up to -50. Widening
        // one means moving its neighbours.
        st.down = button(card, std::string(name) + "Down", "-", {{1, 0}, {-190, y}, {60, rowHeight}, {1, 0}});
        st.value = ui::label(std::string(name) + "Txt", card, "", {{1, 0}, {-110, y}, {80, rowHeight}, {1, 0}}, 26.0f);
        st.up = button(card, std::string(name) + "Up", "+", {{1, 0}, {-50, y}, {60, rowHeight}, {1, 0}});
        return st;
    };
    // Finds the text that ui::button puts under the button, so the pop-up can rewrite the caption
    // without knowing how the button is built.
    auto captionOf = [](Button* b) { return b->sceneObject()->componentInChildren<Text>(); };

    Button* sound = toggle("SoundBtn", "SOUND");
    Button* music = toggle("MusicBtn", "MUSIC");
    const Stepper sensitivity = stepper("CameraSensitivity", "CAMERA SENSITIVITY");
    Button* invert = toggle("InvertLookBtn", "INVERT LOOK");
    const Stepper controlSize = stepper("ControlSize", "CONTROL SIZE");
    const Stepper opacity = stepper("ControlOpacity", "CONTROL OPACITY");
    Button* fullscreen = toggle("FullscreenBtn", "FULLSCREEN");
    // The consent form again, where the consent library asks the game to offer it: one row that the
    // panel shows or hides whole.
    SceneObject* privacyRow = ui::node("PrivacyOptionsRow", card, {{0, 0}, {0, firstRow + pitch * static_cast<float>(rows++)}, {size.x, rowHeight}, {0, 0}});
    // The row is as wide as the card and starts at its left edge, so the offsets of 50 and -50
    // used in the other rows line up here as well.
    ui::label("PrivacyOptionsCaption", privacyRow->transform(), "PRIVACY OPTIONS", {{0, 0}, {50, 0}, {420, rowHeight}, {0, 0}},
              28.0f, TextAlign::MiddleLeft)
        ->bold = true;
    // Its right edge at -270 leaves 20 units before the CHANGE button, which spans -250 to -50.
    Text* adsChoice = ui::label("PrivacyOptionsTxt", privacyRow->transform(), "", {{1, 0}, {-270, 0}, {300, rowHeight}, {1, 0}},
                                18.0f, TextAlign::MiddleRight);
    Button* privacy = button(privacyRow->transform(), "PrivacyOptionsBtn", "CHANGE", {{1, 0}, {-50, 0}, {200, rowHeight}, {1, 0}});

    // The component sits on the panel's root, so it is switched on and off with the panel. It
    // needs the labels and images made above, which is why the rows are built first.
    auto* popUp = m.root->add<SettingsPopUp>([&](SettingsPopUp& p) {
        p.btnImgList = images;
        p.soundImg = sound->sceneObject()->component<Image>();
        p.musicImg = music->sceneObject()->component<Image>();
        p.cameraSensitivityTxt = sensitivity.value;
        p.invertLookTxt = captionOf(invert);
        p.controlSizeTxt = controlSize.value;
        p.controlOpacityTxt = opacity.value;
        p.fullscreenTxt = captionOf(fullscreen);
    });
    sound->onClick.addListener(popUp, "SoundBtnClick");
    music->onClick.addListener(popUp, "MusicBtnClick");
    sensitivity.down->onClick.addListener(popUp, "CameraSensitivityDown");
    sensitivity.up->onClick.addListener(popUp, "CameraSensitivityUp");
    invert->onClick.addListener(popUp, "InvertLookClick");
    controlSize.down->onClick.addListener(popUp, "ControlSizeDown");
    controlSize.up->onClick.addListener(popUp, "ControlSizeUp");
    opacity.down->onClick.addListener(popUp, "ControlOpacityDown");
    opacity.up->onClick.addListener(popUp, "ControlOpacityUp");
    fullscreen->onClick.addListener(popUp, "FullscreenClick");
    auto* options = m.root->add<PrivacyOptions>([&](PrivacyOptions& o) {
        o.entry = privacyRow;
        o.statusTxt = adsChoice;
        o.consentBehaviour = consentBehaviour();
        o.debugGeography = consentGeography();
    });
    // Here the sound is played by a listener of its own, added before the one that opens the
    // options. Without a current SoundController the press is silent but still goes through.
    privacy->onClick.addListener([] {
        if (SoundController* controller = SoundController::current()) controller->ButtonClickPlay();  // as every button here
    });
    privacy->onClick.addListener(options, "PrivacyOptionsClick");
    // In the card's top corner: the card reaches down to where a banner would cover a button.
    Button* close = button(card, "SettingsCloseBtn", "CLOSE", {{1, 0}, {-24, 24}, {150, 56}, {1, 0}}, ui::kGo, 26.0f);
    close->onClick.addListener(popUp, "CloseBtnClick");
    // The modal has already put a UiPanel on this root, so focusPanel fills that one in and does
    // not add another.
    focusPanel(m.root, sound, close);
    m.root->setActive(false);
    return m.root;
}

void buildMainMenuScene(Scene& scene, const LevelSet& levels) {
    buildSoundController();
    SceneObject* models = buildMenuStage(scene);
    // Has to happen before buildPlayersPanel, which picks the bodies out of this parent by index.
    for (int i = 0; i < kPlayerBodies; ++i) buildPlayerBody(i, models->transform());

    SceneObject* controllers = SceneObject::create("MenuController");
    auto* mc = controllers->add<MenuController>();
    // Gives the menu the parent of all the bodies, so it can act on the whole stage and not on a
    // single fighter.
    mc->playerModels = models;
    auto* ps = SceneObject::create("PlayerSelection")->add<PlayerSelection>();

    Transform& canvas = ui::canvas("Canvas")->transform();
    // The title and stripe are repeated here instead of calling backdrop, because its full-screen
    // image would cover the 3D stage and the fighter on it.
    ui::label("GameTitle", canvas, "METRO BRAWL", {{0, 0}, {40, 22}, {520, 64}, {0, 0}}, 54.0f, TextAlign::MiddleLeft,
              ui::kAccent)
        ->bold = true;
    band("Stripe", canvas, kStripe, 104, 6)->raycastTarget = false;
    // The order matters for what lies on top: panels first, then the settings, then the message
    // dialogs, so a dialog opened over a panel is not hidden behind it.
    buildMainPanel(*mc, *ps, canvas);
    buildModesPanel(*mc, *ps, canvas);
    buildPlayersPanel(*mc, *ps, canvas, *models);
    buildLevelsPanel(*mc, *ps, canvas, levels);
    mc->SettingsPanel = buildSettingsPanel(canvas);
    buildMenuModals(*mc, *ps, canvas);
    // The labels' scene text: what the store holds as the menu opens (the component then fills the
    // two cash labels itself, and all eight after a purchase).
    const std::string cash = std::to_string(Prefs::getInt(keys::TotalCash, 0));
    const std::string coins = std::to_string(Prefs::getInt(keys::TotalCoins, 0));
    // Follows the pointers without a check, so the four panel builders, which set two of the eight
    // labels each, have to have run by now.
    for (Text* t : {ps->totalCashTxt.get(), ps->menuCashTxt.get(), ps->levelsCashTxt.get(), ps->ModesCashTxt.get()})
        t->text = cash;
    for (Text* t : {ps->menuCoinTxt.get(), ps->lvlCoinTxt.get(), ps->modesCoinTxt.get(), ps->playerCoinsTxt.get()})
        t->text = coins;
}

// ---------------------------------------------------------------- the mode scene

void buildModePanelScene(Scene&) {
    Transform& canvas = ui::canvas("Canvas")->transform();
    Transform& root = backdrop(canvas, "STREET FIGHT");
    // Made before the dialogs, because their buttons need it as a target; it receives the dialogs'
    // roots once they exist.
    auto* c = SceneObject::create("modecontroller")->add<modecontroller>();
    ui::label("ModeTxt", root, "Pick your time of day and fight through the city's districts one by one.",
              {{0.5f, 0.5f}, {0, -30}, {900, 120}}, 32.0f);
    Button* start = button(root, "StartBtn", "START", {{0.5f, 0.5f}, {0, 110}, {320, 84}}, ui::kGo, 36.0f);
    start->onClick.addListener(c, "Easymodepanel");
    Button* home = button(root, "ModeHomeBtn", "HOME", {{1, 0}, {-40, 28}, {200, 60}, {1, 0}});
    home->onClick.addListener(c, "menuscene");
    focusPanel(root.sceneObject(), start, home);

    const glm::vec2 size{760, 420};
    // The object and field are called easymode, but the card the player sees is headed NORMAL
    // MODE. Go by the heading when changing the text and by the name when changing the wiring.
    ui::Dialog easy = ui::dialog("easymode", canvas, "NORMAL MODE", size,
                                 {{"EasyCloseBtn", "CLOSE"}, {"EasyNextBtn", "CONTINUE", ui::kGo}}, "EasyNextBtn",
                                 "EasyCloseBtn");
    body(*easy.card, "EasyTxt", "The gangs are out in force. Take down their enforcers before the clock runs out.",
         100, 160, 680);
    easy["EasyCloseBtn"]->onClick.addListener(c, "easymodelpaneloff");
    easy["EasyNextBtn"]->onClick.addListener(c, "daymode");
    c->easymode = easy.root;

    // DAY takes the focus and BACK is the button "back" presses, so a player with a controller
    // starts on a choice and not on the way out.
    ui::Dialog night = ui::dialog("nightmode", canvas, "DAY OR NIGHT?", size,
                                  {{"NightBackBtn", "BACK"},
                                   {"DayBtn", "DAY", {0.95f, 0.70f, 0.20f, 1}},
                                   {"NightBtn", "NIGHT", {0.30f, 0.30f, 0.70f, 1}}},
                                  "DayBtn", "NightBackBtn");
    body(*night.card, "NightTxt", "Fight under the sun, or when the neon comes on.", 100, 160, 680);
    night["NightBackBtn"]->onClick.addListener(c, "daymodeoff");
    night["DayBtn"]->onClick.addListener(c, "nextscene");
    night["NightBtn"]->onClick.addListener(c, "nextscenenight");
    c->nightmode = night.root;
    easy.root->setActive(false);
    night.root->setActive(false);
}

// ---------------------------------------------------------------- the level-selection scene

void buildLevelSelectionScene(Scene&, const LevelSet& levels) {
    buildSoundController();
    Transform& canvas = ui::canvas("Canvas")->transform();
    Transform& root = backdrop(canvas, "");
    auto* c = SceneObject::create("MISSIONSELECTION")->add<MISSIONSELECTION>();
    Button* home = button(root, "MissionsHomeBtn", "HOME", {{1, 0}, {-40, 28}, {200, 60}, {1, 0}});
    // Loads the menu directly, without going through the MISSIONSELECTION component as the other
    // buttons here do.
    home->onClick.addListener([] { Scenes::load(kMainMenuScene); });
    // With both mode panels closed, the way on.
    Button* missions = button(root, "MissionsBtn", "MISSIONS", {{0.5f, 0.5f}, {-180, 60}, {320, 84}}, ui::kGo, 34.0f);
    // The same call the last dialog's CONTINUE button makes, so both roads to the grid share one
    // method.
    missions->onClick.addListener(c, "buylvlselectionoff");
    focusPanel(root.sceneObject(), missions, home);
    // The same method as the power dialog's BACK button, whatever its name suggests; a change to
    // it affects both buttons.
    button(root, "GangBtn", "GANG MODE", {{0.5f, 0.5f}, {180, 60}, {320, 84}}, ui::kNeutral, 34.0f)
        ->onClick.addListener(c, "powermodeoff");

    Transform& grid = panel(canvas, "levelselction");
    // Left as a raycast target, unlike the menu's LevelsBack, because the MISSIONS and GANG MODE
    // buttons stay active on the backdrop behind it. Switched off, it would let presses beside the
    // grid reach them.
    band("GridBack", grid, kBackdrop, 112, 0);
    ui::label("GridHeading", grid, "CHOOSE A MISSION", {{0, 0}, {60, 124}, {600, 56}, {0, 0}}, 40.0f, TextAlign::MiddleLeft)
        ->bold = true;
    // The same two builders as the main menu's level panel: they only need a LevelGrid, which both
    // this component and LevelSelection are. A change to the grid or the cards therefore shows in
    // both scenes.
    levelGrid(*c, grid, levels, {{0, 0}, {60, 196}, {606, 420}, {0, 0}});
    levelCards(*c, grid, levels, {{1, 0}, {-60, 196}, {500, 400}, {1, 0}});
    Button* gridBack = button(grid, "GridBackBtn", "BACK", {{1, 0}, {-60, 120}, {200, 64}, {1, 0}});
    gridBack->onClick.addListener(c, "levelpanelon");
    // Called after levelGrid, so that firstLevel has a button to find.
    focusPanel(grid.sceneObject(), firstLevel(grid), gridBack);
    c->levelselction = grid.sceneObject();

    const glm::vec2 size{760, 420};
    ui::Dialog gang = ui::dialog("gnagstermode", canvas, "GANGSTER MODE", size,
                                 {{"GangCloseBtn", "CLOSE"}, {"PowerOnBtn", "POWER UP", ui::kGo}}, "PowerOnBtn",
                                 "GangCloseBtn");
    body(*gang.card, "GangTxt", "The gangs run these streets. Power up and take them back, district by district.", 100,
         160, 680);
    gang["GangCloseBtn"]->onClick.addListener(c, "gansgtermodeoff");
    gang["PowerOnBtn"]->onClick.addListener(c, "powermodeon");
    c->gnagstermode = gang.root;

    ui::Dialog power = ui::dialog("powermode", canvas, "POWER MODE", size,
                                  {{"PowerBackBtn", "BACK"}, {"UnlockBtn", "LEVELS", ui::kGo}}, "UnlockBtn", "PowerBackBtn");
    body(*power.card, "PowerTxt", "Fists, pistol and a fast car. Every level you win opens the next one.", 100, 160, 680);
    power["PowerBackBtn"]->onClick.addListener(c, "powermodeoff");
    power["UnlockBtn"]->onClick.addListener(c, "buylvlselection");
    c->powermode = power.root;

    ui::Dialog unlock = ui::dialog("lvlunlockmode", canvas, "YOUR LEVELS", size, {{"UnlockNextBtn", "CONTINUE", ui::kGo}},
                                   "UnlockNextBtn", "UnlockNextBtn");
    body(*unlock.card, "UnlockTxt", "Every level you have earned is open. Pick your next mission.", 100, 160, 680);
    // On to the grid with the mode panels closed: the gangster panel would stay over it otherwise.
    unlock["UnlockNextBtn"]->onClick.addListener(c, "gansgtermodeoff");
    // Added after the call that closes the gangster panel, so the grid is opened last.
    unlock["UnlockNextBtn"]->onClick.addListener(c, "buylvlselectionoff");
    c->lvlunlockmode = unlock.root;

    ui::Modal arriving = ui::modal("loadingpanel", canvas, "LOADING", {700, 260});
    // This panel has only a line of text and no bar, so the component gets its root and nothing to
    // fill.
    body(*arriving.card, "ArrivingTxt", "Back to the streets...", 110, 80, 600, 32.0f);
    c->loadingpanel = arriving.root;

    // Hides the grid and all the dialogs at once, which leaves the MISSIONS and GANG MODE buttons
    // as the scene's opening view.
    for (SceneObject* o : {grid.sceneObject(), gang.root, power.root, unlock.root, arriving.root}) o->setActive(false);
}

}  // namespace

// Hands the engine one builder per scene; nothing is built in this call. The consent scene is
// registered first, as it has to hold build position 0, and the ad services come in only with the
// splash scene after it.
void registerFrontEndScenes(Engine& engine, std::shared_ptr<const LevelSet> levels) {
    engine.addScene(kConsentScene, buildConsentScene);
    engine.addScene(kSplashScene, [](Scene& s) {
        buildSplashScene(s);
        buildAdServices();  // the first scene after the consent gate brings the ad layer
    });
    // The lambda holds its own share of the level set, which keeps it alive for as long as the
    // scene can be built, even after the caller drops its pointer. It is followed without a check,
    // so `levels` must not be null.
    engine.addScene(kMainMenuScene, [levels](Scene& s) { buildMainMenuScene(s, *levels); });
    engine.addScene(kModePanelScene, buildModePanelScene);
    engine.addScene(kMidLoadingScene,
                    [](Scene&) { buildLoadingScene<midloading>("Every district has its own gang. Learn their ways."); });
    engine.addScene(kLevelSelectionScene, [levels](Scene& s) { buildLevelSelectionScene(s, *levels); });
    engine.addScene(kLastLoadingScene,
                    [](Scene&) { buildLoadingScene<lastloading>("Climb a wall to get out of a tight spot."); });
}

}  // namespace mb::game
