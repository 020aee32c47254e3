#pragma once
// A small gameplay world for the player character's suites: ground with a collider, a level
// controller holding the health bar and the coin label, and the real player character with its
// camera rig, built as the gameplay scene builds them.

#include "engine/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/ui/UI.h"
#include "game/play/GamePlayController.h"
#include "game/support/GameTestSupport.h"
#include "game/play/SoundController.h"
#include "game/scenes/GameScenes.h"
#include "game/cast/PlayerModel.h"

#include <functional>
#include <string>

namespace mbtest {

class PlayerWorld : public GameFixture {
  protected:
    // Builds the world, runs `extra` inside the scene build (for the test's own objects) and runs the
    // first frame (every Start).
    void build(const std::function<void()>& extra = {}, bool withCamera = true) {
        engine.addScene("PlayerWorld", [this, extra, withCamera](mb::Scene&) {
            mb::game::buildSoundController();
            box("Ground", {0.0f, -0.5f, 0.0f}, {400.0f, 1.0f, 400.0f});
            mb::SceneObject* level = mb::SceneObject::create("GamePlayController");
            gpc = level->add<mb::game::GamePlayController>();
            // One level's tables, so the controller's scene start finds its entries.
            gpc->LevelsList = {mb::SceneObject::create("Level_0")};
            gpc->PlayersPosition = {mb::SceneObject::create("PlayerStart_0")};
            gpc->easyModeTask = {mb::SceneObject::create("EasyTask_0")};
            gpc->timerList = {180.0f};
            gpc->NoOfEnemies = {5};
            gpc->objectivesLIst = gpc->easyModeObj = {"Walk the streets."};
            mb::SceneObject* canvas = mb::SceneObject::create("Canvas");
            canvas->add<mb::Canvas>();
            mb::SceneObject* bar = mb::SceneObject::create("healthImg", &canvas->transform());
            bar->add<mb::UiRect>();
            gpc->healthImg = bar->add<mb::Image>();
            gpc->healthImg->type = mb::Image::Type::Filled;
            mb::SceneObject* coins = mb::SceneObject::create("collectCoinsTxt", &canvas->transform());
            coins->add<mb::UiRect>();
            gpc->collectCoinsTxt = coins->add<mb::Text>();
            gpc->collectCoinsTxt->text.assign(1, '-');  // not from a literal: GCC 12 warns falsely about the copy (stringop-overflow)
            player = mb::game::buildPlayerModel({0.0f, 0.0f, 0.0f});
            gpc->PlayerModel = player.model;
            if (!withCamera) mb::Object::destroy(player.camera);
            if (extra) extra();
        });
        ASSERT_TRUE(engine.loadSceneNow("PlayerWorld"));
        engine.step(kFrame);
        audio().clearEvents();
    }

    static mb::SceneObject* box(const std::string& name, glm::vec3 centre, glm::vec3 size,
                               bool trigger = false, const std::string& tag = "Untagged") {
        mb::SceneObject* o = mb::SceneObject::create(name);
        o->tag = tag;
        o->transform().setPosition(centre);
        o->add<mb::BoxCollider>([&](mb::BoxCollider& c) {
            c.size = size;
            c.isTrigger = trigger;
        });
        return o;
    }
    // A trigger tagged `tag`, parked far away until moved onto the character.
    static mb::SceneObject* volume(const std::string& name, const std::string& tag) {
        return box(name, kFarAway, {1.0f, 1.0f, 1.0f}, true, tag);
    }
    void moveTo(mb::SceneObject* o, glm::vec3 p) {
        o->transform().setPosition(p);
        mb::Physics::syncTransforms();
    }
    void touch(mb::SceneObject* o) {
        moveTo(o, player.model->transform().position() + glm::vec3(0.0f, 1.0f, 0.0f));
        steps(2);
    }
    void leave(mb::SceneObject* o) {
        moveTo(o, kFarAway);
        steps(2);
    }
    // Frames of exactly one physics step each.
    void steps(int n) { engine.step(kFrame, n); }
    void seconds(double s) { steps(static_cast<int>(s / kFrame + 0.5)); }

    static constexpr double kFrame = 0.02;
    static constexpr glm::vec3 kFarAway{200.0f, 0.5f, 200.0f};

    mb::game::GamePlayController* gpc = nullptr;
    mb::game::PlayerBuild player;
};

}  // namespace mbtest
