#pragma once
// Shared pieces of the game suites: the source tree's assets, a fresh engine with an in-memory store
// and the silent audio recorder, the shared log capture, and the interstitial requests the level asked for.

#include "engine/Engine.h"
#include "engine/audio/Audio.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/UI.h"
#include "game/ads/AdsHandler.h"
#include "game/play/GamePlayController.h"
#include "game/scenes/GameScenes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mbtest {

// Every test program that reads levels knows the game's content kinds, as the game does before it reads
// its levels file.
inline const bool kContentKindsRegistered = (mb::game::registerContentKinds(), true);

// The game's data files found the way the program finds them: $MB_ASSET_DIR, else the source tree's
// assets folder (wherever the build tree is, and whatever the working directory is).
inline std::filesystem::path assetDir() {
    if (const char* env = std::getenv("MB_ASSET_DIR"); env && *env) return env;
    return MB_SOURCE_ASSET_DIR;
}

// The real levels over a city of 2 x 2 blocks with no traffic and no navigation bake: what the level
// flow needs (groups, starts, panels, the character on the ground) at a fraction of the whole city's cost.
inline mb::game::GameWorld smallLevelWorld() {
    mb::game::GameWorld world = mb::game::loadGameWorld(assetDir());
    auto city = std::make_shared<mb::game::CityLayout>(*world.city);
    city->grid.columns = city->grid.rows = 2;
    city->parks.clear();
    city->routes.clear();
    world.city = city;
    world.cityOptions.traffic = false;
    world.cityOptions.bakeNavMesh = false;
    return world;
}

// A fresh engine on a virtual clock, an empty in-memory store, the recording audio backend, the
// level controller's static fields as at program start, and a record of interstitial requests.
class GameFixture : public ::testing::Test {
  protected:
    GameFixture() {
        mb::Prefs::setBackend(store);
        using C = mb::game::GamePlayController;
        C::resetAllSignals();
        mb::game::AdsHandler::setInterstitialObserver(
            [this](mb::game::Placeholders p) { interstitials.push_back(p); });
    }
    ~GameFixture() override {
        mb::game::AdsHandler::setInterstitialObserver({});
        mb::Prefs::setBackend(nullptr);
    }

    mb::RecordingAudioBackend& audio() { return *engine.system<mb::AudioSystem>().recorder(); }
    // One-shots heard since the last clear, in order.
    std::vector<std::string> oneShots() {
        std::vector<std::string> out;
        for (const mb::AudioEvent& e : audio().events())
            if (e.kind == mb::AudioEvent::Kind::OneShot) out.push_back(e.clip);
        return out;
    }
    int heard(std::string_view clip) {
        auto shots = oneShots();
        return static_cast<int>(std::count(shots.begin(), shots.end(), clip));
    }
    int requested(mb::game::Placeholders p) const {
        return static_cast<int>(std::count(interstitials.begin(), interstitials.end(), p));
    }

    // Steps whole seconds (or parts) of game time at 60 frames per second.
    void run(double seconds) {
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        engine.step(1.0 / 60.0, frames);
    }

    mb::Button* button(std::string_view name) {
        mb::Button* b = engine.system<mb::UISystem>().findButton(name);
        EXPECT_NE(b, nullptr) << "no active button named " << name;
        return b;
    }
    bool click(std::string_view name) {
        mb::Button* b = button(name);
        if (b) b->click();
        return b != nullptr;
    }
    // The first object of that name in the loaded scenes, active or not.
    mb::SceneObject* object(std::string_view name) const {
        mb::SceneObject* found = nullptr;
        engine.forEachObject([&](mb::SceneObject& o) {
            if (!found && o.name == name) found = &o;
        });
        return found;
    }
    std::string text(std::string_view name) const {
        mb::SceneObject* o = object(name);
        auto* t = o ? o->component<mb::Text>() : nullptr;
        return t ? t->text : "<no text " + std::string(name) + ">";
    }
    bool active(std::string_view name) const {
        mb::SceneObject* o = object(name);
        return o && o->isActiveInTree();
    }

    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
    std::vector<mb::game::Placeholders> interstitials;
};

}  // namespace mbtest
