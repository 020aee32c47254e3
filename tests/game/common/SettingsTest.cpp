/*
 * Checks how settings are looked up by section and key, with a typed fallback for whatever is
 * absent or has the wrong type. The values and the overrides are static state shared by the whole
 * process, so the fixture empties both after each test. Values come in through `use` or
 * `loadFile`, and an override is consulted ahead of them. A load that fails returns a message and
 * keeps the earlier values.
 */
#include "game/common/Settings.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using mb::game::Settings;

class SettingsTest : public ::testing::Test {
  protected:
    ~SettingsTest() override {
        Settings::use({});
        Settings::clearOverrides();
    }
};

TEST_F(SettingsTest, ReadsEachTypeAndFallsBackOnMissingOrMistypedValues) {
    Settings::use(nlohmann::json::parse(R"({
        "net": {"address": "http://127.0.0.1:1", "port": 8080, "rate": 0.5, "on": true,
                "wrongText": 3, "wrongInt": "x", "huge": 9000000000, "wrongBool": 1},
        "notASection": 4})"));
    // The capture has to exist before the first bad read, since a repeated one logs nothing more.
    mbtest::LogCapture log;
    EXPECT_EQ(Settings::getString("net", "address"), "http://127.0.0.1:1");
    EXPECT_EQ(Settings::getInt("net", "port"), 8080);
    EXPECT_DOUBLE_EQ(Settings::getDouble("net", "rate"), 0.5);
    EXPECT_DOUBLE_EQ(Settings::getDouble("net", "port"), 8080.0);  // a whole number is a number
    EXPECT_TRUE(Settings::getBool("net", "on"));

    EXPECT_EQ(Settings::getString("net", "wrongText", "d"), "d");
    EXPECT_EQ(Settings::getInt("net", "wrongInt", 7), 7);
    // The reverse of reading the port as a double: 0.5 is not whole, so it is refused instead of
    // being cut to 0.
    EXPECT_EQ(Settings::getInt("net", "rate", 7), 7);
    // 9000000000 is beyond a 32-bit int, whose largest value is 2147483647, so the fallback comes
    // back instead of a wrapped number.
    EXPECT_EQ(Settings::getInt("net", "huge", 7), 7);
    EXPECT_FALSE(Settings::getBool("net", "wrongBool", false));
    EXPECT_EQ(Settings::getString("net", "absent", "d"), "d");
    EXPECT_EQ(Settings::getString("nosection", "address", "d"), "d");
    // The section's name exists but holds the number 4, which has no keys, and it reads like a
    // missing section.
    EXPECT_EQ(Settings::getInt("notASection", "x", 2), 2);
    EXPECT_EQ(log.count(spdlog::level::warn, {"net.wrongInt"}), 1);
    Settings::getInt("net", "wrongInt", 7);
    EXPECT_EQ(log.count(spdlog::level::warn, {"net.wrongInt"}), 1) << "a bad key is reported once";
}

TEST_F(SettingsTest, OverridesWinOverTheFileAndSurviveAReload) {
    mbtest::TempDir dir;
    std::ofstream(dir / "s.json") << R"({"remoteConfig": {"address": "http://file"}})";
    // Set before the load on purpose: loading must neither drop the override nor write over it,
    // and clearing it later uncovers the file's value.
    Settings::setOverride("remoteConfig", "address", "http://command-line");
    ASSERT_EQ(Settings::loadFile(dir / "s.json"), "");
    EXPECT_EQ(Settings::getString("remoteConfig", "address"), "http://command-line");
    Settings::clearOverrides();
    EXPECT_EQ(Settings::getString("remoteConfig", "address"), "http://file");
}

TEST_F(SettingsTest, ABadFileIsNamedAndLeavesTheValuesAlone) {
    mbtest::TempDir dir;
    Settings::use(nlohmann::json::parse(R"({"a": {"b": 1}})"));
    std::ofstream(dir / "bad.json") << "{ nope";
    std::ofstream(dir / "list.json") << "[1, 2]";
    // Three ways to fail: broken syntax, valid JSON whose top level is a list instead of an
    // object, and no file at all. After each, a.b must still be 1.
    for (const char* name : {"bad.json", "list.json", "missing.json"}) {
        const std::string problem = Settings::loadFile(dir / name);
        EXPECT_NE(problem.find(name), std::string::npos) << problem;
        EXPECT_EQ(Settings::getInt("a", "b"), 1) << name;
    }
}

TEST_F(SettingsTest, TheShippedFileParses) {
    // The source tree's file, wherever the build folder is.
    const std::filesystem::path file = std::filesystem::path(MB_SOURCE_ASSET_DIR) / "settings.json";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(Settings::loadFile(file), "");
}

}  // namespace
