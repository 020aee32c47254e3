// Every file the game reads under a mutation fuzzer, in process: the levels file, the city layout, the
// settings file and a recorded replay. The shipped files (a replay written by the recorder) and hostile
// ones (deep nesting, numbers too large, huge lists, very long texts, sizes past the limits) are the
// seeds; each round mutates one and reads it. Whatever comes in, a reader returns a value or one short
// line naming the file, never anything else, and never crashes or hangs (the sanitizer build runs this
// too). The remote configuration service's replies are fuzzed beside its client.

#include "game/support/GameTestSupport.h"
#include "game/autoplay/Replay.h"
#include "game/common/Settings.h"
#include "game/scenes/AdScenes.h"
#include "game/scenes/GameScenes.h"
#include "game/world/CityLayout.h"
#include "game/world/LevelData.h"
#include "platform/adsim/AdOverlay.h"
#include "support/Fuzz.h"
#include "support/TempDir.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mbtest::fuzz::repeated;
using mbtest::fuzz::replaced;

std::string readAsset(const char* name) {
    std::ifstream in(mbtest::assetDir() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> jsonSeeds(const std::string& shipped, const char* numberField, const char* listField,
                                   const char* textField) {
    const std::string number = std::string("\"") + numberField + "\": ";
    const std::string list = std::string("\"") + listField + "\": [";
    const std::string text = std::string("\"") + textField + "\": ";
    return {
        shipped,
        replaced(shipped, number, number + repeated("[", 100000) + repeated("]", 100000) + ", \"x\": "),
        replaced(shipped, number, number + "1e999, \"x\": "),
        replaced(shipped, number, number + "[" + repeated("1,", 20000) + "1], \"x\": "),
        replaced(shipped, number, number + "\"twelve\", \"x\": "),
        replaced(shipped, list, list + repeated("{\"kind\": \"coin\", \"at\": [0, 0, 0]}, ", 2000)),
        replaced(shipped, list, list + repeated("{\"at\": [0, 0]}, ", 2000)),
        replaced(shipped, text, text + "\"" + std::string(100000, 'x') + "\", \"x\": "),
        "",
        "{",
        repeated("{\"a\":", 70),
        std::string("\"").append(5000, 'x').append("\""),
    };
}

// A loader that throws `Error` keeps its contract when it returns, or throws `Error` with one clear line.
template <class Error>
std::function<std::string(const std::string&)> throwsOneLine(std::function<void(const std::string&)> read,
                                                              std::string source) {
    return [read = std::move(read), source = std::move(source)](const std::string& text) -> std::string {
        try {
            read(text);
            return {};
        } catch (const Error& e) {
            return mbtest::fuzz::notOneClearLine(e.what(), source);
        } catch (const std::exception& e) {
            return std::string("another exception: ") + e.what();
        }
    };
}

TEST(ReaderFuzz, LevelsFileReaderKeepsItsContract) {
    mb::game::registerContentKinds();
    mbtest::fuzz::run(jsonSeeds(readAsset(mb::game::kLevelsFileName), "timer", "content", "objective"),
                      throwsOneLine<mb::game::LevelDataError>(
                          [](const std::string& text) { mb::game::parseLevels(text, "levels.json"); }, "levels.json"),
                      "levels.json");
}

TEST(ReaderFuzz, CityLayoutReaderKeepsItsContract) {
    mbtest::fuzz::run(jsonSeeds(readAsset(mb::game::kCityFileName), "blockSize", "parkedCars", "kind"),
                      throwsOneLine<mb::game::CityLayoutError>(
                          [](const std::string& text) { mb::game::parseCityLayout(text, "city.json"); }, "city.json"),
                      "city.json");
}

// The settings file goes through the program's own loader, from a file; a file it refuses leaves the
// values it had. One it takes is read by the ad layer as the program reads it: every value is its type
// or the default, and the ads' timing stays a number of seconds a headless run gets past.
TEST(ReaderFuzz, SettingsFileReaderKeepsItsContractAndTheAdLayerItsBounds) {
    using mb::game::Settings;
    mbtest::TempDir dir;
    const std::filesystem::path file = dir / "settings.json";
    const std::string shipped = readAsset(mb::game::kSettingsFileName);
    std::vector<std::string> seeds = jsonSeeds(shipped, "latencyMs", "pages", "privacyPolicy");
    seeds.push_back(replaced(shipped, "\"headlessCloseSeconds\": 3", "\"headlessCloseSeconds\": 1e308"));
    seeds.push_back(replaced(shipped, "\"closeButtonSeconds\": 3", "\"closeButtonSeconds\": -1e308"));
    seeds.push_back(replaced(shipped, "\"fillRate\": 0.9", "\"fillRate\": \"all\""));
    seeds.push_back(repeated("{\"adNetworks\": ", 20) + "{}" + repeated("}", 20));
    mbtest::fuzz::QuietLog quiet;  // a mistyped value is a warning
    const auto check = [&](const std::string& text) -> std::string {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        Settings::use(nlohmann::json::parse(R"({"pages": {"privacyPolicy": "https://before"}})"));
        const std::string problem = Settings::loadFile(file);
        if (!problem.empty()) {
            if (Settings::getString("pages", "privacyPolicy") != "https://before") return "a refused file changed the values";
            return mbtest::fuzz::notOneClearLine(problem, file.string(), file.string().size() + 200);
        }
        mb::game::configureAdLayer(true);
        const mb::adsim::OverlayTiming& t = mb::adsim::overlayTiming();
        for (float seconds : {t.closeButtonSeconds, t.rewardedSeconds, t.autoCloseSeconds})
            if (!std::isfinite(seconds) || std::abs(seconds) > 3600.0f)
                return "the ad layer took " + std::to_string(seconds) + " seconds from the file";
        if (t.autoCloseSeconds < 0.0f) return "a headless run would never close an ad";
        return {};
    };
    mbtest::fuzz::run(seeds, check, "settings.json", {.rounds = 4000, .seconds = 3});
    Settings::use({});
    mb::adsim::setOverlayTiming({});
}

// A replay as the recorder writes it: a scene, the scripted player, stored keys, a run of frame
// durations, one input of each kind, checkpoints and the end.
std::string recordedReplay() {
    mb::game::Replay r;
    r.scene = "GamePlay";
    r.autoplay = "on";
    r.keys = {{"Level", 3}, {"TotalCash", 2000}};
    r.durations.assign(120, 1.0f / 60.0f);
    r.durations.insert(r.durations.end(), 30, 1.0f / 30.0f);
    using K = mb::InputEvent::Kind;
    uint64_t frame = 1;
    for (K kind : {K::Axis, K::Button, K::Key, K::MousePosition, K::ReleaseAll, K::PointerDown, K::PointerUp,
                   K::PointerMove, K::FocusMove, K::SubmitDown, K::SubmitUp, K::Back, K::CanvasSize}) {
        mb::InputEvent e;
        e.kind = kind;
        e.frame = frame++;
        e.name = "Horizontal";
        e.source = "keyboard";
        e.code = 7;
        e.held = true;
        e.x = 0.25f;
        e.y = 640.0f;
        r.input.push_back(e);
    }
    r.checkpoints = {{60, 0x845031ebd375592full}, {120, 0x1234abcdull}};
    r.endFrame = r.durations.size();
    r.endHash = 0xfeedull;
    return r.write();
}

// The replay reader's lines are its own (not JSON): its seeds are hostile in its own ways.
TEST(ReaderFuzz, ReplayReaderKeepsItsContract) {
    const std::string shipped = recordedReplay();
    ASSERT_NO_THROW(mb::game::Replay::parse(shipped, "run.replay"));
    const std::vector<std::string> seeds = {
        shipped,
        replaced(shipped, "in 1 axis", "in 1 " + std::string(100000, 'w')),
        replaced(shipped, "hash 60 ", "hash 60 " + std::string(5000, 'z') + " "),
        replaced(shipped, "key \"Level\"", "key \"" + std::string(100000, 'k') + "\""),
        replaced(shipped, "key \"Level\" 3", "key \"Level\" 99999999999999999999"),
        replaced(shipped, "dt 1 120", "dt 1 18446744073709551615"),
        replaced(shipped, "0.0166666675", "nan"),
        replaced(shipped, "0.0166666675", "1e39"),
        replaced(shipped, "end 150", "end 1" + std::string(30, '9')),
        replaced(shipped, "\n", "\r\n"),
        "metrobrawl replay 1\n" + repeated("scene \"x\"\n", 20000),
        "metrobrawl replay 1",
        "",
    };
    mbtest::fuzz::run(seeds,
                      throwsOneLine<std::runtime_error>(
                          [](const std::string& text) { mb::game::Replay::parse(text, "run.replay"); }, "run.replay"),
                      "run.replay", {.rounds = 5000, .seconds = 2});
}

}  // namespace
