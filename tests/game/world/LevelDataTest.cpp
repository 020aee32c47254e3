// The levels file: the shipped one is complete and coherent, and every kind of bad file stops
// start-up with one message naming the file and the problem.

#include "game/support/GameTestSupport.h"
#include "game/scenes/GameScenes.h"
#include "game/world/LevelData.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>

using mb::game::LevelDataError;
using mb::game::LevelSet;
using nlohmann::json;

namespace {

TEST(ShippedLevels, ElevenPlayableLevelsWhoseTextsStateTheirTarget) {
    const LevelSet set = mb::game::loadLevels(mbtest::assetDir() / "levels.json");
    ASSERT_EQ(set.levels.size(), 11u);
    // Only the first stand-alone number in a text is compared, so the kill target has to come
    // before any other figure: "in 90 seconds beat 5" would yield 90 and fail against a target of
    // 5.
    const std::regex number("\\b(\\d+)\\b");
    for (size_t i = 0; i < set.levels.size(); ++i) {
        const mb::game::LevelDef& d = set.levels[i];
        SCOPED_TRACE("level " + std::to_string(i) + " " + d.name);
        EXPECT_GT(d.timer, 60.0f);
        EXPECT_GT(d.killTarget, 0);
        // Both objectives tell the player the same kill target the level checks.
        for (const std::string& text : {d.objective, d.easyObjective}) {
            std::smatch m;
            ASSERT_TRUE(std::regex_search(text, m, number)) << text;
            EXPECT_EQ(std::stoi(m[1]), d.killTarget) << text;
        }
        EXPECT_FALSE(d.content.empty());
        EXPECT_FALSE(d.easyTask.empty());
        // They name the car's gates the level holds, and no others; brutes only where there are some.
        auto holds = [](const std::vector<mb::game::LevelItem>& items, const std::string& what) {
            // An item matches by its kind, or, if it is an enemy, by its type: kind "enemy" with
            // type "brute" answers to "brute". The empty default lets an enemy without a type
            // count as no match instead of throwing.
            for (const auto& item : items)
                if (item.kind == what || (item.kind == "enemy" && item.fields.value("type", "") == what)) return true;
            return false;
        };
        for (const std::string& text : {d.objective, d.easyObjective}) {
            // Comparing two truth values checks both directions: a gate mentioned but absent
            // fails, and so does one present but unmentioned. Both texts are held against the same
            // content list.
            EXPECT_EQ(text.find("chequered gate") != std::string::npos, holds(d.content, "win")) << text;
            EXPECT_EQ(text.find("blue gate") != std::string::npos, holds(d.content, "finish")) << text;
        }
        // Each text is paired with its own list, so a brute found in just one of the two modes
        // must be mentioned in that mode's text and left out of the other.
        EXPECT_EQ(d.objective.find("brute") != std::string::npos, holds(d.enemies, "brute")) << d.objective;
        EXPECT_EQ(d.easyObjective.find("brute") != std::string::npos, holds(d.easyTask, "brute")) << d.easyObjective;
        // Only neighbours in the list are compared, so levels further apart may share a spot.
        // Level 0 has no predecessor.
        if (i > 0) {
            EXPECT_GT(glm::distance(d.playerStart, set.levels[i - 1].playerStart), 50.0f)
                << "each level plays in another part of the city";
        }
    }
}

// A valid file with one level changed by `edit`.
std::string withEdit(const std::function<void(nlohmann::json&)>& edit) {
    // The file is read afresh on each call, so one case's edit cannot reach another. Edits address
    // levels and items by index, so reordering the shipped file can change what a case hits.
    std::ifstream in(mbtest::assetDir() / "levels.json");
    nlohmann::json j = nlohmann::json::parse(in);
    edit(j);
    return j.dump();
}

// Puts into the text what a json value cannot hold: 1e999 does not fit a double, so that case sets
// 12345 and swaps the digits after the dump. `from` has to occur in the text, because a failed
// find gives npos and replace then throws std::out_of_range.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// The name doubles as the suffix of the generated test's name, so it must be unique and made of
// letters and digits.
struct BadFile {
    const char* name;
    std::string text;
    const char* says;  // part of the message after the file name
    // googletest finds this through argument-dependent lookup and prints the short name for a
    // parameter, not the bytes of the struct.
    friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class BadLevels : public ::testing::TestWithParam<BadFile> {};

// The text goes straight to the parser, and the path is the label its message must begin with.
// FAIL returns from the test and does not throw, so the handler sees only what the parser throws.
// An exception of another type passes the handler by and googletest reports the test as failed.
TEST_P(BadLevels, NameTheFileAndTheProblem) {
    const BadFile& c = GetParam();
    try {
        mb::game::parseLevels(c.text, "assets/levels.json");
        FAIL() << "accepted";
    } catch (const LevelDataError& e) {
        const std::string what = e.what();
        // A backward search from position 0 can match at the start alone, which makes this a
        // starts-with test.
        EXPECT_EQ(what.rfind("assets/levels.json: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << "one line: " << what;
        // The cap also holds for inputs far longer than it, such as the 300-letter kind, so a
        // quoted value has to be shortened.
        EXPECT_LT(what.size(), 200u) << what;
    }
}

// These values are built while googletest registers its tests, before any test runs, so the
// shipped file must be readable by then. In DeepNesting the opening brace is level 1 and the
// brackets start at column 12, so column 75 holds the 64th bracket, which is level 65.
INSTANTIATE_TEST_SUITE_P(
    Files, BadLevels,
    ::testing::Values(
        BadFile{"Malformed", "{\"levels\": [ {\"timer\": 3,, } ]", "not valid JSON"},
        BadFile{"Empty", "", "not valid JSON"}, BadFile{"NoLevelsList", "{\"level\": []}", "\"levels\" list"},
        BadFile{"TenLevels", withEdit([](auto& j) { j["levels"].erase(10); }),
                "holds 10 levels; the game needs 11"},
        BadFile{"NegativeTimer", withEdit([](auto& j) { j["levels"][4]["timer"] = -5; }),
                "level 4: \"timer\" is -5; a countdown cannot be negative"},
        BadFile{"NegativeTarget", withEdit([](auto& j) { j["levels"][2]["killTarget"] = -1; }),
                "level 2: \"killTarget\" is -1"},
        BadFile{"FractionalTarget", withEdit([](auto& j) { j["levels"][0]["killTarget"] = 2.5; }),
                "level 0: \"killTarget\" must be a whole number"},
        BadFile{"MissingObjective", withEdit([](auto& j) { j["levels"][7].erase("easyObjective"); }),
                "level 7: \"easyObjective\" is missing"},
        BadFile{"TimerAsText", withEdit([](auto& j) { j["levels"][1]["timer"] = "long"; }),
                "level 1: \"timer\" must be a number"},
        BadFile{"ShortPoint", withEdit([](auto& j) {
                    j["levels"][3]["playerStart"] = {1, 2};
                }),
                "level 3: \"playerStart\" must be a point"},
        BadFile{"UnknownKind", withEdit([](auto& j) { j["levels"][5]["content"][1]["kind"] = "tank"; }),
                "level 5, content item 1: \"kind\" \"tank\" is unknown"},
        BadFile{"MarkerWithoutName", withEdit([](auto& j) { j["levels"][6]["easyTask"][0].erase("name"); }),
                "level 6, easyTask item 0: \"name\" is missing"},
        // Hostile files: each is refused as it is read, in one short line.
        BadFile{"DeepNesting", "{\"levels\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
                "line 1, column 75: nested deeper than 64 levels"},
        BadFile{"NumberOverflow", replaceFirst(withEdit([](auto& j) { j["levels"][0]["timer"] = 12345; }), "12345", "1e999"),
                "the number 1e999 is too large"},
        BadFile{"HugeListForATimer", withEdit([](auto& j) {
                    j["levels"][2]["timer"] = json::array();
                    // The numbers 0 to 29999 come to about 169 KB, which leaves the file under the
                    // 262144-byte limit, so the wrong type is what gets reported.
                    for (int i = 0; i < 30000; ++i) j["levels"][2]["timer"].push_back(i);
                }),
                "level 2: \"timer\" must be a number, not [0,1,2,"},
        BadFile{"TooBig", withEdit([](auto& j) {
                    // So many copies also break the limit of 64 items, so the expected message
                    // requires the size to be checked first.
                    for (int i = 0; i < 10000; ++i) j["levels"][0]["content"].push_back(j["levels"][0]["content"][0]);
                }),
                "bytes; at most 262144 are allowed"},
        BadFile{"ThousandCoins", withEdit([](auto& j) {
                    // The shipped level 3 holds 8 content items, hence 1008 in the message; adding
                    // or removing one there changes the expected count.
                    for (int i = 0; i < 1000; ++i) j["levels"][3]["content"].push_back({{"kind", "coin"}, {"at", {0, 0, 0}}});
                }),
                "level 3: \"content\" holds 1008 items; at most 64 are allowed"},
        BadFile{"LongObjective", withEdit([](auto& j) { j["levels"][8]["objective"] = std::string(800, 'o'); }),
                "level 8: \"objective\" is 800 characters long; at most 400 are allowed"},
        BadFile{"LongKind", withEdit([](auto& j) { j["levels"][5]["content"][0]["kind"] = std::string(300, 't'); }),
                "level 5, content item 0: \"kind\" \"tttttttt"},
        BadFile{"FortyLevels", withEdit([](auto& j) {
                    // The 11 shipped levels and 29 copies of the first make 40, past the upper
                    // limit of 32.
                    for (int i = 0; i < 29; ++i) j["levels"].push_back(j["levels"][0]);
                }),
                "holds 40 levels; at most 32 are allowed"},
        BadFile{"EnemiesNotAList", withEdit([](auto& j) { j["levels"][2]["enemies"] = 3; }),
                "level 2: \"enemies\" must be a list"},
        BadFile{"EnemyWithoutType", withEdit([](auto& j) { j["levels"][0]["enemies"][1].erase("type"); }),
                "level 0, enemies item 1: \"type\" is missing (thug, brute, lookout)"},
        BadFile{"UnknownEnemyType", withEdit([](auto& j) { j["levels"][8]["enemies"][0]["type"] = "ninja"; }),
                "level 8, enemies item 0: \"type\" \"ninja\" is unknown"},
        BadFile{"EnemyPatrolPoint", withEdit([](auto& j) {
                    // Only the second patrol point is cut to two coordinates; the message counts
                    // from 0 and so names point 1.
                    j["levels"][1]["enemies"][0]["patrol"][1] = {4, 5};
                }),
                "level 1, enemies item 0: \"patrol\" point 1 must be a point"},
        BadFile{"NegativeHitPoints", withEdit([](auto& j) { j["levels"][9]["easyTask"][4]["hp"] = -1; }),
                "level 9, easyTask item 4: \"hp\" is -1"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LevelFile, MissingOrUnreadableStopsRegistrationBeforeAnySceneIsAdded) {
    const auto dir = std::filesystem::temp_directory_path() / "mb-levels-missing";
    std::filesystem::create_directories(dir / "levels.json");  // a folder where the file should be
    // The first path does not exist at all, while the second has an entry of the right name that
    // cannot be read as a file.
    for (const auto& assets : {dir / "nowhere", dir}) {
        mb::Engine engine;
        try {
            mb::game::registerGameScenes(engine, assets);
            ADD_FAILURE() << "registered from " << assets;
        } catch (const LevelDataError& e) {
            EXPECT_NE(std::string(e.what()).find((assets / "levels.json").string()), std::string::npos)
                << e.what();
        }
        // Zero scenes shows that the levels are read before the first scene is added, so a bad
        // file leaves no half-registered engine.
        EXPECT_EQ(engine.sceneCount(), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
