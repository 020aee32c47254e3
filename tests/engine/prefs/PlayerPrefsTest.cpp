// The static facade the game calls: defaults, routing to the installed backend, and the fallback.

#include <gtest/gtest.h>

#include <memory>

#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/PlayerPrefs.h"

namespace mb {
namespace {

class PlayerPrefsTest : public ::testing::Test {
  protected:
    void TearDown() override { PlayerPrefs::setBackend(nullptr); }
};

TEST_F(PlayerPrefsTest, AbsentKeysReadAsTheDefaultAndStayAbsent) {
    PlayerPrefs::setBackend(std::make_shared<MemoryPrefs>());
    EXPECT_EQ(PlayerPrefs::GetInt("Level"), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("TotalLevelsUnlock", 1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("Consent", 0), 0);
    EXPECT_FALSE(PlayerPrefs::HasKey("TotalLevelsUnlock")) << "reading with a default must not write it";
    // A stored value wins over any default, 0 included.
    PlayerPrefs::SetInt("TotalLevelsUnlock", 0);
    EXPECT_EQ(PlayerPrefs::GetInt("TotalLevelsUnlock", 1), 0);
    EXPECT_TRUE(PlayerPrefs::HasKey("TotalLevelsUnlock"));
}

TEST_F(PlayerPrefsTest, CallsGoToTheInstalledBackend) {
    auto memory = std::make_shared<MemoryPrefs>();
    PlayerPrefs::setBackend(memory);
    EXPECT_EQ(&PlayerPrefs::backend(), memory.get());
    PlayerPrefs::SetInt("TotalCash", 1500);
    EXPECT_EQ(memory->get("TotalCash"), 1500);
    memory->set("night", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("night"), 1);
    EXPECT_EQ(memory->flushCount(), 0);
    PlayerPrefs::Save();
    EXPECT_EQ(memory->flushCount(), 1);
}

TEST_F(PlayerPrefsTest, WithNoBackendAProcessWideMemoryStoreAnswers) {
    auto memory = std::make_shared<MemoryPrefs>();
    PlayerPrefs::setBackend(memory);
    PlayerPrefs::SetInt("SelectedPlayer", 3);
    PlayerPrefs::setBackend(nullptr);

    // The fallback is not the store that was taken away, and it works like any other.
    EXPECT_NE(&PlayerPrefs::backend(), memory.get());
    EXPECT_EQ(PlayerPrefs::GetInt("SelectedPlayer"), 0);
    PlayerPrefs::SetInt("FallbackOnly", 9);
    PlayerPrefs::Save();
    EXPECT_EQ(PlayerPrefs::GetInt("FallbackOnly"), 9);
    EXPECT_FALSE(memory->has("FallbackOnly"));
}

}  // namespace
}  // namespace mb
