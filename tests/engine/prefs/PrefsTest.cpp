// The static facade the game calls: defaults, routing to the installed backend, and the fallback.

#include <gtest/gtest.h>

#include <memory>

#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"

namespace mb {
namespace {

class PrefsTest : public ::testing::Test {
  protected:
    void TearDown() override { Prefs::setBackend(nullptr); }
};

TEST_F(PrefsTest, AbsentKeysReadAsTheDefaultAndStayAbsent) {
    Prefs::setBackend(std::make_shared<MemoryPrefs>());
    EXPECT_EQ(Prefs::getInt("Level"), 0);
    EXPECT_EQ(Prefs::getInt("TotalLevelsUnlock", 1), 1);
    EXPECT_EQ(Prefs::getInt("Consent", 0), 0);
    EXPECT_FALSE(Prefs::hasKey("TotalLevelsUnlock")) << "reading with a default must not write it";
    // A stored value wins over any default, 0 included.
    Prefs::setInt("TotalLevelsUnlock", 0);
    EXPECT_EQ(Prefs::getInt("TotalLevelsUnlock", 1), 0);
    EXPECT_TRUE(Prefs::hasKey("TotalLevelsUnlock"));
}

TEST_F(PrefsTest, CallsGoToTheInstalledBackend) {
    auto memory = std::make_shared<MemoryPrefs>();
    Prefs::setBackend(memory);
    EXPECT_EQ(&Prefs::backend(), memory.get());
    Prefs::setInt("TotalCash", 1500);
    EXPECT_EQ(memory->get("TotalCash"), 1500);
    memory->set("night", 1);
    EXPECT_EQ(Prefs::getInt("night"), 1);
    EXPECT_EQ(memory->flushCount(), 0);
    Prefs::save();
    EXPECT_EQ(memory->flushCount(), 1);
}

TEST_F(PrefsTest, WithNoBackendAProcessWideMemoryStoreAnswers) {
    auto memory = std::make_shared<MemoryPrefs>();
    Prefs::setBackend(memory);
    Prefs::setInt("SelectedPlayer", 3);
    Prefs::setBackend(nullptr);

    // The fallback is not the store that was taken away, and it works like any other.
    EXPECT_NE(&Prefs::backend(), memory.get());
    EXPECT_EQ(Prefs::getInt("SelectedPlayer"), 0);
    Prefs::setInt("FallbackOnly", 9);
    Prefs::save();
    EXPECT_EQ(Prefs::getInt("FallbackOnly"), 9);
    EXPECT_FALSE(memory->has("FallbackOnly"));
}

}  // namespace
}  // namespace mb
