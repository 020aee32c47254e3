/*
 * Assembles the player in the scene from primitives: a root object with physics, input, control
 * and animation components, four alternative bodies beneath it, a rope gun, and a camera rig that
 * stands apart. A style table gives each body its proportions and colours, and the joints, hands
 * and volumes are placed from those numbers. The order of building matters in two places: the
 * bodies come before the controller that lists them, and the root is positioned before the camera
 * rig copies its place.
 */
#include "game/cast/PlayerModel.h"

#include "engine/core/Layers.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Render.h"
#include "game/actors/FightingModeController.h"
#include "game/actors/ShootingRaycast.h"
#include "game/cast/BodyParts.h"
#include "game/cast/PlayerAnimators.h"
#include "game/cast/PlayerPose.h"
#include "game/play/CurrentPlayer.h"
#include "game/play/GrapplingGun.h"

#include <string>

namespace mb::game {

using cast::limb;
using cast::limbVolume;
using cast::part;

namespace {

// Proportions and colours that tell the four characters apart at a glance, even from the camera's
// distance: a stocky red brawler, a tall slim runner in green, an agent in black with dark glasses
// and a purple punk with an orange crest.
struct BodyStyle {
    // Becomes part of the object's name and of the avatar's, as in "Player_Brawler" and
    // "BrawlerRig".
    const char* name;
    float height;     // metres, feet to crown
    float shoulders;  // torso width
    float limb;       // arm and leg thickness
    glm::vec4 skin, top, bottom, accent;
    enum class Headgear { Cap, Headband, Glasses, Crest } headgear;
};

// Rows go by character number, in the same order as kPlayerBodyNames. A row left out would be
// zero-filled, and its null name could not be made into a string in buildBody.
constexpr BodyStyle kStyles[kPlayerBodies] = {
    {"Brawler",
     1.72f,
     0.62f,
     0.17f,
     {0.86f, 0.66f, 0.50f, 1},
     {0.80f, 0.14f, 0.12f, 1},
     {0.16f, 0.20f, 0.34f, 1},
     {0.08f, 0.08f, 0.08f, 1},
     BodyStyle::Headgear::Cap},
    {"Runner",
     1.86f,
     0.44f,
     0.11f,
     {0.45f, 0.30f, 0.20f, 1},
     {0.16f, 0.70f, 0.32f, 1},
     {0.92f, 0.92f, 0.90f, 1},
     {0.95f, 0.85f, 0.10f, 1},
     BodyStyle::Headgear::Headband},
    {"Agent",
     1.80f,
     0.52f,
     0.13f,
     {0.95f, 0.80f, 0.70f, 1},
     {0.07f, 0.07f, 0.09f, 1},
     {0.10f, 0.10f, 0.12f, 1},
     {0.02f, 0.02f, 0.02f, 1},
     BodyStyle::Headgear::Glasses},
    {"Punk",
     1.76f,
     0.50f,
     0.13f,
     {0.90f, 0.72f, 0.62f, 1},
     {0.52f, 0.18f, 0.72f, 1},
     {0.35f, 0.35f, 0.38f, 1},
     {1.00f, 0.50f, 0.08f, 1},
     BodyStyle::Headgear::Crest},
};

constexpr glm::vec4 kGunMetal{0.18f, 0.18f, 0.20f, 1};
constexpr glm::vec4 kFlash{1.0f, 0.85f, 0.25f, 1};
constexpr glm::vec4 kLaser{1.0f, 0.10f, 0.10f, 1};

// The character's capsule: what walks, what stands on the ground, what the camera looks over.
constexpr float kCapsuleRadius = 0.3f;
// One size for all four bodies, whose heights run from 1.72 to 1.86 m, so the choice of character
// does not change what it collides with.
constexpr float kCapsuleHeight = 1.8f;
constexpr float kTriggerRadius = 0.5f;  // reaches a pickup a hand's breadth before the body does
constexpr float kMass = 70.0f;

// Offsets are measured from the centre of the head in head radii, with the face towards +z. The
// cap and headband are made slightly wider than the head, by factors of 1.02 and 1.04, so that
// they show outside the sphere.
void headgear(const BodyStyle& s, Transform& head, float headSize) {
    const float r = headSize * 0.5f;
    switch (s.headgear) {
        case BodyStyle::Headgear::Cap:
            part("Cap", head, {0, r * 0.55f, 0}, PrimitiveShape::Cylinder,
                 {headSize * 1.02f, r * 0.5f, headSize * 1.02f}, s.accent);
            part("CapPeak", head, {0, r * 0.45f, r * 0.9f}, PrimitiveShape::Box,
                 {headSize * 0.8f, 0.03f, r * 0.9f}, s.accent);
            break;
        case BodyStyle::Headgear::Headband:
            part("Headband", head, {0, r * 0.35f, 0}, PrimitiveShape::Cylinder,
                 {headSize * 1.04f, 0.05f, headSize * 1.04f}, s.accent);
            break;
        case BodyStyle::Headgear::Glasses:
            part("Glasses", head, {0, r * 0.15f, r * 0.85f}, PrimitiveShape::Box,
                 {headSize * 0.85f, 0.06f, 0.05f}, s.accent);
            break;
        case BodyStyle::Headgear::Crest:
            part("Crest", head, {0, r * 0.95f, -r * 0.1f}, PrimitiveShape::Box,
                 {0.07f, r * 0.9f, headSize * 0.95f}, s.accent);
            break;
    }
}

// Builds one body from the feet at y 0 upwards and returns it inactive. `index` is used directly
// as the row of the style table, so it must be 0 to 3.
SceneObject* buildBody(int index, Transform& model) {
    const BodyStyle& s = kStyles[index];
    SceneObject* body = SceneObject::create(std::string("Player_") + s.name, &model);
    auto* parts = body->add<CurrentPlayer>();
    // Holds the avatar, meaning its name and body, and gets no controller here. It stays disabled;
    // buildPlayerModel gives the state machine to the animator on the root instead.
    body->add<Animator>([&](Animator& a) {
            a.avatar = {std::string(s.name) + "Rig", body};
        })
        ->setEnabled(false);

    // PlayerLimbPose finds this object and the four limbs by name, so these names must not change.
    // As a child of the body it can sink for a crouch without moving the body itself.
    SceneObject* mesh = SceneObject::create("Mesh", &body->transform());
    Transform& m = mesh->transform();
    parts->PlayerMesh = mesh;

    const float h = s.height;
    const float legLength = 0.47f * h, torsoLength = 0.32f * h, headSize = 0.14f * h, armLength = 0.40f * h;
    // Heights of the joints. The limbs hang down from them, so a turn about x swings a limb from
    // its top end. For the 1.80 m Agent the hip is at 0.846 and the shoulder at 0.846 + 0.576 -
    // 0.04 = 1.382.
    const float hip = legLength, shoulder = legLength + torsoLength - 0.04f;
    part("Torso", m, {0, hip + torsoLength * 0.5f, 0}, PrimitiveShape::Box, {s.shoulders, torsoLength, 0.26f},
         s.top);
    part("Belt", m, {0, hip + 0.03f, 0}, PrimitiveShape::Box, {s.shoulders * 0.9f, 0.06f, 0.27f},
         s.bottom * 0.7f);
    SceneObject* head = part("Head", m, {0, hip + torsoLength + 0.02f + headSize * 0.5f, 0},
                             PrimitiveShape::Sphere, glm::vec3(headSize), s.skin);
    headgear(s, head->transform(), headSize);

    // Half the torso plus half the arm's thickness sets the arm flush against the torso's side:
    // 0.26 + 0.065 = 0.325 m for the Agent.
    const float armX = s.shoulders * 0.5f + s.limb * 0.5f;
    SceneObject* leftArm = limb("LeftArm", m, {-armX, shoulder, 0}, armLength, s.limb, s.top);
    SceneObject* rightArm = limb("RightArm", m, {armX, shoulder, 0}, armLength, s.limb, s.top);
    const float legX = s.shoulders * 0.22f + s.limb * 0.3f;
    limb("LeftLeg", m, {-legX, hip, 0}, legLength, s.limb * 1.15f, s.bottom);
    SceneObject* rightLeg = limb("RightLeg", m, {legX, hip, 0}, legLength, s.limb * 1.15f, s.bottom);

    // The hands are children of the arms, so the punch volumes, and the pistol in the right hand,
    // move along whenever the pose turns an arm.
    SceneObject* leftHand = part("LeftHand", leftArm->transform(), {0, -armLength, 0}, PrimitiveShape::Sphere,
                                 glm::vec3(s.limb * 1.1f), s.skin);
    SceneObject* rightHand = part("RightHand", rightArm->transform(), {0, -armLength, 0},
                                  PrimitiveShape::Sphere, glm::vec3(s.limb * 1.1f), s.skin);
    parts->LHandCollider =
        limbVolume("LHandCollider", leftHand->transform(), {0, 0, 0}, 0.15f, "PlayerPunch", "Player");
    parts->RHandCollider =
        limbVolume("RHandCollider", rightHand->transform(), {0, 0, 0}, 0.15f, "PlayerPunch", "Player");
    // There is no foot object, so the volume hangs on the leg itself, at its lower end and 5 cm
    // forward, and swings out with a kick.
    parts->LegCollider = limbVolume("LegCollider", rightLeg->transform(), {0, -legLength, 0.05f}, 0.18f,
                                    "PlayerLeg", "Player");

    // The pistol points along the hand's forward, so a raised arm aims it ahead.
    SceneObject* pistol = part("Pistol", rightHand->transform(), {0, -0.04f, 0.08f}, PrimitiveShape::Box,
                               {0.05f, 0.10f, 0.22f}, kGunMetal);
    SceneObject* flash = part("MuzzleFlash", pistol->transform(), {0, 0.02f, 0.16f}, PrimitiveShape::Sphere,
                              glm::vec3(0.14f), kFlash);
    // Starts at the pistol's front face, 0.11 m being half its 0.22 m length. The last argument
    // shifts the 12 m beam by half its own length, so it runs ahead instead of passing back
    // through the hand.
    SceneObject* laser = part("LaserLight", pistol->transform(), {0, 0.02f, 0.11f}, PrimitiveShape::Box,
                              {0.015f, 0.015f, 12.0f}, kLaser, {0, 0, 6.0f});
    // Flash and laser are switched off on their own as well, so that activating the pistol does
    // not bring them up with it.
    flash->setActive(false);
    laser->setActive(false);
    // PlayerLimbPose reads this flag: an active pistol makes it hold the right arm out to aim.
    pistol->setActive(false);
    parts->playerPiston = pistol;
    parts->muzleFlash = flash;
    parts->laserLight = laser;

    body->setActive(false);
    return body;
}

// The root is not a child of the target, so the character's turning does not carry the camera
// round; CameraRig is given the target instead. The pivot sits 1.7 m up and looks 12 degrees down,
// with the camera 4.5 m behind it.
SceneObject* buildCameraRig(SceneObject& target) {
    SceneObject* root = SceneObject::create("PlayerCam");
    root->transform().setPosition(target.transform().position());
    SceneObject* pivot = SceneObject::create("Pivot", &root->transform());
    pivot->transform().setLocalPosition({0.0f, 1.7f, 0.0f});
    pivot->transform().setLocalRotation(euler(12.0f, 0.0f, 0.0f));
    SceneObject* cam = SceneObject::create("Camera", &pivot->transform());
    cam->transform().setLocalPosition({0.0f, 0.3f, -4.5f});
    // The pistol's hit-scan looks along the camera's line of sight from level with the character:
    // what is in the middle of the screen is what a shot hits, and the character never stands in
    // the way of its own shot.
    SceneObject* aim = SceneObject::create("Aim", &pivot->transform());
    // Keep x and y equal to the camera's, here 0 and 0.3. Any difference would move the shot off
    // the middle of the screen.
    aim->transform().setLocalPosition({0.0f, 0.3f, 0.0f});
    aim->add<ShootingRaycast>();
    Camera* view = cam->add<Camera>();
    view->fieldOfView = 60.0f;
    view->isMain = true;
    root->add<CameraRig>([&](CameraRig& rig) {
        rig.target = &target;
        // The character's own volumes never push the camera in.
        rig.obstacleMask = Physics::DefaultRaycastLayers & ~(1u << Layers::index("Player"));
    });
    return root;
}

}  // namespace

SceneObject* buildPlayerBody(int index, Transform& parent) {
    return buildBody(index, parent);
}

PlayerBuild buildPlayerModel(glm::vec3 position) {
    PlayerBuild out;
    SceneObject* model = SceneObject::create("PlayerModel");
    out.model = model;
    model->tag = "Player";
    model->layer = Layers::index("Player");
    // Must come before buildCameraRig, which starts the rig at this position.
    model->transform().setPosition(position);

    model->add<RigidBody>([](RigidBody& r) {
        r.mass = kMass;
        // Keeps collisions from tipping the upright capsule over.
        r.constraints = AxisLocks::FreezeRotation;
    });
    model->add<CapsuleCollider>([](CapsuleCollider& c) {
        c.center = {0.0f, kCapsuleHeight * 0.5f, 0.0f};
        c.radius = kCapsuleRadius;
        c.height = kCapsuleHeight;
    });
    model->add<CapsuleCollider>([](CapsuleCollider& c) {
        c.isTrigger = true;
        c.center = {0.0f, kCapsuleHeight * 0.5f, 0.0f};
        c.radius = kTriggerRadius;
        // With the same centre and 0.2 m more height, the trigger reaches 0.1 m beyond the solid
        // capsule at the top and the bottom.
        c.height = kCapsuleHeight + 0.2f;
    });
    out.animator =
        model->add<Animator>([](Animator& a) { a.setRuntimeAnimatorController(playerAnimators().combat); });

    // Done before PlayerController is added, since its setup copies these pointers into
    // PlayersList, where the position is the character number.
    for (int i = 0; i < kPlayerBodies; ++i)
        out.bodies[static_cast<size_t>(i)] = buildBody(i, model->transform());

    out.character = model->add<CharacterMotor>();
    out.input = model->add<CharacterInputControl>();
    out.controller = model->add<PlayerController>([&](PlayerController& pc) {
        for (SceneObject* body : out.bodies) pc.PlayersList.push_back(body);
    });
    model->add<PlayerLimbPose>();
    out.fighting = model->add<FightingModeController>();
    model->add<AttackInput>();

    // The rope leaves from the right hand's height and aims up the wall ahead.
    SceneObject* tip = SceneObject::create("GunTip", &model->transform());
    tip->transform().setLocalPosition({0.3f, 1.2f, 0.35f});
    SceneObject* ropeGun = SceneObject::create("RopeGun", &model->transform());
    ropeGun->transform().setLocalPosition({0.0f, 1.4f, 0.0f});
    // A negative turn about x raises the forward axis, here by 35 degrees; the camera pivot's
    // positive 12 lowers it.
    ropeGun->transform().setLocalRotation(euler(-35.0f, 0.0f, 0.0f));
    ropeGun->add<LineRenderer>([](LineRenderer& l) {
        l.width = 0.05f;
        l.colour = {0.20f, 0.16f, 0.12f, 1};
    });
    out.rope = ropeGun->add<GrapplingGun>([&](GrapplingGun& g) {
        g.gunTip = tip;
        g.player = model;
    });

    out.camera = buildCameraRig(*model);
    out.rig = out.camera->component<CameraRig>();
    return out;
}

}  // namespace mb::game
