// The saved keys as the game reads them: defaults on an empty store, the inverted switches, the
// unlock and star counters, and stored values outside a table's range.

#include "game/common/Constant.h"
#include "game/support/GameTestSupport.h"
#include "game/common/SavedKeys.h"

#include <climits>
#include <optional>

using mb::Prefs;
using mb::game::Constant;
namespace keys = mb::game::keys;

namespace {

class SavedKeys : public mbtest::GameFixture {};

TEST_F(SavedKeys, EmptyStoreMeansFirstRunDefaults) {
    EXPECT_EQ(keys::ReadLevel(), 0);
    EXPECT_EQ(keys::ReadSelectedPlayer(), 0);
    EXPECT_TRUE(Constant::IsSoundOn());
    EXPECT_TRUE(Constant::IsMusicOn());
    EXPECT_EQ(Constant::GetTotalStars(), 0);
    EXPECT_TRUE(store->values().empty()) << "reading must not write";

    // The one reader that writes: the unlock counter starts itself at 1.
    EXPECT_EQ(Constant::GetTotalLevelsUnlock(), 1);
    EXPECT_EQ(store->values().at("TotalLevelsUnlock"), 1);
}

// The switches are "off" flags under "on" names: only 0 (or nothing stored) is on.
struct SwitchCase {
    std::optional<int> stored;
    bool on;
    friend void PrintTo(const SwitchCase& c, std::ostream* os) {
        *os << (c.stored ? "stored " + std::to_string(*c.stored) : std::string("absent"));
    }
};
class SwitchEncoding : public SavedKeys, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchEncoding, OnlyZeroOrAbsentReadsAsOn) {
    const SwitchCase c = GetParam();
    if (c.stored) {
        Prefs::setInt("IsSoundOn", *c.stored);
        Prefs::setInt("IsMusicOn", *c.stored);
    }
    EXPECT_EQ(Constant::IsSoundOn(), c.on);
    EXPECT_EQ(Constant::IsMusicOn(), c.on);
}

INSTANTIATE_TEST_SUITE_P(Stored, SwitchEncoding,
                         ::testing::Values(SwitchCase{std::nullopt, true}, SwitchCase{0, true},
                                           SwitchCase{1, false}, SwitchCase{2, false},
                                           SwitchCase{-1, false}));

TEST_F(SavedKeys, TheSwitchesAreIndependent) {
    Prefs::setInt("IsMusicOn", 1);
    EXPECT_TRUE(Constant::IsSoundOn());
    EXPECT_FALSE(Constant::IsMusicOn());
}

TEST_F(SavedKeys, UnlockCounterStopsAtTwenty) {
    struct Case {
        std::optional<int> before;
        int after;
    };
    for (Case c : {Case{std::nullopt, 2}, Case{1, 2}, Case{19, 20}, Case{20, 20}, Case{25, 25}}) {
        store = std::make_shared<mb::MemoryPrefs>();
        Prefs::setBackend(store);
        if (c.before) Prefs::setInt("TotalLevelsUnlock", *c.before);
        Constant::SetTotalLevelsUnlock();
        EXPECT_EQ(Prefs::getInt("TotalLevelsUnlock", -99), c.after)
            << "from " << (c.before ? std::to_string(*c.before) : "absent");
    }
}

TEST_F(SavedKeys, StarsAddSignedAmountsAndFlushEveryTime) {
    Constant::SetTotalStars(5);
    Constant::SetTotalStars(-8);
    EXPECT_EQ(Constant::GetTotalStars(), -3);
    EXPECT_EQ(Prefs::getInt("TotalStars"), -3);
    EXPECT_EQ(store->flushCount(), 2);

    // An edited store near the limit saturates instead of wrapping round.
    Prefs::setInt("TotalStars", INT_MAX - 1);
    Constant::SetTotalStars(10);
    EXPECT_EQ(Constant::GetTotalStars(), INT_MAX);
}

// Only an outside edit can store these; the game clamps them and says so, and leaves the store alone.
TEST_F(SavedKeys, OutOfRangeTableIndexesAreClampedWithAWarning) {
    struct Case {
        const char* key;
        int stored;
        int read;
    };
    const Case cases[] = {{"Level", 7, 7},
                          {"Level", 10, 10},
                          {"Level", 11, 10},
                          {"Level", -3, 0},
                          {"SelectedPlayer", 3, 3},
                          {"SelectedPlayer", 4, 3},
                          {"SelectedPlayer", INT_MIN, 0}};
    for (const Case& c : cases) {
        mbtest::LogCapture log;
        Prefs::setInt(c.key, c.stored);
        const int read = std::string_view(c.key) == "Level" ? keys::ReadLevel() : keys::ReadSelectedPlayer();
        EXPECT_EQ(read, c.read) << c.key << " " << c.stored;
        EXPECT_EQ(log.count(spdlog::level::warn, c.key), c.read == c.stored ? 0 : 1)
            << c.key << " " << c.stored;
        EXPECT_EQ(Prefs::getInt(c.key), c.stored);
    }
}

}  // namespace
