#pragma once
// Simulated play for as long as asked, the way the program's `--headless --autoplay` plays: the same
// systems, build list, ad layer and a real store file, on the virtual clock at 60 frames a second,
// from build position 0 with the scripted player. Where the scripted player leaves a level's end panel
// up (won or failed) or stays on a screen of the front end, the soak moves on as a player would: the
// win panel's next, the fail panel's restart, and into play from a screen left standing; when the game
// quits (after the last level) a new player starts it again on a store of its own. Memory is
// sampled every simulated minute. The play soak test and the hour-long benchmark share it.

#include "app/Program.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/debug/DebugOverlay.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/prefs/SqlitePrefs.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "game/autoplay/Autoplay.h"
#include "game/play/GamePlayController.h"
#include "game/scenes/AdScenes.h"
#include "platform/vehicle/CarController.h"
#include "support/Memory.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mbtest {

struct SoakSample {
    int minute = 0;
    size_t resident = 0;  // bytes
    size_t heap = 0;      // bytes in use
    size_t objects = 0;   // live scene objects and components
    std::string scene;
};

struct SoakRun {
    std::vector<SoakSample> samples;  // minute 0 is after the first frame
    int levelsWon = 0, levelsFailed = 0, loads = 0;
    int movedOn = 0;   // times the soak pressed on for the scripted player
    int restarts = 0;  // times a new player started the game again after it quit
    std::map<std::string, long> framesIn;  // frames spent in each scene
};

inline SoakRun playSoak(int minutes, const std::filesystem::path& dataDir,
                        const std::function<void(const SoakSample&)>& onSample = {}) {
    constexpr int kFramesPerMinute = 60 * 60;
    constexpr int kStandingFrames = 1800;  // thirty seconds on a level's end panel, a minute on a screen
    SoakRun run;
    mb::log::setLevel("warn");  // the program's terminal: the scripted player's lines are information lines
    // Each playthrough on a store of its own, as a new player's: the scripted player plays the whole
    // game from there and quits after the last level.
    std::unique_ptr<mb::SqlitePrefs> store;
    const auto freshStore = [&](int playthrough) {
        if (store) store->close();
        mb::Prefs::setBackend(nullptr);
        mb::PrefsOpenResult prefs = mb::openPrefsStore(dataDir / ("player-" + std::to_string(playthrough)));
        store = std::move(prefs.store);
        if (store) mb::Prefs::setBackend(std::shared_ptr<mb::PrefsBackend>(std::shared_ptr<mb::PrefsBackend>(), store.get()));
        return store != nullptr;
    };
    if (!freshStore(0)) return run;
    mb::game::GamePlayController::resetAllSignals();
    {
        mb::Engine engine(std::make_unique<mb::VirtualClock>());
        engine.setWaitForLoadWork(true);
        // As the program starts them (app/Program.cpp).
        engine.startSystems<mb::InputState, mb::PhysicsSystem, mb::vehicle::CarSystem, mb::NavigationSystem,
                            mb::AnimatorSystem, mb::AudioSystem, mb::UISystem, mb::RenderSystem, mb::DebugOverlay>();
        mb::registerScenes(engine, mb::assetDirectory());
        mb::game::configureAdLayer(true);
        const auto newPlayer = [] {
            mb::SceneObject* player = mb::SceneObject::create("Autoplay");
            player->add<mb::game::Autoplay>();
            mb::SceneObject::keepAcrossLoads(player);
            return mb::Ref<mb::SceneObject>(player);
        };
        mb::Ref<mb::SceneObject> player = newPlayer();
        engine.loadSceneNow(0);

        long frame = 0;
        std::string scene;
        long sceneSince = 0, endedSince = -1;
        mb::Ref<mb::game::GamePlayController> playing;  // a restart is a new level of the same scene name
        const auto sample = [&](int minute) {
            SoakSample s{minute, residentBytes(), heapInUseBytes(), mb::detail::liveObjectCount(), scene};
            run.samples.push_back(s);
            if (onSample) onSample(s);
        };
        mb::FrameHooks hooks;
        hooks.after = [&] {
            ++frame;
            const std::string now = mb::Scenes::active().name;
            if (now != scene) {
                scene = now;
                sceneSince = frame;
                endedSince = -1;
                ++run.loads;
            }
            ++run.framesIn[scene];
            if (auto* level = engine.findFirst<mb::game::GamePlayController>()) {
                if (playing.get() != level) {
                    playing = mb::Ref<mb::game::GamePlayController>(level);
                    endedSince = -1;
                }
                const bool won = level->WinPanel && level->WinPanel->isActiveInTree();
                const bool failed = level->FailedPanel && level->FailedPanel->isActiveInTree();
                if ((won || failed) && endedSince < 0) {
                    endedSince = frame;
                    ++(won ? run.levelsWon : run.levelsFailed);
                }
                if ((won || failed) && frame - endedSince >= kStandingFrames) {
                    level->uiController(won ? 3 : 4);  // next, or restart
                    endedSince = frame;  // once a stand; the new level starts its own count
                    ++run.movedOn;
                }
            } else if (frame - sceneSince >= 2 * kStandingFrames) {
                engine.loadSceneNow("GamePlay");
                sceneSince = frame;
                ++run.movedOn;
            }
            if (frame == 1 || frame % kFramesPerMinute == 0) sample(static_cast<int>(frame / kFramesPerMinute));
            return true;
        };
        // The scripted player quits after the last level; the player starts the game again.
        const long frames = static_cast<long>(minutes) * kFramesPerMinute;
        while (frame < frames) {
            mb::runHeadless(engine, static_cast<int>(frames - frame), hooks);
            if (!mb::Device::quitRequested()) break;
            mb::Device::clearQuitRequest();
            ++run.restarts;
            if (player) mb::Object::destroy(player.get());
            engine.step();  // the old player goes at the end of a frame
            if (!freshStore(run.restarts)) break;
            player = newPlayer();
            engine.loadSceneNow(0);
        }
    }
    mb::Prefs::setBackend(nullptr);
    if (store) store->close();
    return run;
}

}  // namespace mbtest
