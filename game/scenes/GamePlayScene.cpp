// The "GamePlay" scene: the world the level plays in, the level content of all eleven levels (each
// group inactive until its level is played), the HUD, the panels and the level controller with every
// inspector value set.
#include "engine/render/Render.h"
#include "game/play/ApplyPlaySettings.h"
#include "game/play/GamePlayController.h"
#include "game/play/TaskProgress.h"
#include "game/world/City.h"
#include "game/scenes/GameScenes.h"
#include "game/world/Pickups.h"
#include "game/cast/Civilians.h"
#include "game/cast/PlayerAnimators.h"
#include "game/cast/PlayerModel.h"
#include "game/play/PlayerModes.h"
#include "game/common/SceneHelpers.h"
#include "game/common/UiKit.h"
#include "platform/minimap/Minimap.h"
#include "platform/touch/TouchControls.h"

#include <fmt/format.h>

namespace mb::game {

namespace {

using ui::Place;

// The fog takes the horizon colour, so geometry far from the camera fades into the edge of the sky
// instead of standing out against it. Each call makes a fresh material, so changing the day sky
// leaves the night one as it is.
std::shared_ptr<Material> skyMaterial(const char* name, glm::vec3 top, glm::vec3 horizon, float fogEnd) {
    auto m = std::make_shared<Material>();
    m->name = name;
    m->sky.top = top;
    m->sky.horizon = horizon;
    m->fog.colour = horizon;
    m->fog.end = fogEnd;
    return m;
}

// Sets the daytime look the scene starts with. The night sky is a separate material that
// buildGamePlayScene hands to the controller, with its fog ending at 160 instead of 300.
void buildWorld(Scene& scene) {
    scene.skybox = skyMaterial("DaySky", {0.35f, 0.55f, 0.85f}, {0.75f, 0.85f, 0.95f}, 300.0f);
    SceneObject* sun = SceneObject::create("Sun");
    sun->transform().setRotation(lookRotation({-0.4f, -1.0f, 0.3f}));
    sun->add<Light>();
}

// Turns each level definition into scene objects and, in the same pass, fills the controller's
// per-level lists. A level's number is its position in the level set, counted from 0, so
// reordering the set renumbers the levels.
void buildLevels(GamePlayController& c, const LevelSet& levels) {
    Transform& groups = SceneObject::create("Levels")->transform();
    Transform& starts = SceneObject::create("PlayerStarts")->transform();
    Transform& tasks = SceneObject::create("EasyTasks")->transform();
    // The normal-mode enemy set: one group per level under it, live only in the level played.
    SceneObject* enemies = SceneObject::create("AllEnemies");
    // The controller gets the common parent of the squads, so it can address the whole enemy set
    // through one object without knowing the single squads.
    c.allEnemies = enemies;
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const LevelDef& d = levels.levels[i];
        SceneObject* group = SceneObject::create(fmt::format("Level_{}", i), &groups);
        group->setActive(false);
        ContentKinds::place(group->transform(), d.content);
        SceneObject* start = SceneObject::create(fmt::format("PlayerStart_{}", i), &starts);
        start->transform().setPosition(d.playerStart);
        SceneObject* task = SceneObject::create(fmt::format("EasyTask_{}", i), &tasks);
        task->setActive(false);
        ContentKinds::place(task->transform(), d.easyTask);
        SceneObject* squad = SceneObject::create(fmt::format("Enemies_{}", i), &enemies->transform());
        // Unlike the level group and the easy task, a squad is not switched off here and goes into
        // no list. The number stored on this component is what ties it to its level, so it must
        // equal the index used for the lists below.
        squad->add<ShownInLevel>()->level = static_cast<int>(i);
        ContentKinds::place(squad->transform(), d.enemies);

        // These seven lists grow in step: entry i of each one belongs to level i. Skipping a push
        // for one level, even when it has no content of that kind, would shift the later levels'
        // entries in that list against the others.
        c.LevelsList.push_back(group);
        c.PlayersPosition.push_back(start);
        c.easyModeTask.push_back(task);
        c.timerList.push_back(d.timer);
        c.NoOfEnemies.push_back(d.killTarget);
        c.objectivesLIst.push_back(d.objective);
        c.easyModeObj.push_back(d.easyObjective);
    }
}

// A dark strip with a caption and, from x = 100 on, whatever the caller puts in it.
Transform& strip(const std::string& name, Transform& hud, const std::string& caption, const Place& at) {
    // The strip is decoration, so it lets touches through. The caption box runs from x = 14 to x =
    // 98 and takes its height from the strip, which keeps the caption centred vertically at any
    // strip height.
    Image* back = ui::image(name, hud, ui::kHudBack, at);
    back->raycastTarget = false;
    Transform& t = *back->transform();
    ui::label(name + "Caption", t, caption, {{0, 0.5f}, {14, 0}, {84, at.size.y}, {0, 0.5f}}, 20.0f,
              TextAlign::MiddleLeft, ui::kAccent)
        ->bold = true;
    return t;
}

// Two numbers as "a / b" inside a strip.
void pair(Transform& strip, const std::string& first, const std::string& second, Ref<Text>& a, Ref<Text>& b,
          float height) {
    // The first number is right-aligned up to x = 156, the slash fills 156 to 180, and the second
    // number starts at 180 and is left-aligned. Both numbers therefore grow away from the slash,
    // which stays put when 9 becomes 10. The pair ends at 244, inside the strips of 260 used here.
    // The two references are overwritten with the new labels.
    a = ui::label(first, strip, "0", {{0, 0.5f}, {96, 0}, {60, height}, {0, 0.5f}}, 30.0f,
                  TextAlign::MiddleRight);
    ui::label(first + "Slash", strip, "/", {{0, 0.5f}, {156, 0}, {24, height}, {0, 0.5f}}, 30.0f);
    b = ui::label(second, strip, "0", {{0, 0.5f}, {180, 0}, {64, height}, {0, 0.5f}}, 30.0f,
                  TextAlign::MiddleLeft);
}

// Laid out for a landscape phone: the countdown at the top centre, the player's state down the top
// left, pause and ammunition at the top right, the bottom left free for the thumbs' controls.
Transform& buildHud(GamePlayController& c, Transform& canvas) {
    // The HUD root covers the whole canvas, so children can anchor to any screen corner. It is
    // returned so that the map frame can be hung under the same root.
    Transform& hud = ui::stretched("HUD", canvas)->transform();

    Image* healthBack = ui::image("HealthBack", hud, ui::kHudBack, {{0, 0}, {24, 20}, {320, 34}, {0, 0}});
    healthBack->raycastTarget = false;
    // The bar is 312 by 26 inside a back of 320 by 34, which leaves a border of 4 on each side.
    // The Filled type makes the fill amount cut the bar short rather than squeeze it.
    Image* health = ui::image("healthImg", *healthBack->transform(), {0.30f, 0.85f, 0.35f, 1},
                              {{0, 0.5f}, {4, 0}, {312, 26}, {0, 0.5f}});
    health->type = Image::Type::Filled;
    health->setFillAmount(1.0f);  // a level starts at full health
    health->raycastTarget = false;
    ui::label("HealthCaption", *healthBack->transform(), "HEALTH", {{0, 0.5f}, {14, 0}, {200, 26}, {0, 0.5f}},
              18.0f, TextAlign::MiddleLeft)
        ->bold = true;
    c.healthImg = health;

    Transform& kills = strip("KillsBack", hud, "KILLS", {{0, 0}, {24, 64}, {260, 44}, {0, 0}});
    pair(kills, "killEnimiesTxt", "totalEnimiesTxt", c.killEnimiesTxt, c.totalEnimiesTxt, 44);
    Transform& coins = strip("CoinsBack", hud, "COINS", {{0, 0}, {24, 116}, {260, 44}, {0, 0}});
    c.collectCoinsTxt = ui::label("collectCoinsTxt", coins, "0", {{0, 0.5f}, {96, 0}, {150, 44}, {0, 0.5f}},
                                  30.0f, TextAlign::MiddleLeft);

    Button* task =
        ui::button("TaskBtn", hud, "TASK", {{0, 0}, {24, 172}, {140, 48}, {0, 0}}, ui::kNeutral, 24.0f);
    // The handler is given by name, so this string has to follow when the controller's method is
    // renamed. The same holds for the other listeners in the scene.
    task->onClick.addListener(&c, "TaskPanel_On");
    c.TaskBtn = task->sceneObject();

    Image* clock = ui::image("TimerBack", hud, ui::kHudBack, {{0.5f, 0}, {0, 16}, {244, 64}, {0.5f, 0}});
    clock->raycastTarget = false;
    // The four boxes sit side by side across the 244 wide back: minutes 8 to 80, "min" 84 to 124,
    // seconds 124 to 188, "sec" 192 to 236. Widening one means moving those to its right.
    Transform& t = *clock->transform();
    // The scene's text until the countdown first writes them.
    c.minutesTxt = ui::label("minutesTxt", t, "--", {{0, 0.5f}, {8, 0}, {72, 56}, {0, 0.5f}}, 42.0f,
                             TextAlign::MiddleRight);
    ui::label("MinutesCaption", t, "min", {{0, 0.5f}, {84, 4}, {40, 56}, {0, 0.5f}}, 20.0f,
              TextAlign::MiddleLeft, ui::kAccent);
    c.secondTxt = ui::label("secondTxt", t, "--", {{0, 0.5f}, {124, 0}, {64, 56}, {0, 0.5f}}, 42.0f,
                            TextAlign::MiddleRight);
    ui::label("SecondsCaption", t, "sec", {{0, 0.5f}, {192, 4}, {44, 56}, {0, 0.5f}}, 20.0f,
              TextAlign::MiddleLeft, ui::kAccent);
    c.minutesTxt->bold = c.secondTxt->bold = true;

    Button* pause =
        ui::button("PauseBtn", hud, "II", {{1, 0}, {-24, 16}, {72, 72}, {1, 0}}, ui::kNeutral, 36.0f);
    pause->onClick.addListener(&c, "uiController", 1);
    hud.sceneObject()->add<UiPanel>()->backButton = pause;  // Escape and Start pause the game
    // The ammunition strip belongs to the pistol's control set (buildPlayerModes).
    return hud;
}

// The map's corner under the ammunition strip, with its zoom buttons at its left, clear of the jump
// and crouch buttons below.
void buildMapFrame(SceneObject& map, Transform& hud) {
    // A map object without this component gets neither frame nor zoom buttons, and the rest of the
    // HUD is unaffected.
    auto* view = map.component<minimap::MinimapView>();
    if (!view) return;
    // Fully transparent: the image serves to reserve a rectangle on the HUD, which the view
    // receives below. It ignores touches, so it does not block what lies under it.
    Image* frame = ui::image("MinimapFrame", hud, {0, 0, 0, 0}, {{1, 0}, {-24, 156}, {200, 200}, {1, 0}});
    frame->raycastTarget = false;
    view->frame = frame->component<UiRect>();
    // Offsets count from the right edge of the screen. The frame reaches 24 + 200 = 224 inwards
    // and the buttons start at 232, a gap of 8. The second button sits at 212, which is 8 below
    // the end of the first at 156 + 48 = 204.
    ui::button("MapZoomInBtn", hud, "+", {{1, 0}, {-232, 156}, {48, 48}, {1, 0}}, ui::kNeutral, 30.0f)
        ->onClick.addListener(view, "ZoomIn");
    ui::button("MapZoomOutBtn", hud, "-", {{1, 0}, {-232, 212}, {48, 48}, {1, 0}}, ui::kNeutral, 30.0f)
        ->onClick.addListener(view, "ZoomOut");
}

// A button along the bottom of a card that reports a number to the controller's uiController. The
// numbers used in this scene are 0 play, 1 pause (from the HUD), 2 resume, 3 next level, 4 restart
// and 5 home, and they must agree with what uiController expects.
Button* choiceButton(GamePlayController& c, const std::string& name, Transform& card,
                     const std::string& caption, float x, int choice, glm::vec4 colour) {
    // Here x is the offset of the button's centre from the middle of the card. At a width of 190,
    // three buttons at -210, 0 and 210 are 20 apart and reach 305 to each side, inside the half
    // width of 340. Two buttons at -110 and 110 are 30 apart.
    Button* b = ui::button(name, card, caption, {{0.5f, 1}, {x, -36}, {190, 76}, {0.5f, 1}}, colour, 30.0f);
    b->onClick.addListener(&c, "uiController", choice);
    return b;
}

// The y value is the distance from the top of the card to the top of the text box. The default
// width of 600 leaves 40 on each side of a 680 card; the narrower task card passes 560 for the
// same margin.
Text* body(const std::string& name, Transform& card, const std::string& text, float y, float height,
           glm::vec4 colour = ui::kWhite, float width = 600) {
    return ui::label(name, card, text, {{0.5f, 0}, {0, y}, {width, height}, {0.5f, 0}}, 30.0f,
                     TextAlign::MiddleCenter, colour);
}

// Creation order matters, since later objects draw over earlier ones. The blood overlay comes
// first so that the panels stay readable above it. The panels are switched off together at the
// end, once everything that refers to them is wired.
void buildPanels(GamePlayController& c, SceneObject& controllerObject, Transform& canvas) {
    Image* blood = ui::stretched("bloodImg", canvas)->add<Image>();
    blood->color = {0.85f, 0.0f, 0.0f, 0.35f};
    blood->raycastTarget = false;  // a hit never swallows a button press
    c.bloodImg = blood->sceneObject();

    const glm::vec2 card{680, 440};

    ui::Modal task = ui::modal("TaskPanel", canvas, "TASK", {640, 580});
    Text* taskText = body("TaskTxt", *task.card, "", 92, 110, ui::kWhite, 560);
    // The mirror's source is the objective label, which does not exist yet. It is set further
    // down, as soon as the objective panel has been built.
    auto* mirror = taskText->sceneObject()->add<TextMirror>();
    // How the level stands, kept fresh by TaskProgress while the panel is up.
    auto* progress = controllerObject.add<TaskProgress>();
    progress->panel = task.root;
    // Each row pairs a caption with the address of the TaskProgress field that is to hold its
    // label. The loop creates the label and writes it through that address, so a new row needs one
    // more entry here and room on the card.
    const std::pair<const char*, Ref<Text>*> rows[] = {{"KILLS", &progress->killsTxt},
                                                       {"COINS", &progress->coinsTxt},
                                                       {"DIAMONDS", &progress->diamondsTxt},
                                                       {"TIME LEFT", &progress->timeTxt}};
    // The rows start at 214, 254, 294 and 334, and the last one ends at 370. That leaves 10 before
    // the cars strip at 380, so a fifth row would need the strip and perhaps the card to change.
    float y = 214;
    for (const auto& [caption, label] : rows) {
        const std::string name = std::string(caption) + "Progress";
        ui::label(name + "Caption", *task.card, caption, {{0.5f, 0}, {-150, y}, {220, 36}, {0.5f, 0}}, 24.0f,
                  TextAlign::MiddleLeft, ui::kAccent)
            ->bold = true;
        *label = ui::label(name + "Txt", *task.card, "", {{0.5f, 0}, {110, y}, {220, 36}, {0.5f, 0}}, 28.0f,
                           TextAlign::MiddleLeft);
        y += 40;
    }
    Transform& cars = strip("CarsBack", *task.card, "CARS", {{0.5f, 0}, {0, 380}, {260, 44}, {0.5f, 0}});
    pair(cars, "pickCarsTxt", "totalCarsTxt", c.pickCarsTxt, c.totalCarsTxt, 44);
    // The level controller's diamond and coin-goal labels: the progress rows above say more, so these
    // stay out of sight (the level flow still writes them).
    SceneObject* kept = ui::node("KeptCounters", *task.card, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    kept->setActive(false);
    Transform& diamonds = strip("DiamondsBack", kept->transform(), "GEMS", {{0, 0}, {0, 0}, {260, 44}, {0, 0}});
    pair(diamonds, "CollectDiamondsTxt", "totalDiamondsTxt", c.CollectDiamondsTxt, c.totalDiamondsTxt, 44);
    c.totalCoinsTxt = ui::label("totalCoinsTxt", kept->transform(), "0", {{0, 0}, {0, 0}, {96, 44}, {0, 0}});
    Button* closeTask = ui::button("TaskCloseBtn", *task.card, "CLOSE", {{0.5f, 1}, {0, -24}, {190, 64}, {0.5f, 1}},
                                   ui::kNeutral, 28.0f);
    closeTask->onClick.addListener(&c, "TaskPanel_Off");
    // One button serves both as the main choice and as the answer to the back key. The pause panel
    // does the same with its resume button, while the objective, win and failed panels are given
    // just a main button here.
    task.panel->mainButton = task.panel->backButton = closeTask;
    c.TaskPanel = task.root;

    ui::Modal objective = ui::modal("ObjectivePanel", canvas, "MISSION", card);
    c.ObjectiveTxt = body("ObjectiveTxt", *objective.card, "", 100, 200);
    // From here the task panel has a source for its text, so the controller needs to write the
    // objective in one place.
    mirror->source = c.ObjectiveTxt;
    objective.panel->mainButton = choiceButton(c, "ObjectiveCloseBtn", *objective.card, "PLAY", 0, 0, ui::kGo);
    c.ObjectivePanel = objective.root;

    ui::Modal pause = ui::modal("PausePanel", canvas, "PAUSED", card);
    body("PauseTxt", *pause.card, "The city holds its breath.", 120, 120);
    choiceButton(c, "PauseHomeBtn", *pause.card, "HOME", -210, 5, ui::kNeutral);
    choiceButton(c, "PauseRestartBtn", *pause.card, "RESTART", 0, 4, ui::kNeutral);
    Button* resume = choiceButton(c, "ResumeBtn", *pause.card, "RESUME", 210, 2, ui::kGo);
    // The back key resumes from this panel, while on the HUD it presses the pause button, so the
    // same key goes in and out of the pause.
    pause.panel->mainButton = pause.panel->backButton = resume;
    c.PausePanel = pause.root;

    ui::Modal win = ui::modal("WinPanel", canvas, "LEVEL COMPLETE", card, {0.45f, 0.95f, 0.5f, 1});
    body("WinTxt", *win.card, "Street cleared!", 100, 60);
    // The amounts are fixed text and are not read from any value, so this line has to be edited by
    // hand if the reward changes.
    body("RewardTxt", *win.card, "+1000 CASH      +11335 COINS", 170, 80, ui::kAccent);
    choiceButton(c, "WinHomeBtn", *win.card, "HOME", -210, 5, ui::kNeutral);
    choiceButton(c, "WinRestartBtn", *win.card, "REPLAY", 0, 4, ui::kNeutral);
    win.panel->mainButton = choiceButton(c, "NextBtn", *win.card, "NEXT", 210, 3, ui::kGo);
    c.WinPanel = win.root;

    ui::Modal failed = ui::modal("FailedPanel", canvas, "LEVEL FAILED", card, {1.0f, 0.45f, 0.4f, 1});
    // This sentence is the starting text. The controller holds the label, so it can put the actual
    // reason in its place.
    c.failReasonTxt = body("FailTxt", *failed.card, "The gang got the better of you this time.", 110, 140);
    choiceButton(c, "FailHomeBtn", *failed.card, "HOME", -110, 5, ui::kNeutral);
    failed.panel->mainButton = choiceButton(c, "FailRestartBtn", *failed.card, "RETRY", 110, 4, ui::kGo);
    c.FailedPanel = failed.root;

    // Over every other panel: the pause panel's quit asks first.
    ui::quitButton(*pause.card, {{0.5f, 0}, {0, 250}, {220, 56}, {0.5f, 0}}, canvas);

    // The controller opens each panel when its moment comes.
    for (SceneObject* panel :
         {blood->sceneObject(), task.root, objective.root, pause.root, win.root, failed.root})
        panel->setActive(false);
}

}  // namespace

// The steps depend on each other. The controller exists before the parts that fill its fields, the
// player before the minimap that is given its model, the levels before the city, the city before
// the civilians and the map that take its information, and the touch controls before the player
// modes and the settings.
void buildGamePlayScene(Scene& scene, const LevelSet& levels, const CityLayout& city,
                        const CityBuildOptions& options) {
    buildWorld(scene);
    buildSoundController();

    SceneObject* controllerObject = SceneObject::create("GamePlayController");
    auto* c = controllerObject->add<GamePlayController>();
    // This material is handed to the controller and not applied here, so the scene opens under the
    // day sky.
    c->skymaterial = skyMaterial("NightSky", {0.02f, 0.03f, 0.08f}, {0.08f, 0.10f, 0.18f}, 160.0f);
    const PlayerBuild player = buildPlayerModel();
    c->PlayerModel = player.model;
    c->PlayerCam = player.camera;
    c->CombatAnimator = playerAnimators().combat;
    c->ShootingAnimator = playerAnimators().shooting;
    buildLevels(*c, levels);
    // Last of the world: the city collects the navigation sources placed so far when it is built.
    CityInfo cityInfo = buildCity(scene, city, options);
    buildCivilians(cityInfo, city);
    // The player model is dereferenced here, so it has to be set on the controller by this point.
    SceneObject* map = buildMinimap(scene, *c->PlayerModel, cityInfo);
    c->playerMap = map;

    Transform& canvas = ui::canvas("Canvas")->transform();
    // The HUD is built first, as the argument, and the map frame is then added to it as a later
    // child.
    buildMapFrame(*map, buildHud(*c, canvas));
    // Before the panels, which draw over the controls and block them.
    const TouchControlsParts controls = buildTouchControls(canvas);
    buildPlayerModes(*c, canvas, controls);
    // The lambda fills in the fields of the new component. It captures locals of this function by
    // reference, so it has to run inside the add call and must not be kept for later.
    SceneObject::create("PlaySettings")->add<ApplyPlaySettings>([&](ApplyPlaySettings& a) {
        a.rig = player.rig;
        a.controls = controls.root;
    });
    buildPanels(*c, *controllerObject, canvas);
}

}  // namespace mb::game
