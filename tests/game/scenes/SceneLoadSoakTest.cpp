// A thousand scene loads the way a player makes them (restart, next level, home and back into play): every
// visit of a level holds exactly what the visit before it held, so no object, routine, delayed call,
// physics body or navigation agent is left behind by a load, and the heap in use on a level's visit
// after the first hundred loads is what it is on its last visit.

#include "game/support/GameTestSupport.h"

#include "engine/nav/NavigationSystem.h"
#include "engine/physics/PhysicsSystem.h"
#include "support/Memory.h"

#include <map>

namespace {

using mb::game::GamePlayController;

struct Census {
    size_t objects = 0, routines = 0, delayedCalls = 0, bodies = 0;
    int agents = 0;
    friend bool operator==(const Census&, const Census&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Census& c) {
        return os << c.objects << " objects, " << c.routines << " routines, " << c.delayedCalls
                  << " delayed calls, " << c.bodies << " bodies, " << c.agents << " agents";
    }
};

class SceneLoadSoak : public mbtest::GameFixture {
  protected:
    void SetUp() override { mb::game::registerGameScenes(engine, mbtest::smallLevelWorld()); }

    Census census() {
        Census c;
        c.objects = mb::detail::liveObjectCount();
        c.routines = engine.routineCount();
        c.delayedCalls = engine.delayedCallCount();
        c.bodies = engine.system<mb::PhysicsSystem>().world().bodyCount();
        if (mb::NavCrowd* crowd = engine.system<mb::NavigationSystem>().crowd()) c.agents = crowd->agentCount();
        return c;
    }
    GamePlayController* gc() { return engine.findFirst<GamePlayController>(); }
    // Runs the frames in which a load requested by a handler takes effect and the new scene starts.
    void settle(int frames = 3) {
        for (int i = 0; i < frames; ++i) engine.step();
    }
};

TEST_F(SceneLoadSoak, AThousandLoadsLeaveNothingBehind) {
    mb::Prefs::setInt("Level", 0);
    ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
    settle();
    std::map<int, Census> firstVisit;  // per level, after its scene has started
    std::map<int, size_t> warmHeap, lastHeap;  // per level: its first visit after 100 loads, its last
    const size_t startResident = mbtest::residentBytes();
    size_t warmResident = 0;
    int loads = 1;
    for (int i = 0; loads < 1000; ++i) {
        ASSERT_NE(gc(), nullptr) << "load " << loads;
        const int level = gc()->levelIndex();
        const Census now = census();
        if (auto [it, fresh] = firstVisit.try_emplace(level, now); !fresh && i > 11) {
            ASSERT_EQ(now, it->second) << "level " << level << " at load " << loads;
        }
        if (loads >= 100) {
            if (warmResident == 0) warmResident = mbtest::residentBytes();
            warmHeap.try_emplace(level, mbtest::heapInUseBytes());
            lastHeap[level] = mbtest::heapInUseBytes();
        }
        switch (i % 3) {
            case 0:  // restart
                gc()->uiController(4);
                settle();
                loads += 1;
                break;
            case 1:  // next: the level selection, then play again
                gc()->uiController(3);
                settle();
                ASSERT_EQ(mb::Scenes::active().name, "levelselection");
                ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
                settle();
                loads += 2;
                break;
            case 2:  // home, then straight back into play
                gc()->uiController(5);
                settle();
                ASSERT_EQ(mb::Scenes::active().name, "MainMenu");
                ASSERT_TRUE(engine.loadSceneNow("GamePlay"));
                settle();
                loads += 2;
                break;
        }
    }
    EXPECT_EQ(firstVisit.size(), 11u) << "next level went round all eleven";
    for (const auto& [level, bytes] : lastHeap)
        EXPECT_LT(mbtest::megabytes(bytes), mbtest::megabytes(warmHeap[level]) + 1.0)
            << "level " << level << ": the heap grew over 900 loads";
    std::printf("resident: %.1f MB at the start, %.1f MB after 100 loads, %.1f MB after 1000\n",
                mbtest::megabytes(startResident), mbtest::megabytes(warmResident),
                mbtest::megabytes(mbtest::residentBytes()));
}

}  // namespace
