// Recordings of a run: the file round-trips and refuses damage with a message naming the line, and a
// level played by a player's input (a pointer on the briefing's button, the stick, jumps, frames of
// uneven length) plays back to the same state, while a changed recording says where the runs parted.

#include "game/support/GameTestSupport.h"

#include "engine/input/Input.h"
#include "game/autoplay/Replay.h"
#include "game/autoplay/StateHash.h"

#include <gmock/gmock.h>

namespace {

using mb::InputEvent;
using mb::game::Replay;

// Frames count from 1, so the four durations cover frames 1 to 4 and the release falls in the last
// one. The damage cases lean on two rules kept here: endFrame equals the number of durations, and
// the inputs stand in frame order.
Replay sample() {
    Replay r;
    r.scene = "GamePlay";
    r.keys = {{"Level", 3}, {"Mode", 1}};
    r.durations = {1.0f / 60, 1.0f / 60, 0.05f, 1.0f / 60};
    // Values such as -0.25, 640.5 and 360.25 are exact in binary, so the round-trip test can
    // compare them with plain equality.
    r.input = {{.kind = InputEvent::Kind::Axis, .frame = 1, .name = "Mouse X", .source = "mouse", .x = -0.25f},
               {.kind = InputEvent::Kind::Button, .frame = 2, .name = "Jump", .source = "touch", .held = true},
               {.kind = InputEvent::Kind::Key, .frame = 2, .code = static_cast<int>(mb::Key::C), .held = true},
               {.kind = InputEvent::Kind::PointerDown, .frame = 3, .code = 1, .x = 640.5f, .y = 360.25f},
               {.kind = InputEvent::Kind::FocusMove, .frame = 3, .code = -1},
               {.kind = InputEvent::Kind::ReleaseAll, .frame = 4}};
    // The leading zero has to survive writing, because the BadHash case searches the text for all
    // sixteen digits.
    r.checkpoints = {{2, 0x0123456789abcdefull}};
    r.endFrame = 4;
    r.endHash = 0xfedcba9876543210ull;
    return r;
}

TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
    const Replay a = sample();
    const Replay b = Replay::parse(a.write(), "sample");
    // Comparing the two texts also covers written fields that have no check of their own below.
    EXPECT_EQ(b.write(), a.write());
    EXPECT_EQ(b.scene, a.scene);
    EXPECT_EQ(b.keys, a.keys);
    EXPECT_EQ(b.durations, a.durations) << "durations keep their exact bits";
    // A wrong count stops the test here, since the lines below index into the list.
    ASSERT_EQ(b.input.size(), a.input.size());
    EXPECT_EQ(b.input[0].name, "Mouse X") << "names with spaces survive";
    EXPECT_EQ(b.input[0].x, -0.25f);
    EXPECT_EQ(b.input[3].y, 360.25f);
    EXPECT_EQ(b.checkpoints, a.checkpoints);
    EXPECT_EQ(b.endHash, a.endHash);
}

// The label becomes part of the test's name, so it must be unique and hold just letters, digits or
// underscores. An empty replacement deletes the matched text, which is how CutShort drops the end
// line.
struct DamageCase {
    const char* label;
    std::string from, to;  // replaced in the sample's text
    const char* message;
    friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }
};

class ReplayDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ReplayDamage, IsRefusedWithTheLineAndTheReason) {
    const DamageCase& c = GetParam();
    std::string text = sample().write();
    const size_t at = text.find(c.from);
    // If the written format changes and a case no longer finds its text, the test fails here
    // instead of parsing an undamaged recording.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    try {
        Replay::parse(text, "run.replay");
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("run.replay"));
        EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
    }
}

// The 14 in UnknownRecord is a count of the sample's lines: header, scene, two keys, three runs of
// equal durations and six inputs make 13, so the hash comes next. Adding to the sample ahead of
// the hash moves that number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayDamage,
    ::testing::Values(DamageCase{"Magic", "metrobrawl replay 1", "metrobrawl replay 9", "not a replay"},
                      DamageCase{"CutShort", "end 4 fedcba9876543210\n", "", "no end line"},
                      DamageCase{"UnknownRecord", "hash 2", "wobble 2", "line 14: unknown record"},
                      DamageCase{"UnknownInput", "in 3 focus", "in 3 teleport", "unknown input 'teleport'"},
                      DamageCase{"OutOfOrder", "in 4 release", "in 1 release", "out of frame order"},
                      DamageCase{"BadHash", "0123456789abcdef", "0123456789abcdeg", "hexadecimal"},
                      DamageCase{"EndMismatch", "end 4", "end 5", "frame 5 but 4 frame durations"},
                      DamageCase{"HugeCount", "dt 1 2 ", "dt 1 99999999999 ", "frame count out of range"},
                      DamageCase{"NotANumber", "in 2 key 2 1", "in 2 key two 1", "expected a number"},
                      DamageCase{"Trailing", "in 4 release", "in 4 release now", "unexpected 'now'"}),
    [](const auto& p) { return std::string(p.param.label); });

// ---------------------------------------------------------------- a real level

// Each run has an engine of its own, made and destroyed in turn, over a fresh in-memory store.
struct Run {
    // The keys are stored before the scene loads, so the level starts with them in place. The
    // backend is set through a static call, so a second Run alive at the same time would replace
    // the first one's store.
    explicit Run(std::map<std::string, int> keys = {{"Level", 2}}) {
        mb::Prefs::setBackend(store);
        mb::game::GamePlayController::resetAllSignals();
        mb::game::registerGameScenes(engine, mbtest::smallLevelWorld());
        for (const auto& [k, v] : keys) mb::Prefs::setInt(k, v);
        EXPECT_TRUE(engine.loadSceneNow("GamePlay"));
    }
    ~Run() { mb::Prefs::setBackend(nullptr); }
    // Pressing and releasing the same pointer at the button's centre makes a click. The assertion
    // leaves just this method, so after a missing button the caller's frame loop carries on.
    void press(std::string_view buttonName) {
        mb::Button* b = engine.system<mb::UISystem>().findButton(buttonName);
        ASSERT_NE(b, nullptr) << buttonName;
        const mb::Rect r = b->sceneObject()->component<mb::UiRect>()->rect();
        const glm::vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        engine.system<mb::UISystem>().pointerDown(1, centre);
        engine.system<mb::UISystem>().pointerUp(1, centre);
    }
    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
};

// A player's ten seconds: the briefing closed by a pointer, a walk with a turn and a jump, on frames of
// uneven length as a window gives them.
Replay recordPlay() {
    Run run;
    // The recorder starts after the scene has loaded and before the first step, and takes along
    // the keys that playBack later hands to its own Run.
    mb::game::ReplayRecorder recorder(run.engine, Replay{.scene = "GamePlay", .keys = mb::game::currentKeys()});
    auto& input = run.engine.system<mb::InputState>();
    // Input is set before the step and belongs to the frame that step makes: the turn at f 200 is
    // recorded as frame 201. Jump is held for two frames, f 260 and 261.
    for (int f = 0; f < 600; ++f) {
        if (f == 30) run.press("ObjectiveCloseBtn");
        if (f == 40) input.setAxis("Vertical", 1.0f, "keyboard");
        if (f == 200) input.setAxis("Horizontal", -0.6f, "keyboard");
        if (f == 260) input.setButton("Jump", true, "keyboard");
        if (f == 262) input.setButton("Jump", false, "keyboard");
        if (f == 400) input.releaseAll();
        run.engine.step(f % 7 == 0 ? 1.0 / 30.0 : 1.0 / 60.0);
        recorder.afterFrame();
    }
    return recorder.finish();
}

std::pair<bool, std::string> playBack(const Replay& replay) {
    Run run(replay.keys);
    mb::game::ReplayPlayer player(replay);
    bool same = true;
    while (!player.done()) {
        run.engine.step(player.beforeFrame(run.engine));
        // afterFrame stands on the left of the && so that it still runs for the remaining frames
        // once one has differed; the other way round, the first mismatch would short-circuit it.
        same = player.afterFrame(run.engine) && same;
    }
    return {same, player.parted()};
}

TEST(ReplayRun, APlayedLevelPlaysBackToTheSameStateAndADifferentOneSaysWhereItParted) {
    mbtest::LogCapture log;
    const Replay recorded = recordPlay();
    // The script makes seven input calls: pointer down and up, two axes, jump on and off, and the
    // release.
    ASSERT_GE(recorded.input.size(), 6u) << "the pointer, the stick, the jump and the release were recorded";
    ASSERT_EQ(recorded.keys.at("Level"), 2);

    const Replay file = Replay::parse(recorded.write(), "recorded");
    auto [same, parted] = playBack(file);
    EXPECT_TRUE(same) << parted;

    // Only the input is altered, so the checkpoints and the end hash still describe the original
    // run and the playback has something to disagree with.
    Replay changed = file;
    for (InputEvent& e : changed.input)
        if (e.name == "Horizontal") e.x = 0.6f;  // turned the other way at frame 201
    auto [same2, parted2] = playBack(changed);
    EXPECT_FALSE(same2);
    EXPECT_THAT(parted2, ::testing::HasSubstr("parted by frame 240")) << "the first checkpoint after the turn";
}

}  // namespace
