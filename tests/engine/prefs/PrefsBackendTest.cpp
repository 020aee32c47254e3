// What every preferences backend must do, run against each of them.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/SqlitePrefs.h"
#include "tests/engine/prefs/PrefsTestSupport.h"

namespace mb {
namespace {

using namespace std::string_literals;

struct BackendKind {
    const char* name;
    std::function<std::unique_ptr<PrefsBackend>(const std::filesystem::path& dir)> make;
};

const BackendKind kBackends[] = {
    {"Memory", [](const std::filesystem::path&) { return std::make_unique<MemoryPrefs>(); }},
    {"Sqlite",
     [](const std::filesystem::path& dir) -> std::unique_ptr<PrefsBackend> {
         return SqlitePrefs::open(dir / "prefs.sqlite").store;
     }},
};

class PrefsBackendTest : public ::testing::TestWithParam<BackendKind> {
  protected:
    void SetUp() override {
        store_ = GetParam().make(dir_.path());
        ASSERT_NE(store_, nullptr);
    }
    test::TempDir dir_;
    std::unique_ptr<PrefsBackend> store_;
};

TEST_P(PrefsBackendTest, AbsentKeyHasNoValue) {
    EXPECT_FALSE(store_->get("Level").has_value());
    EXPECT_FALSE(store_->has("Level"));
}

TEST_P(PrefsBackendTest, SetIsVisibleAtOnceAndOverwrites) {
    store_->set("TotalCash", 1000);
    EXPECT_EQ(store_->get("TotalCash"), 1000);
    EXPECT_TRUE(store_->has("TotalCash"));
    store_->set("TotalCash", -14000);
    EXPECT_EQ(store_->get("TotalCash"), -14000);
    // Keys are whole texts: neither a prefix nor a different case is the same key.
    EXPECT_FALSE(store_->has("TotalCas"));
    EXPECT_FALSE(store_->has("totalcash"));
    store_->flush();
    EXPECT_EQ(store_->get("TotalCash"), -14000);
}

TEST_P(PrefsBackendTest, HoldsTheWholeIntegerRange) {
    const int32_t values[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    for (int32_t v : values) {
        store_->set("TotalStars", v);
        EXPECT_EQ(store_->get("TotalStars"), v);
    }
    // A stored 0 is a value, not an absent key.
    store_->set("Consent", 0);
    EXPECT_TRUE(store_->has("Consent"));
}

// Keys that would break SQL assembled from text, or storage through C strings. Each must come back
// as its own key with its own value.
const std::vector<std::string>& trickyKeys() {
    static const std::vector<std::string> keys = {
        "",      "it's", "\"quoted\"",    "Level'); DROP TABLE prefs; --", "x' OR '1'='1", "?1", "%s%n{}",
        "a\0b"s, "a",    "Niveau é 東京", std::string(10000, 'k'),
    };
    return keys;
}

TEST_P(PrefsBackendTest, KeysAreStoredVerbatim) {
    const auto& keys = trickyKeys();
    for (size_t i = 0; i < keys.size(); ++i) store_->set(keys[i], static_cast<int32_t>(i + 100));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(store_->get(keys[i]), static_cast<int32_t>(i + 100)) << "key #" << i;
    }
    EXPECT_FALSE(store_->has("Level"));
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefsBackendTest, ::testing::ValuesIn(kBackends),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace mb
