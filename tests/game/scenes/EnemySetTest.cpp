// The gameplay scene's enemies: in normal mode only the played level's group of the enemy set is live,
// in easy mode the set is hidden and the level's task group brings its own; the minimap marks each
// live enemy in red and nothing else of them.

#include "game/actors/DetectCollision.h"
#include "game/actors/EnemyController.h"
#include "game/support/GameTestSupport.h"
#include "platform/minimap/Minimap.h"

using mb::Prefs;

namespace {

class EnemySet : public mbtest::GameFixture {
  protected:
    void SetUp() override { mb::game::registerGameScenes(engine, world); }
    void play(int level, int mode) {
        Prefs::setInt("Level", level);
        Prefs::setInt("Mode", mode);
        ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
        engine.step();
    }
    // Live enemies (their brains run) and the red markers the map shows.
    size_t live() { return engine.findAll<mb::game::EnemyController>().size(); }
    size_t markers() {
        size_t n = 0;
        for (auto* icon : engine.findAll<mb::minimap::MinimapIcon>())
            if (!icon->whileTagged.empty() && icon->componentInChildren<mb::MeshRenderer>()->enabled()) ++n;
        return n;
    }
    const mb::game::LevelDef& def(int level) { return world.levels->levels[static_cast<size_t>(level)]; }
    static size_t enemiesIn(const std::vector<mb::game::LevelItem>& items) {
        return static_cast<size_t>(
            std::count_if(items.begin(), items.end(), [](const auto& i) { return i.kind == "enemy"; }));
    }
    mb::game::GameWorld world = mbtest::smallLevelWorld();
};

struct ModeCase {
    int level;
    int mode;
};

class EnemySetModes : public EnemySet, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(EnemySetModes, OnlyThePlayedLevelsEnemiesAreLiveAndMarked) {
    const ModeCase c = GetParam();
    play(c.level, c.mode);
    const bool easy = c.mode == 0;
    const size_t expected = easy ? enemiesIn(def(c.level).easyTask) : def(c.level).enemies.size();
    ASSERT_GT(expected, 0u);
    EXPECT_EQ(live(), expected);
    EXPECT_EQ(markers(), expected);
    EXPECT_EQ(active("AllEnemies"), !easy);
    for (auto* brain : engine.findAll<mb::game::EnemyController>())
        EXPECT_TRUE(brain->target) << "each found the player when the scene started";
}

INSTANTIATE_TEST_SUITE_P(Levels, EnemySetModes,
                         ::testing::Values(ModeCase{0, 1}, ModeCase{0, 0}, ModeCase{7, 1}, ModeCase{10, 0}),
                         [](const auto& p) {
                             return "Level" + std::to_string(p.param.level) +
                                    (p.param.mode == 0 ? "Easy" : "Normal");
                         });

}  // namespace
