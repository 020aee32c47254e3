/*
 * Assembles the game's scene list and the data its gameplay scene needs. The path overload loads a
 * world from disk and passes it to the other overload, which adds the front-end scenes and then
 * gameplay. Loaded levels and city are shared as const data, so the menus and each gameplay build
 * read the same objects.
 */
#include "game/scenes/GameScenes.h"
#include "game/scenes/AdScenes.h"
#include "game/world/Pickups.h"
#include "game/cast/EnemyModel.h"
#include "game/actors/CarGoals.h"

#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/render/Render.h"
#include "game/play/SoundController.h"
#include "game/common/SceneHelpers.h"
#include "game/common/Settings.h"
#include "game/common/UiKit.h"

namespace mb::game {

SceneObject* buildSoundController() {
    SceneObject* o = SceneObject::create("SoundController");
    auto* music = o->add<AudioSource>();
    music->loop = true;
    music->music = true;
    auto* effects = o->add<AudioSource>();
    AudioSystem& audio = Engine::current().system<AudioSystem>();
    // The callback captures locals by reference, so it has to run before this function returns.
    o->add<SoundController>([&](SoundController& s) {
        s.menuMusic = audio.clip("menu_music");
        s.ingameMusic = audio.clip("ingame_music");
        s.btnClickSound = audio.clip("button_click");
        s.gameOverMusic = audio.clip("game_over");
        s.gameComplete = audio.clip("level_complete");
        s.checkPointSound = audio.clip("checkpoint");
        s.DoorOpen = audio.clip("door_open");
        s.DoorClose = audio.clip("door_close");
        s.VehicleHorn = audio.clip("car_horn");
        s.shoot = audio.clip("pistol_shot");
        s.reload = audio.clip("reload");
        s.audioLoop = music;
        s.audioPlayOneShoot = effects;
    });
    return o;
}

void registerContentKinds() {
    registerPickupKinds();
    registerEnemyKinds();
    registerCarGoalKinds();
}

GameWorld loadGameWorld(const std::filesystem::path& assetDir) {
    registerContentKinds();
    // A non-empty string means failure; bad settings only log a warning, while bad levels or city
    // data throw.
    if (std::string problem = Settings::loadFile(assetDir / kSettingsFileName); !problem.empty())
        log::warn("settings: {}; the built-in defaults are used", problem);
    GameWorld world;
    world.levels = std::make_shared<const LevelSet>(loadLevels(assetDir / kLevelsFileName));
    log::info("{} levels read from {}", world.levels->levels.size(), (assetDir / kLevelsFileName).string());
    world.city = std::make_shared<const CityLayout>(loadCityLayout(assetDir / kCityFileName));
    return world;
}

void registerGameScenes(Engine& engine, const std::filesystem::path& assetDir) {
    registerGameScenes(engine, loadGameWorld(assetDir));
}

void registerGameScenes(Engine& engine, const GameWorld& world) {
    // Runs a second time when the world came from loadGameWorld, so registering a kind twice must
    // be harmless.
    registerContentKinds();
    // Fills positions 0 to 6, so it must precede the gameplay scene at 7.
    registerFrontEndScenes(engine, world.levels);
    // Capturing by value keeps the levels and city alive for later loads; both pointers must be
    // non-null.
    engine.addScene(kGamePlayScene, [world](Scene& scene) {
        buildGamePlayScene(scene, *world.levels, *world.city, world.cityOptions);
    });
}

}  // namespace mb::game
