/*
 * Assembles the player's fists, pistol and driving button sets with the objects they depend on,
 * then stores most of the results in the level controller's fields. Small helpers place a button
 * and connect its press and release to a method given by name. On-foot buttons call the level
 * controller, except ATTACK, which goes to the character's melee component; steering and pedals
 * call the vehicle-input bridge. Keys are bound to those same buttons. Order matters: the bridge
 * must exist before the pedals, the buttons before their keys, and the controller's PlayerModel
 * before the call.
 */
#include "game/play/PlayerModes.h"

#include "engine/render/Render.h"
#include "game/actors/VehicleInputControls.h"
#include "game/common/UiKit.h"
#include "game/play/ActionKeys.h"
#include "game/actors/FightingModeController.h"
#include "game/play/VehicleCamera.h"
#include "game/play/WinCutScene.h"

namespace mb::game {

namespace {

using ui::Place;

constexpr glm::vec4 kAttack{0.80f, 0.22f, 0.18f, 0.85f};
constexpr glm::vec4 kAction{0.22f, 0.30f, 0.45f, 0.80f};
constexpr glm::vec4 kPedal{0.20f, 0.55f, 0.28f, 0.85f};

// A round-ish square button centred at `centre` from the bottom-right (or, with `left`, bottom-left)
// corner of the 1280 x 720 canvas.
Button* pad(const std::string& name, Transform& parent, const std::string& caption, glm::vec2 centre,
            float size, glm::vec4 colour, float fontSize = 24.0f, bool left = false) {
    // The anchor is a bottom corner and y grows downwards, so a negative y moves the button up.
    // FIRE at {-120, -130} is centred at (1160, 590) on the canvas and, being 150 wide, spans x
    // 1085 to 1235.
    const glm::vec2 anchor = left ? glm::vec2(0, 1) : glm::vec2(1, 1);
    return ui::button(name, parent, caption, {anchor, centre, {size, size}, {0.5f, 0.5f}}, colour, fontSize);
}

// A wide button at the bottom centre, `up` above the bottom edge.
Button* wide(const std::string& name, Transform& parent, const std::string& caption, float up, glm::vec4 colour) {
    // The pivot is the button's bottom edge, so `up` is the gap beneath it: at 40 the button
    // covers 40 to 116 above the screen edge, and OPEN DOOR at 130 clears it by 14.
    return ui::button(name, parent, caption, {{0.5f, 1}, {0, -up}, {220, 76}, {0.5f, 1}}, colour, 28.0f);
}

// Handlers are given as strings, so the compiler does not notice when one is renamed; the name
// here has to follow. Without `up`, only the press is connected.
void press(Button* b, Component* target, const char* down, const char* up = nullptr) {
    b->onPointerDown.addListener(target, down);
    if (up) b->onPointerUp.addListener(target, up);
}

// One method serves both ends of the press: GAS sends 1 to AccelInput when pressed and 0 when let
// go, so the input does not stay on after the finger lifts.
void hold(Button* b, Component* target, const char* method, float value) {
    b->onPointerDown.addListener(target, method, value);
    b->onPointerUp.addListener(target, method, 0.0f);
}

// The root is stretched over its parent so that the pads' corner anchors refer to the parent's
// corners.
SceneObject* set(const std::string& name, Transform& canvas, bool shown) {
    SceneObject* root = ui::stretched(name, canvas);
    root->setActive(shown);
    return root;
}

}  // namespace

// Both touch parts may be null: without a root the on-foot sets hang on the canvas itself, and
// without a jump button the level's jump flag is not wired here. The cut-scene root and the keys
// object are handed back only in the returned parts; no controller field is set for them.
PlayerModesParts buildPlayerModes(GamePlayController& c, Transform& canvas, const TouchControlsParts& touch) {
    PlayerModesParts out;

    // The driving camera, switched on while the player drives.
    SceneObject* vehicleCam = SceneObject::create("VehicleCam");
    vehicleCam->add<Camera>([](Camera& cam) {
        cam.fieldOfView = 65.0f;
        cam.isMain = true;
    });
    vehicleCam->add<VehicleCamera>();
    // This camera and the win view both set isMain, so both objects are switched off here and wait
    // for something else to activate them.
    vehicleCam->setActive(false);
    out.vehicleCam = vehicleCam;

    SceneObject* bridgeObject = SceneObject::create("VehicleInputManager");
    auto* bridge = bridgeObject->add<VehicleInputControls>();
    out.vehicleInput = bridgeObject;

    // The level's cut-scenes; the first is the win's.
    SceneObject* cutScenes = SceneObject::create("CutScene");
    cutScenes->tag = "CutScene";
    SceneObject* win = SceneObject::create("WinCutScene", &cutScenes->transform());
    Camera* winView = win->add<Camera>([](Camera& cam) {
        cam.fieldOfView = 55.0f;
        cam.isMain = true;
    });
    // The cut-scene is given the camera on its own object, which is why that camera is added
    // first.
    win->add<WinCutScene>([&](WinCutScene& w) { w.view = winView; });
    win->setActive(false);
    out.cutScenes = cutScenes;

    // The two on-foot sets hang under the touch package's controls (cF2Controls), so getting into a
    // car hides them with the stick and leaves their own switches as they were.
    Transform& onFoot = touch.root ? touch.root->transform() : canvas;

    // ---- On foot with fists (the default): beside the touch package's jump and crouch.
    SceneObject* fists = set("PlayerControls", onFoot, true);
    Transform& f = fists->transform();
    Button* attack = pad("AttackBtn", f, "ATTACK", {-120, -130}, 150, kAttack, 28.0f);
    // The character's melee combo takes the press, as it takes F and a click off the buttons.
    if (c.PlayerModel)
        if (auto* melee = c.PlayerModel->component<FightingModeController>())
            attack->onPointerDown.addListener(melee, "OnClick");
    Button* sprint = pad("SprintBtn", f, "SPRINT", {-290, -110}, 104, kAction);
    press(sprint, &c, "FastRunPointerDown", "FastRunPointerUp");
    // ROPE and GUN are single actions and listen for a click, while SPRINT above lasts as long as
    // the finger and needs both press and release.
    Button* rope = pad("RopeBtn", f, "ROPE", {-420, -110}, 96, kAction);
    rope->onClick.addListener(&c, "RopeButton");
    Button* draw = pad("DrawPistolBtn", f, "GUN", {-390, -300}, 104, kAction);
    draw->onClick.addListener(&c, "ShootingModeActive");

    // ---- On foot with the pistol.
    SceneObject* pistol = set("shootingControls", onFoot, false);
    Transform& p = pistol->transform();
    Button* fire = pad("FireBtn", p, "FIRE", {-120, -130}, 150, kAttack, 30.0f);
    press(fire, &c, "OnShootDown", "OnShootUp");
    Button* reload = pad("ReloadBtn", p, "RELOAD", {-290, -110}, 104, kAction);
    press(reload, &c, "ReloadDown", "ReloadUp");
    Button* laser = pad("LaserBtn", p, "LASER", {-420, -110}, 96, kAction);
    press(laser, &c, "LaserFirePointerDown", "LaserFirePointerUp");
    Button* holster = pad("HolsterBtn", p, "FISTS", {-390, -300}, 104, kAction);
    holster->onClick.addListener(&c, "ShootingModeDeActive");
    Image* ammo = ui::image("AmmoBack", p, ui::kHudBack, {{1, 0}, {-24, 100}, {260, 44}, {1, 0}});
    // The strip only displays numbers, so it must not catch touches.
    ammo->raycastTarget = false;
    Transform& a = *ammo->transform();
    ui::label("AmmoCaption", a, "AMMO", {{0, 0.5f}, {14, 0}, {84, 44}, {0, 0.5f}}, 20.0f, TextAlign::MiddleLeft,
              ui::kAccent)
        ->bold = true;
    // Inside the strip the loaded count covers x 96 to 156 and is right-aligned, the slash 156 to
    // 180, and the total starts at 180 left-aligned, so both numbers stay against the slash
    // however many digits they have.
    c.remainingBulletTxt = ui::label("remainingBulletTxt", a, "0", {{0, 0.5f}, {96, 0}, {60, 44}, {0, 0.5f}},
                                     30.0f, TextAlign::MiddleRight);
    ui::label("remainingBulletTxtSlash", a, "/", {{0, 0.5f}, {156, 0}, {24, 44}, {0, 0.5f}}, 30.0f);
    c.totalBulletsTxt = ui::label("totalBulletsTxt", a, "0", {{0, 0.5f}, {180, 0}, {64, 44}, {0, 0.5f}}, 30.0f,
                                  TextAlign::MiddleLeft);

    // ---- Driving: steering under the left thumb, pedals and horn under the right.
    SceneObject* driving = set("VehicleControls", canvas, false);
    Transform& d = driving->transform();
    // Measured from the left corner, the two steering pads cover x 40 to 180 and 200 to 340,
    // leaving a gap of 20 between them.
    Button* steerLeft = pad("SteerLeftBtn", d, "<", {110, -120}, 140, kAction, 48.0f, true);
    hold(steerLeft, bridge, "SteerInput", -1.0f);
    Button* steerRight = pad("SteerRightBtn", d, ">", {270, -120}, 140, kAction, 48.0f, true);
    hold(steerRight, bridge, "SteerInput", 1.0f);
    Button* gas = pad("GasBtn", d, "GAS", {-120, -130}, 150, kPedal, 30.0f);
    hold(gas, bridge, "AccelInput", 1.0f);
    Button* brake = pad("BrakeBtn", d, "BRAKE", {-290, -110}, 110, kAttack);
    // BRAKE drives the same input as GAS with the opposite sign; only the hand brake uses
    // BrakeInput.
    hold(brake, bridge, "AccelInput", -1.0f);
    Button* handBrake = pad("HandBrakeBtn", d, "H-BRAKE", {-290, -250}, 96, kAction, 18.0f);
    hold(handBrake, bridge, "BrakeInput", 1.0f);
    Button* horn = pad("HornBtn", d, "HORN", {-120, -300}, 104, kAction);
    horn->onPointerDown.addListener(&c, "CarHornPointerDown");

    // ---- Shown by what the character touches, and while driving.
    Button* getIn = wide("GetinBtn", canvas, "GET IN", 40, ui::kGo);
    getIn->onClick.addListener(&c, "EnterVehicle");
    Button* getOut = wide("GetOutBtn", canvas, "GET OUT", 40, ui::kStop);
    getOut->onClick.addListener(&c, "ExitVehicle");
    Button* door = wide("doorOpenButton", canvas, "OPEN DOOR", 130, ui::kNeutral);
    door->onClick.addListener(&c, "DoorOpenPress");
    for (Button* b : {getIn, getOut, door}) b->sceneObject()->setActive(false);

    // The touch package's jump also raises the level's jump flag.
    if (touch.jump)
        if (auto* jump = touch.jump->component<Button>()) jump->onPointerDown.addListener(&c, "JumpButton");

    SceneObject* keysObject = SceneObject::create("ActionKeys");
    auto* keys = keysObject->add<ActionKeys>();
    // E and Q each serve two opposite buttons. For Q, GUN sits in the fists' set and FISTS in the
    // pistol's, and those two sets start with opposite active states.
    keys->bindKey(Key::E, getIn);
    keys->bindKey(Key::E, getOut);
    keys->bindKey(Key::Q, draw);
    keys->bindKey(Key::Q, holster);
    keys->bindKey(Key::Mouse0, fire);
    keys->bindKey(Key::LeftControl, fire);
    keys->bindKey(Key::R, reload);
    keys->bindKey(Key::LeftShift, sprint);
    keys->bindKey(Key::G, rope);
    keys->bindKey(Key::H, horn);
    keys->bindKey(Key::T, door);
    // The number is the axis direction that works the button: Vertical at -1 works BRAKE, which in
    // turn sends -1 to AccelInput.
    keys->bindAxis("Vertical", 1.0f, gas);
    keys->bindAxis("Vertical", -1.0f, brake);
    keys->bindAxis("Horizontal", -1.0f, steerLeft);
    keys->bindAxis("Horizontal", 1.0f, steerRight);
    keys->bindButton("Jump", handBrake);
    out.keys = keysObject;

    c.VehicleCam = vehicleCam;
    c.VehicleInputManager = bridgeObject;
    c.cF2Controls = touch.root;
    c.PlayerControls = fists;
    c.shootingControls = pistol;
    c.VehicleControls = driving;
    c.GetinBtn = getIn->sceneObject();
    c.GetOutBtn = getOut->sceneObject();
    c.doorOpenButton = door->sceneObject();
    return out;
}

}  // namespace mb::game
