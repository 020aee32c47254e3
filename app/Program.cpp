#include "app/Program.h"

#include "app/DemoScene.h"
#include "app/audio/SdlMixerAudioBackend.h"
#include "engine/audio/Audio.h"
#include "app/desktop/DesktopHost.h"
#include "engine/core/Log.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/debug/DebugOverlay.h"
#include "engine/device/Device.h"
#include "engine/input/Input.h"
#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/PrefsStore.h"
#include "engine/render/Render.h"
#include "engine/ui/UI.h"
#include "platform/vehicle/CarController.h"
#include "game/autoplay/Autoplay.h"
#include "game/autoplay/Replay.h"
#include "game/common/Settings.h"
#include "game/scenes/AdScenes.h"
#include "game/scenes/GameScenes.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace mb {

std::filesystem::path installedDataDirectory() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // <prefix>/bin/metrobrawl beside <prefix>/share/metrobrawl.
    const std::filesystem::path share = exe.parent_path().parent_path() / "share" / "metrobrawl";
    if (!std::filesystem::exists(share / "assets" / "levels.json", ec)) return {};
    return share;
}

std::filesystem::path assetDirectory() {
    if (const char* env = std::getenv("MB_ASSET_DIR"); env && *env) return env;
    if (std::filesystem::path share = installedDataDirectory(); !share.empty()) return share / "assets";
    return MB_ASSET_DIR;
}

std::filesystem::path soundDirectory() {
    if (const char* env = std::getenv("MB_SOUND_DIR"); env && *env) return env;
    if (std::filesystem::path share = installedDataDirectory(); !share.empty()) return share / "sounds";
    return std::filesystem::path(MB_GENERATED_DIR) / "sounds";
}

void registerScenes(Engine& engine, const std::filesystem::path& assets) {
    game::registerGameScenes(engine, assets);
    // After the game's own build positions: a small scene for checking the renderer by eye.
    engine.addScene(kDemoSceneName, buildDemoScene);
}

long runHeadless(Engine& engine, std::optional<int> frames, const FrameHooks& hooks) {
    long done = 0;
    while (!frames || done < *frames) {
        engine.step(hooks.before ? hooks.before() : 1.0 / 60.0);
        ++done;
        if (hooks.after && !hooks.after()) break;
        if (Device::quitRequested()) break;
    }
    return done;
}

std::filesystem::path stateDirectory() {
    // XDG says a relative XDG_STATE_HOME is invalid and must be ignored.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "metrobrawl";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "state" / "metrobrawl";
    return {};
}

namespace {

// The log file lives for the whole run and closes last.
struct LogFile {
    LogFile() {
        const std::filesystem::path dir = stateDirectory();
        if (dir.empty()) return;
        const std::filesystem::path file = dir / kLogFileName;
        if (std::string problem = log::logToFile(file, kLogRunsKept); !problem.empty())
            log::warn("no log file '{}': {}", file.string(), problem);
    }
    ~LogFile() { log::closeFile(); }
};

// Closes the store after the run. What the disk or another program's lock refused until the very end
// is a failure the player must hear of (exit 1), not only a line in the log. A replay has no store.
int closeStore(std::unique_ptr<SqlitePrefs> store, int rc) {
    Prefs::setBackend(nullptr);
    if (!store) return rc;
    const std::string lost = store->close();
    if (lost.empty()) return rc;
    std::fprintf(stderr, "metrobrawl: %s\n", lost.c_str());
    return rc == 0 ? 1 : rc;
}

std::string sceneNames(const Engine& engine) {
    std::string names;
    for (int i = 0; i < engine.sceneCount(); ++i) names += (i ? ", " : "") + engine.sceneName(i);
    return names;
}

}  // namespace

int runProgram(const AppOptions& given, const FrameHooks& driver) {
    AppOptions o = given;
    log::setLevel(o.logLevel);
    LogFile logFile;

    // A replay starts where its recording started, on a store of its own: the player's saved progress
    // is neither read nor written.
    std::optional<game::Replay> replay;
    if (o.replay) {
        try {
            replay = game::Replay::load(*o.replay);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "metrobrawl: %s\n", e.what());
            return 1;
        }
        o.scene = replay->scene;
        o.autoplay = replay->autoplay;
        // Recordings made before the scripted player had modes say "on": it played to win.
        if (o.autoplay && *o.autoplay == "on") o.autoplay = "win";
        if (o.autoplay && !game::autoplayModeNamed(*o.autoplay)) {
            std::fprintf(stderr, "metrobrawl: replay %s: the scripted player has no mode '%s'\n",
                         o.replay->c_str(), o.autoplay->c_str());
            return 1;
        }
    }

    std::unique_ptr<Clock> clock;
    if (o.headless || replay)
        clock = std::make_unique<VirtualClock>();
    else
        clock = std::make_unique<WallClock>();
    // Without a display say so before anything else opens a device (the sound library complains).
    if (!o.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        log::error("no display: set DISPLAY or run with --headless");
        return 1;
    }
    Engine engine(std::move(clock));
    engine.setWaitForLoadWork(o.headless || replay.has_value());
    // Every system the program uses, at its place in the frame (F3 is the debug overlay's key).
    engine.startSystems<InputState, PhysicsSystem, vehicle::CarSystem, NavigationSystem, AnimatorSystem, AudioSystem,
                        UISystem, RenderSystem, DebugOverlay>();

    // The build list first: a scene name is an argument, checked before anything is stored or opened.
    try {
        registerScenes(engine, assetDirectory());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "metrobrawl: %s\n", e.what());
        return 1;
    }
    if (o.remoteConfig) game::Settings::setOverride("remoteConfig", "address", *o.remoteConfig);
    // A device without a network reaches no service either, a loopback one included: the flags stay cached.
    if (o.offline) game::Settings::setOverride("remoteConfig", "address", "");
    game::configureAdLayer(o.headless);
    if (o.scene && engine.buildIndexOf(*o.scene) < 0) {
        std::fprintf(stderr, "metrobrawl: there is no scene named '%s' (scenes: %s)\n", o.scene->c_str(),
                     sceneNames(engine).c_str());
        return 2;
    }

    std::unique_ptr<SqlitePrefs> store;
    if (replay) {
        Prefs::setBackend(std::make_shared<MemoryPrefs>());
        game::seedKeys(*replay);
    } else {
        PrefsOpenResult prefs =
            openPrefsStore(o.dataDir ? std::optional<std::filesystem::path>(*o.dataDir) : std::nullopt);
        if (!prefs.store) {
            std::fprintf(stderr, "metrobrawl: %s\n", prefs.error.c_str());
            return 1;
        }
        // Prefs answers through a handle that does not own the store, so the store is closed here, after
        // the run, where a loss can still change the exit code.
        store = std::move(prefs.store);
        Prefs::setBackend(std::shared_ptr<PrefsBackend>(std::shared_ptr<PrefsBackend>(), store.get()));
        if (!prefs.setAside.empty())
            engine.system<UISystem>().notify(
                "Your saved progress could not be read, so the game starts afresh. The old file is kept as " +
                    prefs.setAside.filename().string(),
                12.0f);
    }
    if (o.level) Prefs::setInt("Level", *o.level);
    if (o.offline) Device::setReachabilityOverride(Reachability::Offline);
    if (o.deviceMemoryMB) Device::setMemoryOverrideMB(*o.deviceMemoryMB);

    // Headless runs keep the engine's silent recording backend; a window gets the sound device.
    if (!o.headless) engine.system<AudioSystem>().setBackend(std::make_shared<SdlMixerAudioBackend>(soundDirectory()));
    if (o.autoplay) {
        SceneObject* player = SceneObject::create("Autoplay");
        player->add<game::Autoplay>()->mode =
            game::autoplayModeNamed(*o.autoplay).value_or(game::AutoplayMode::Win);
        SceneObject::keepAcrossLoads(player);
    }

    try {
        // Recording starts before the first scene, with the stored keys it starts from.
        std::unique_ptr<game::ReplayRecorder> recorder;
        if (o.record)
            recorder = std::make_unique<game::ReplayRecorder>(
                engine, game::Replay{.scene = o.scene, .autoplay = o.autoplay, .keys = game::currentKeys()});
        if (o.scene)
            engine.loadSceneNow(*o.scene);
        else
            engine.loadSceneNow(0);

        std::optional<game::ReplayPlayer> player;
        FrameHooks hooks;
        if (replay) {
            player.emplace(*replay);
            hooks.before = [&] { return player->beforeFrame(engine); };
            hooks.after = [&] { return player->afterFrame(engine) && !player->done(); };
            hooks.deviceInput = false;
        } else if (recorder) {
            hooks.after = [&] {
                recorder->afterFrame();
                return true;
            };
        } else {
            hooks = driver;
        }

        int rc = 0;
        if (o.headless) {
            long frames = runHeadless(engine, o.frames, hooks);
            log::info("headless run done: {} frames, {:.2f} s of game time", frames, engine.time().time);
        } else {
            rc = runDesktop(o, engine, hooks);
            engine.system<AudioSystem>().setBackend(std::make_shared<RecordingAudioBackend>());  // close the device
        }
        if (recorder) {
            const game::Replay recorded = recorder->finish();
            recorder.reset();
            recorded.save(*o.record);
            log::info("recorded {} frames into {}", recorded.endFrame, *o.record);
        }
        if (player) {
            if (!player->parted().empty()) {
                std::fprintf(stderr, "metrobrawl: replay %s: %s\n", o.replay->c_str(), player->parted().c_str());
                rc = 1;
            } else if (!player->done()) {
                std::fprintf(stderr, "metrobrawl: replay %s: stopped at frame %llu of %llu\n", o.replay->c_str(),
                             static_cast<unsigned long long>(player->frame()),
                             static_cast<unsigned long long>(player->replay().endFrame));
                rc = 1;
            } else {
                log::info("replay {}: {} frames, the same state hash {:016x} at the end", *o.replay,
                          player->frame(), player->replay().endHash);
            }
        }
        Prefs::save();
        return closeStore(std::move(store), rc);  // while logging still works
    } catch (const std::exception& e) {
        std::fprintf(stderr, "metrobrawl: %s\n", e.what());
        return closeStore(std::move(store), 1);
    }
}

}  // namespace mb
