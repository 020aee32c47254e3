// The loading screens: the percentage label, the three timed steps and the asynchronous load after
// them, the splash's first and later runs with its policy panel, lastloading's one interstitial per
// visit, the delayed switch to the menu and the staged activation that runs on through a pause.

#include "game/frontend/EnableComponentsInOrder.h"
#include "game/frontend/LoadingScreens.h"
#include "game/frontend/switchScreen.h"
#include "game/common/Settings.h"
#include "game/frontend/FrontEndSupport.h"

using mb::Prefs;
using mb::SceneObject;
using mb::game::Placeholders;
using mb::game::percentText;

namespace {

// Loads loading scenes into a headless engine, steps its frames and reads back the label, the
// bar's fill and the scene's name after chosen amounts of time. The tests on the full front end
// share label() and fill(), while the later ones assign a small build function that runs when
// scene "first" is loaded. Expected moments are bracketed by a sample just before and one just
// after, so the tests depend on frame length only within those margins. Preferences that decide
// how a scene starts have to be written before it is opened, and a time scale of zero separates
// waits in game time from waits in real time.
TEST(PercentText, RoundsHalfToEvenInSinglePrecision) {
    struct Case {
        float fill;
        const char* text;
    };
    // The x.5 cases are exact in single precision, so only the rounding rule decides them.
    for (const Case& c : {Case{0.0f, "0%"}, Case{0.17f, "17%"}, Case{0.17f + 0.17f, "34%"},
                          Case{0.17f + 0.17f + 0.17f, "51%"}, Case{0.5f, "50%"}, Case{0.125f, "12%"},
                          Case{0.375f, "38%"}, Case{0.625f, "62%"}, Case{0.875f, "88%"}, Case{0.994f, "99%"},
                          Case{1.0f, "100%"}})
        EXPECT_EQ(percentText(c.fill), c.text) << c.fill;
}

class LoadingScreens : public mbtest::FrontEndFixture {
  protected:
    std::string label() { return text("progressText"); }
    float fill() { return object("sliderImg")->component<mb::Image>()->fillAmount(); }
};

// Each screen: its step wait, and the scene that follows its bar.
struct Screen {
    const char* scene;
    double wait;
    const char* next;
};

class EveryLoadingScreen : public LoadingScreens, public ::testing::WithParamInterface<Screen> {};

TEST_P(EveryLoadingScreen, ThreeStepsAtItsWaitThenTheBarFollowsTheLoadIntoTheNextScene) {
    const Screen s = GetParam();
    Prefs::setInt("Policy", 1);  // the splash's later runs go on at once
    open(s.scene);
    // Targets are absolute engine times, so the overshoot of one call, up to a frame, is not added
    // to the next.
    auto runTo = [&](double t) {
        while (engine.time().time < t) engine.step();
    };
    // The list begins with the label seen on opening, so back() is the text that has to hold until
    // the pending step.
    std::vector<std::string> labels{label()};
    for (int step = 1; step <= 2; ++step) {
        runTo(step * s.wait - 0.3);
        EXPECT_EQ(label(), labels.back()) << "no step before the wait is over";
        runTo(step * s.wait + 0.3);
        labels.push_back(label());
    }
    runTo(3 * s.wait - 0.3);
    EXPECT_EQ(labels, (std::vector<std::string>{"0%", "17%", "34%"}));
    EXPECT_EQ(label(), "34%");
    EXPECT_EQ(scene(), s.scene);
    while (label() == "34%" && engine.time().time < 3 * s.wait + 1) engine.step();
    // Two frames of tolerance at 60 a second. The loop before gives up one second after the due
    // time, so a step that never comes fails here instead of hanging the test.
    EXPECT_NEAR(engine.time().time, 3 * s.wait, 2.0 / 60);
    // The third step hands over to the load at once: in that frame the bar reads the loader.
    EXPECT_EQ(label(), "50%");
    EXPECT_FLOAT_EQ(fill(), 0.5f);
    float last = fill();
    // The frame cap ends the loop if the next scene never arrives; the scene check after it then
    // reports the failure.
    while (scene() == s.scene && engine.time().frameCount < 100000) {
        // The fill is read before stepping, because a step may replace the scene and the slider
        // with it.
        EXPECT_GE(fill(), last) << "the bar never goes back while loading";
        last = fill();
        engine.step();
    }
    EXPECT_EQ(scene(), s.next);
}

// The scene name doubles as the test's name suffix, so it may hold only characters that are valid
// there.
INSTANTIATE_TEST_SUITE_P(Screens, EveryLoadingScreen,
                         ::testing::Values(Screen{"Splash", 5.0, "MainMenu"}, Screen{"midloading", 3.0, "levelselection"},
                                           Screen{"lastloading", 4.5, "GamePlay"}),
                         [](const auto& p) { return std::string(p.param.scene); });

// The fourth step never comes: with no scene at the target's position the label stays at the sum of
// the three steps.
TEST(LoadingSteps, WithNothingToLoadTheBarStopsAt51Percent) {
    mbtest::LogCapture log;
    mb::Engine engine;
    mb::Text* label = nullptr;
    engine.addScene("alone", [&](mb::Scene&) {
        SceneObject* o = SceneObject::create("Screen");
        label = SceneObject::create("Label", &o->transform())->add<mb::Text>();
        auto* bar = SceneObject::create("Bar", &o->transform())->add<mb::Image>();
        // Starting from zero makes the final label the plain sum of the steps: 0.17 three times
        // gives 51%.
        bar->setFillAmount(0.0f);
        o->add<mb::game::midloading>([&](mb::game::midloading& m) {
            m.sliderImg = bar;
            m.progressText = label;
        });
    });
    ASSERT_TRUE(engine.loadSceneNow("alone"));
    // 600 frames of 1/60 s make 10 s, and the three steps must fall within them.
    engine.step(1.0 / 60, 60 * 10);
    EXPECT_EQ(label->text, "51%");
    EXPECT_EQ(log.count(spdlog::level::err, {"no scene at build position 5"}), 1);
}

TEST_F(LoadingScreens, LoadLevelSkipsTheStepsAndThePausedGameHoldsThem) {
    open("midloading");
    mb::Time::setTimeScale(0.0f);
    // Far longer than the three 3 s waits together, so steps counted in real time would have moved
    // the bar.
    run(20);
    EXPECT_EQ(label(), "0%") << "the steps wait in game time";
    mb::Time::setTimeScale(1.0f);
    // Position 5 is the level selection's place in the build order. The label is read without a
    // frame in between, so the call itself has to start the load.
    object("LoadingScreen")->callByName("LoadLevel", 5);
    EXPECT_EQ(label(), "50%");
    EXPECT_TRUE(reach("levelselection", 2));
}

TEST_F(LoadingScreens, LastLoadingAsksForOneInterstitialOnceItsLoadHasStarted) {
    for (int visit = 1; visit <= 2; ++visit) {
        open("lastloading");
        // Just short of the three 4.5 s waits, which end at 13.5 s.
        run(13.4);
        // The count runs on over both visits, so before the load of visit 2 it still stands at 1.
        EXPECT_EQ(requested(Placeholders::LastLoading), visit - 1) << "not before the load";
        ASSERT_TRUE(reach("GamePlay", 5)) << "the load goes on whatever the ad does";
        EXPECT_EQ(requested(Placeholders::LastLoading), visit);
        run(1);
    }
    EXPECT_EQ(interstitials.size(), 2u) << "no other placement on the way";
}

// ---------------------------------------------------------------- the splash

TEST_F(LoadingScreens, FirstRunWaitsForTheAcceptanceAndOnlyTheAcceptanceIsRecorded) {
    open("Splash");
    EXPECT_TRUE(active("PolicyPanel"));
    // Six times the splash's wait, which shows that the steps do not start counting behind the
    // panel.
    run(30);
    EXPECT_EQ(label(), "0%");
    EXPECT_FALSE(mb::Prefs::hasKey("Policy")) << "nothing accepted yet";

    ASSERT_TRUE(click("AcceptBtn"));
    EXPECT_FALSE(active("PolicyPanel"));
    EXPECT_EQ(saved("Policy"), 1);
    // One 5 s wait and a few frames more, counted from the acceptance and not from the opening of
    // the scene.
    run(5.05);
    EXPECT_EQ(label(), "17%");
    // The two steps left take about 10 s, so 12 s leaves room for the load.
    EXPECT_TRUE(reach("MainMenu", 12));
}

TEST_F(LoadingScreens, APlayerWhoQuitsAtThePanelIsAskedAgainAndALaterRunGoesOnAtOnce) {
    open("Splash");
    run(2);  // and quits: the store keeps what was written
    // Loading the scene again stands in for a new run: its objects are rebuilt while the
    // preferences stay.
    ASSERT_TRUE(engine.loadSceneNow("Splash"));
    engine.step();
    EXPECT_TRUE(active("PolicyPanel")) << "asked again";

    Prefs::setInt("Policy", 1);
    ASSERT_TRUE(engine.loadSceneNow("Splash"));
    engine.step();
    EXPECT_FALSE(active("PolicyPanel")) << "never over the bar once accepted";
    run(5.05);
    EXPECT_EQ(label(), "17%");
}

TEST_F(LoadingScreens, PolicyLinksOpenTheConfiguredPages) {
    open("Splash");
    ASSERT_TRUE(click("PrivacyPolicyBtn"));
    ASSERT_TRUE(click("TermsBtn"));
    EXPECT_EQ(opened, (std::vector<std::string>{mb::game::Settings::getString("pages", "privacyPolicy"),
                                                mb::game::Settings::getString("pages", "terms")}));
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the address begins with this prefix.
    EXPECT_EQ(opened.front().rfind("https://", 0), 0u);
    EXPECT_TRUE(active("PolicyPanel")) << "reading the pages does not accept them";
}

TEST_F(LoadingScreens, APageTheSettingsDoNotNameOpensNothing) {
    mb::game::Settings::setOverride("pages", "terms", "");
    open("Splash");
    // Capturing starts after the scene has opened, so only the warnings from the click on are
    // counted.
    mbtest::LogCapture log;
    ASSERT_TRUE(click("TermsBtn"));
    mb::game::Settings::clearOverrides();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(log.count(spdlog::level::warn, {"terms"}), 1);
}

// ---------------------------------------------------------------- switchScreen, EnableComponentsInOrder

class SmallScenes : public mbtest::GameFixture {
  protected:
    void SetUp() override {
        // The function is looked up when the scene loads, so a test can assign build after SetUp
        // as long as it does so before loadSceneNow.
        engine.addScene("first", [this](mb::Scene&) { build(); });
        engine.addScene("second", [](mb::Scene&) {});
        // Added third, which makes it position 2, the one the delayed switch is expected to load.
        engine.addScene("menu", [](mb::Scene&) {});
    }
    std::function<void()> build = [] {};
};

TEST_F(SmallScenes, SwitchScreenGoesToPositionTwoAfterFiveSecondsOfGameTime) {
    build = [] { SceneObject::create("Switch")->add<mb::game::switchScreen>(); };
    ASSERT_TRUE(engine.loadSceneNow("first"));
    mb::Time::setTimeScale(0.0f);
    run(10);
    EXPECT_EQ(mb::Scenes::active().name, "first") << "a pause holds it";
    mb::Time::setTimeScale(1.0f);
    // Only game time after the pause counts: 4.9 s is still too early, and 0.2 s more passes the 5
    // s mark.
    run(4.9);
    EXPECT_EQ(mb::Scenes::active().name, "first");
    run(0.2);
    EXPECT_EQ(mb::Scenes::active().name, "menu");
}

struct Staging {
    int objects;
    float delay;
};
class StagedActivation : public SmallScenes, public ::testing::WithParamInterface<Staging> {};

// With 3 objects and a delay of 0.02 s, object 0 is due at 0.02, object 2 at 0.06, and the holder
// goes at (3 + 2) x 0.02 = 0.1 s.
TEST_P(StagedActivation, ObjectKAppearsAtKWaitsAndTheHolderGoesAtNPlusTwoEvenWhilePaused) {
    const Staging s = GetParam();
    std::vector<SceneObject*> shown;
    build = [&] {
        for (int k = 0; k < s.objects; ++k) {
            shown.push_back(SceneObject::create("Shown" + std::to_string(k)));
            shown.back()->setActive(false);
        }
        SceneObject::create("Holder")->add<mb::game::EnableComponentsInOrder>([&](auto& e) {
            e.delayValue = s.delay;
            for (SceneObject* o : shown) e.componentsToEnableWithDelay.push_back(o);
        });
    };
    ASSERT_TRUE(engine.loadSceneNow("first"));
    mb::Time::setTimeScale(0.0f);  // real time runs on
    // An eighth of the delay. States are checked only outside 1.5 steps around a due time, so for
    // 0.02 s an object must be off before 0.01625 and on from 0.02375.
    const double step = s.delay / 8.0;
    engine.step(step);  // the scene's first frame: the holder starts
    // Changing the value once the scene has started changes nothing.
    engine.findFirst<mb::game::EnableComponentsInOrder>()->delayValue = 5.0f;
    // The small allowance absorbs the rounding of many added steps.
    auto at = [&](double t) { return engine.time().realTime >= t - 1e-9; };
    // Runs one delay and some steps past the holder's end; 3 objects give 52 steps, about 0.13 s.
    for (int i = 0; i < (s.objects + 3) * 8 + 4; ++i) {
        engine.step(step);
        const double t = engine.time().realTime;
        for (int k = 0; k < s.objects; ++k) {
            const double due = (k + 1) * s.delay;
            if (t < due - step * 1.5) {
                EXPECT_FALSE(shown[static_cast<size_t>(k)]->activeSelf()) << k << " at " << t;
            }
            if (at(due + step * 1.5)) {
                EXPECT_TRUE(shown[static_cast<size_t>(k)]->activeSelf()) << k << " at " << t;
            }
        }
        const double gone = (s.objects + 2) * s.delay;
        if (t < gone - step * 1.5) {
            EXPECT_NE(object("Holder"), nullptr) << "at " << t;
        }
        if (at(gone + step * 1.5)) {
            EXPECT_EQ(object("Holder"), nullptr) << "at " << t;
        }
    }
}

// The empty list is a case of its own: with nothing to show, the holder still stays for two
// delays.
INSTANTIATE_TEST_SUITE_P(Lists, StagedActivation, ::testing::Values(Staging{0, 0.02f}, Staging{3, 0.02f}, Staging{2, 0.1f}));

}  // namespace
