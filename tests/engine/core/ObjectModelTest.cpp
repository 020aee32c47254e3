// The object model: weak handles that read empty after destruction (and never see a recycled
// slot's new object), destroying a parent destroys its subtree, finding skips inactive objects,
// operations bound by name (an unknown name is a logged error), the main-thread queue, and layers.

#include "engine/core/CoreTestSupport.h"
#include "engine/core/Layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>

using namespace mbtest;
using Entries = std::vector<std::string>;

namespace {

// ---------------------------------------------------------------- weak handles

class Handles : public ::testing::Test {
  protected:
    // Builds the pair inside a scene, so that it can be unloaded by a load of the empty "Two". The
    // handles are taken once here and must follow their targets from then on without being set
    // again.
    void SetUp() override {
        journal().clear();
        engine.addScene("One", [](mb::Scene&) {
            mb::SceneObject* parent = recorded("Parent");
            recorded("Child", {.parent = &parent->transform()});
        });
        engine.addScene("Two", [](mb::Scene&) {});
        ASSERT_TRUE(engine.loadSceneNow("One"));
        parent = mb::SceneObject::find("Parent");
        child = mb::SceneObject::find("Child");
        parentRecorder = parent->component<Recorder>();
        childRecorder = child->component<Recorder>();
    }
    mb::Engine engine;
    // Declared after the engine, so the handles are destroyed before it.
    mb::Ref<mb::SceneObject> parent, child;
    mb::Ref<Recorder> parentRecorder, childRecorder;
};

// One way to act on the parent, with the frame from which its handles must read empty. The act
// only makes the request; the test does the stepping.
struct HandleCase {
    const char* name;
    std::function<void(mb::SceneObject& parent)> act;
    int framesUntilGone;  // frames of 0.1 s until the parent's handles read empty; -1 never
    // True when just the parent's recorder is destroyed: the object, its child and the child's
    // recorder must then keep their handles filled.
    bool componentOnlyGoes;
};
class WeakHandles : public Handles, public ::testing::WithParamInterface<HandleCase> {};

// Checks all four handles after every frame, not just at the end, so both a handle that empties
// too early and one that empties too late fail with the frame number.
TEST_P(WeakHandles, ReadEmptyOnceTheTargetIsGone) {
    const HandleCase& c = GetParam();
    c.act(*parent);
    ASSERT_TRUE(parent) << "destruction is never immediate";
    ASSERT_TRUE(parentRecorder);
    // Eight frames of 0.1 s reach 0.8 s, past the longest delay in the cases. For the 0.5 s one,
    // frames 1 to 4 must still find the target and frames 5 to 8 must not.
    for (int frame = 1; frame <= 8; ++frame) {
        engine.step(0.1);
        // A count of -1 fails the first test, so `gone` stays false in every frame and all handles
        // are expected to remain filled.
        const bool gone = c.framesUntilGone > 0 && frame >= c.framesUntilGone;
        EXPECT_EQ(static_cast<bool>(parentRecorder), !gone) << "frame " << frame;
        EXPECT_EQ(static_cast<bool>(parent), !gone || c.componentOnlyGoes) << "frame " << frame;
        EXPECT_EQ(static_cast<bool>(child), !gone || c.componentOnlyGoes) << "frame " << frame;
        EXPECT_EQ(static_cast<bool>(childRecorder), !gone || c.componentOnlyGoes) << "frame " << frame;
        if (gone && c.componentOnlyGoes) {
            EXPECT_EQ(parent->component<Recorder>(), nullptr);
        }
    }
}

// The unload case needs one frame like the plain destroy, because a requested load takes effect at
// the end of the step and not inside the call.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeakHandles,
    ::testing::Values(
        HandleCase{"DestroyObject", [](mb::SceneObject& p) { mb::Object::destroy(&p); }, 1, false},
        HandleCase{"DestroyComponent",
                   [](mb::SceneObject& p) { mb::Object::destroy(p.component<Recorder>()); }, 1, true},
        HandleCase{"DestroyAfterHalfASecond", [](mb::SceneObject& p) { mb::Object::destroy(&p, 0.5f); }, 5,
                   false},
        HandleCase{"SceneUnload", [](mb::SceneObject&) { mb::Scenes::load("Two"); }, 1, false},
        HandleCase{"SurvivesUnload",
                   [](mb::SceneObject& p) {
                       // Keeping the parent has to carry its child along: the case expects all
                       // four handles to stay filled for the eight frames after "One" is unloaded.
                       mb::SceneObject::keepAcrossLoads(&p);
                       mb::Scenes::load("Two");
                   },
                   -1, false},
        HandleCase{"NothingHappens", [](mb::SceneObject&) {}, -1, false}),
    ParamName());

TEST_F(Handles, AHandleToARecycledSlotDoesNotSeeTheNewObject) {
    // The recorder goes in a frame of its own, so its slot is not among those freed by the next
    // step, where the child's slot has to be the last one released.
    mb::Object::destroy(child->component<Recorder>());
    engine.step();
    mb::Object::destroy(child.get());
    engine.step();
    ASSERT_FALSE(child);
    // The last slot freed is the first reused: the new object takes the old one's index.
    mb::SceneObject* newcomer = mb::SceneObject::create("Newcomer");
    ASSERT_EQ(newcomer->id().index, child.id().index) << "precondition: the slot was recycled";
    // Index alone cannot tell the two objects apart, since both have the same one. The generation
    // differs, and that is what makes the old handle read empty instead of returning the newcomer.
    EXPECT_NE(newcomer->id().generation, child.id().generation);
    EXPECT_EQ(child.get(), nullptr);
    EXPECT_FALSE(child == newcomer);
    EXPECT_TRUE(mb::Ref<mb::SceneObject>(newcomer));
}

TEST_F(Handles, EmptyAndConvertedHandles) {
    mb::Ref<mb::SceneObject> none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(mb::Ref<mb::SceneObject>(nullptr));
    // The converted handle must track the same component as the one it was made from, so it
    // empties too when the parent object takes its recorder along.
    mb::Ref<mb::Component> asBase = parentRecorder;
    EXPECT_EQ(asBase.get(), parentRecorder.get());
    mb::Object::destroy(parent.get());
    engine.step();
    EXPECT_FALSE(asBase);
    EXPECT_TRUE(asBase == mb::Ref<mb::Component>()) << "two empty handles compare equal";
}

// ---------------------------------------------------------------- destroying hierarchies

struct TreeCase {
    const char* name;
    // Names to destroy, in this order and all within one frame. A name may occur twice, or lie
    // below another one in the list.
    std::vector<const char*> destroy;
    Entries destroyed;       // onDestroy entries, each exactly once
    int parentChildrenLeft;  // -1: the parent is gone too
};
class DestroyHierarchy : public ::testing::TestWithParam<TreeCase> {};

// The tree is Parent with Child1 and Child2, and Grandchild below Child2, each with its own
// recorder. That gives one onDestroy entry per destroyed object, so entries, emptied handles and
// remaining frames can all be checked against the same expected list.
TEST_P(DestroyHierarchy, DestroysTheSubtreeOnceAndDetachesIt) {
    journal().clear();
    mb::Engine engine;
    mb::SceneObject* parent = recorded("Parent");
    recorded("Child1", {.parent = &parent->transform()});
    mb::SceneObject* child2 = recorded("Child2", {.parent = &parent->transform()});
    recorded("Grandchild", {.parent = &child2->transform()});
    mb::Ref<mb::SceneObject> parentRef = parent;
    engine.step();
    // Taken while all four are alive, because a name look-up afterwards could not tell a destroyed
    // object from one that merely is not found.
    std::vector<mb::Ref<mb::SceneObject>> all;
    for (const char* n : {"Parent", "Child1", "Child2", "Grandchild"})
        all.emplace_back(mb::SceneObject::find(n));

    journal().clear();
    // All requests go in before a single step, so overlapping ones meet in the same frame.
    // Destroying Grandchild and Parent together must still give Grandchild just one onDestroy.
    for (const char* n : GetParam().destroy) mb::Object::destroy(mb::SceneObject::find(n));
    engine.step();

    Entries onDestroy = entriesStartingWith("onDestroy");
    // Both lists are sorted because the order within a subtree is not part of this check.
    // Duplicates survive sorting, so an object torn down twice would still make the lists differ.
    std::sort(onDestroy.begin(), onDestroy.end());
    Entries expected = GetParam().destroyed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(onDestroy, expected);
    for (const auto& ref : all) {
        if (ref) {
            EXPECT_EQ(mb::SceneObject::find(ref->name), ref.get());
        }
    }
    // Ties the hooks to the handles: destroying Child2 gives two onDestroy entries, and exactly
    // two of the four handles must be empty.
    EXPECT_EQ(static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& r) { return !r; })),
              static_cast<int>(expected.size()));
    if (GetParam().parentChildrenLeft < 0) {
        EXPECT_FALSE(parentRef);
    } else {
        ASSERT_TRUE(parentRef);
        EXPECT_EQ(parentRef->transform().childCount(), GetParam().parentChildrenLeft);
        // A destroyed child must be taken out of its parent's list, not left there as an empty
        // place.
        for (mb::Transform* c : parentRef->transform().children()) EXPECT_NE(c, nullptr);
    }
    journal().clear();
    engine.step();  // the surviving part keeps running
    // Each survivor has one recorder and so writes one onFrame: with Child1 destroyed that is 4 -
    // 1 = 3 entries, with the root destroyed none.
    EXPECT_EQ(entriesStartingWith("onFrame").size(), 4u - expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DestroyHierarchy,
    ::testing::Values(
        TreeCase{"Root",
                 {"Parent"},
                 {"onDestroy Parent", "onDestroy Child1", "onDestroy Child2", "onDestroy Grandchild"},
                 -1},
        TreeCase{"Leaf", {"Child1"}, {"onDestroy Child1"}, 1},
        TreeCase{"Branch", {"Child2"}, {"onDestroy Child2", "onDestroy Grandchild"}, 1},
        TreeCase{"LeafAndRootTogether",
                 {"Grandchild", "Parent"},
                 {"onDestroy Parent", "onDestroy Child1", "onDestroy Child2", "onDestroy Grandchild"},
                 -1},
        TreeCase{"SameObjectTwice", {"Child2", "Child2"}, {"onDestroy Child2", "onDestroy Grandchild"}, 1}),
    ParamName());

// ---------------------------------------------------------------- finding

class Finding : public ::testing::Test {
  protected:
    // Each object is hidden in a different way: Ghost is inactive itself, Under only through its
    // parent Box, and Off is active but has a disabled recorder. Hero is made before Sidekick,
    // which fixes the answer to every question for the first one.
    void SetUp() override {
        journal().clear();
        engine.addScene("S", [](mb::Scene&) {
            mb::SceneObject* ghost = recorded("Ghost", {.active = false});
            ghost->tag = "Enemy";
            mb::SceneObject* box = mb::SceneObject::create("Box");
            box->setActive(false);
            recorded("Under", {.parent = &box->transform()})->tag = "Enemy";
            recorded("Off", {.enabled = false})->tag = "Loot";
            recorded("Hero")->tag = "Player";
            recorded("Sidekick")->tag = "Player";
        });
        ASSERT_TRUE(engine.loadSceneNow("S"));
        engine.step();
    }
    // Turns a null result into "none", so that hits and misses can be compared as plain text.
    static std::string nameOf(const mb::SceneObject* o) { return o ? o->name : "none"; }
    static std::string nameOf(const mb::Component* c) { return c ? c->name() : "none"; }
    mb::Engine engine;
};

// Searching by component and searching by tag follow different rules. The disabled recorder on Off
// hides it from findFirst and findAll, yet findWithTag still returns the object, because a tag
// search looks only at whether the object is active.
TEST_F(Finding, SkipsInactiveObjectsAndDisabledComponents) {
    struct Query {
        const char* what;
        std::function<std::string()> run;
        const char* expected;
    };
    const Query queries[] = {
        {"first recorder", [] { return nameOf(mb::Engine::current().findFirst<Recorder>()); }, "Hero"},
        {"all recorders",
         [] {
             std::string names;
             for (Recorder* r : mb::Engine::current().findAll<Recorder>()) names += r->label + " ";
             return names;
         },
         "Hero Sidekick "},
        {"tag on inactive objects only", [] { return nameOf(mb::SceneObject::findWithTag("Enemy")); }, "none"},
        {"tag with a disabled component", [] { return nameOf(mb::SceneObject::findWithTag("Loot")); }, "Off"},
        {"first of a tag", [] { return nameOf(mb::SceneObject::findWithTag("Player")); }, "Hero"},
        {"all of a tag",
         [] { return std::to_string(mb::SceneObject::findAllWithTag("Player").size()); }, "2"},
        {"unknown tag", [] { return nameOf(mb::SceneObject::findWithTag("Nobody")); }, "none"},
        {"inactive by name", [] { return nameOf(mb::SceneObject::find("Ghost")); }, "none"},
        {"under an inactive parent", [] { return nameOf(mb::SceneObject::find("Under")); }, "none"},
    };
    for (const Query& q : queries) EXPECT_EQ(q.run(), q.expected) << q.what;
}

TEST_F(Finding, ActivationAndPersistenceMakeObjectsFindable) {
    // Box is inactive and so cannot be found by name; it is reached through the scene's own list.
    for (const auto& o : engine.activeScene()->objects())
        if (o->name == "Box") o->setActive(true);
    // Ghost was made earlier and has the same tag, but it is still inactive itself, so the first
    // match is Under.
    EXPECT_EQ(nameOf(mb::SceneObject::findWithTag("Enemy")), "Under");
    mb::SceneObject* keeper = recorded("Keeper");
    keeper->tag = "Enemy";
    mb::SceneObject::keepAcrossLoads(keeper);
    EXPECT_EQ(nameOf(mb::SceneObject::findWithTag("Enemy")), "Keeper") << "the persistent scene comes first";
    EXPECT_EQ(nameOf(engine.findFirst<Recorder>()), "Keeper");
    // The destruction takes effect in the step below; after it the search must fall through to the
    // active scene again.
    mb::Object::destroy(keeper);
    engine.step();
    EXPECT_EQ(nameOf(mb::SceneObject::findWithTag("Enemy")), "Under");
}

// ---------------------------------------------------------------- looking up by class

// A look-up keeps, per class asked for, where that class sits in each component class it met, so
// these classes put the asked-for part away from the start of the object: the answer is right only
// if it is the component's own, whatever object or class asked first.
struct Loud {
    virtual ~Loud() = default;
    int volume = 3;
};
// Loud is the second base, so a Speaker's Loud part has another address than the component. A
// look-up that returned the component's address unadjusted would fail the pointer comparisons
// below.
struct Speaker : mb::Component, Loud {};
struct Siren final : Speaker {
    int pitch = 7;
};
// Has no Loud part. It gives the look-ups a component to pass over, placed first on one object and
// last on the other.
struct Quiet : mb::Component {};
// Every N is a class of its own, so one template supplies as many distinct component classes as a
// test wants.
template <int N>
struct Numbered : mb::Component {};

// Asks the same questions twice, so the second round can be answered from what the first one kept.
// The two objects hold their components in different orders, so an answer kept as a position on
// the object, and not per component class, would be wrong on one of them.
TEST(LookingUpByClass, FindsTheComponentsOwnPartAskedAgainAndOnOtherObjects) {
    mb::Engine engine;
    engine.addScene("S", [](mb::Scene&) {});
    ASSERT_TRUE(engine.loadSceneNow("S"));
    mb::SceneObject* a = mb::SceneObject::create("A");
    a->add<Quiet>();
    Siren* siren = a->add<Siren>();
    Speaker* speaker = a->add<Speaker>();
    mb::SceneObject* b = mb::SceneObject::create("B");
    Speaker* other = b->add<Speaker>();
    b->add<Quiet>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first ask" : "asked again");
        EXPECT_EQ(a->component<Loud>(), static_cast<Loud*>(siren));
        EXPECT_EQ(a->component<Loud>()->volume, 3);
        // A derived class counts as a match, so the Siren is returned ahead of the plain Speaker
        // added after it.
        EXPECT_EQ(a->component<Speaker>(), static_cast<Speaker*>(siren));
        EXPECT_EQ(a->component<Siren>(), siren);
        EXPECT_EQ(a->component<Siren>()->pitch, 7);
        EXPECT_EQ(a->componentsOf<Loud>(), (std::vector<Loud*>{siren, speaker}));
        EXPECT_EQ(b->component<Loud>(), static_cast<Loud*>(other));
        EXPECT_EQ(b->component<Siren>(), nullptr);
        // Quiet was added second, after the Speaker, so it sits at index 1.
        EXPECT_EQ(b->component<Quiet>(), b->components()[1].get());
        EXPECT_EQ(engine.findFirst<Loud>(), static_cast<Loud*>(siren));
        // The Siren and the plain Speaker on A, and the Speaker on B.
        EXPECT_EQ(engine.findAll<Speaker>().size(), 3u);
    }
    // With the Siren gone, the same question must move on to the next component that has a Loud
    // part.
    mb::Object::destroy(siren);
    engine.step();
    EXPECT_EQ(a->component<Loud>(), static_cast<Loud*>(speaker)) << "a destroyed component is not found";
}

// More component classes than a look-up keeps answers for: the rest are still answered.
template <int... N>
void addNumbered(mb::SceneObject& o, std::integer_sequence<int, N...>) {
    (o.add<Numbered<N>>(), ...);
}
// The Siren comes after 140 classes without a Loud part, so the look-up has to get past all of
// them, whether or not their answers were kept. Quiet is on no component here, and the answer must
// then be null, not a stale hit.
TEST(LookingUpByClass, AnswersPastTheClassesItKeeps) {
    mb::Engine engine;
    engine.addScene("S", [](mb::Scene&) {});
    ASSERT_TRUE(engine.loadSceneNow("S"));
    mb::SceneObject* o = mb::SceneObject::create("Many");
    // The fold adds them in rising order of N, so Numbered<139> ends up at index 139 and the Siren
    // after it.
    addNumbered(*o, std::make_integer_sequence<int, 140>{});
    Siren* siren = o->add<Siren>();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(o->component<Loud>(), static_cast<Loud*>(siren));
        EXPECT_EQ(o->component<Numbered<139>>(), o->components()[139].get());
        EXPECT_EQ(o->component<Quiet>(), nullptr);
    }
}

// ---------------------------------------------------------------- operations bound by name

class Panel : public mb::Component {
    MB_COMPONENT(Panel)
    Entries calls;
    // The operations write to the panel's own list, not the shared journal, so two panels on one
    // object can be told apart. Their parameters differ in type to cover each conversion of the
    // argument.
    void Open() { calls.push_back("Open"); }
    void Choose(int i) { calls.push_back("Choose " + std::to_string(i)); }
    void Volume(float v) { calls.push_back(fmt::format("Volume {}", v)); }
    void Say(const std::string& s) { calls.push_back("Say " + s); }
};
// The string is the name callers use and must match exactly: "Open" is found, "open" is not.
MB_METHODS(Panel, mb::Component) {
    table.add("Open", &Panel::Open);
    table.add("Choose", &Panel::Choose);
    table.add("Volume", &Panel::Volume);
    table.add("Say", &Panel::Say);
}

// Inherits Panel's operations, replaces one and adds one.
class WidePanel : public Panel {
    MB_COMPONENT(WidePanel)
    void OpenWide() { calls.push_back("OpenWide"); }
    void Close() { calls.push_back("Close"); }
};
MB_METHODS(WidePanel, Panel) {
    // Takes the place of Panel's entry for the same name. Neither function is virtual, so it is
    // the table alone that leads "Open" to OpenWide here, while names not added again, such as
    // "Choose", still reach Panel's functions.
    table.add("Open", &WidePanel::OpenWide);
    table.add("Close", &WidePanel::Close);
}

// One call by name on a Panel or, if `wide`, a WidePanel. The expected text shows both which
// function ran and what its argument was converted to.
struct BindCase {
    bool wide;
    const char* method;
    mb::MethodArg arg;
    const char* expectedCall;  // nullptr: unknown name
};
class MethodBinding : public ::testing::TestWithParam<BindCase> {};

TEST_P(MethodBinding, CallsTheBoundOperationOrLogsAnError) {
    const BindCase& c = GetParam();
    mb::Engine engine;
    mb::SceneObject* o = mb::SceneObject::create("Menu");
    // Held as a Panel pointer in both cases, so the operations have to be looked up by the
    // object's real class: the wide one must answer "Open" with "OpenWide".
    Panel* panel = c.wide ? o->add<WidePanel>() : o->add<Panel>();
    LogCapture log;
    const bool found = panel->callByName(c.method, c.arg);
    EXPECT_EQ(found, c.expectedCall != nullptr);
    if (c.expectedCall) {
        EXPECT_EQ(panel->calls, Entries{c.expectedCall});
        EXPECT_EQ(log.count(spdlog::level::err, {}), 0);
    } else {
        EXPECT_TRUE(panel->calls.empty());
        // A miss is logged exactly once, and the message must name both the component's class and
        // the name asked for.
        EXPECT_EQ(log.count(spdlog::level::err,
                            {c.wide ? "'WidePanel'" : "'Panel'", "'" + std::string(c.method) + "'"}),
                  1);
    }
}

// An argument of another type is converted, not refused: the integer 2 reaches Volume as a float,
// a text that is given to Choose arrives as 0, and a missing argument reaches Say as an empty
// string.
INSTANTIATE_TEST_SUITE_P(
    Cases, MethodBinding,
    ::testing::Values(BindCase{false, "Open", {}, "Open"}, BindCase{false, "Choose", 3, "Choose 3"},
                      BindCase{false, "Choose", std::string("x"), "Choose 0"},
                      BindCase{false, "Volume", 0.25f, "Volume 0.25"},
                      BindCase{false, "Volume", 2, "Volume 2"},
                      BindCase{false, "Say", std::string("hi"), "Say hi"}, BindCase{false, "Say", {}, "Say "},
                      BindCase{false, "open", {}, nullptr}, BindCase{false, "Close", {}, nullptr},
                      BindCase{false, "", {}, nullptr}, BindCase{true, "Choose", 1, "Choose 1"},
                      BindCase{true, "Open", {}, "OpenWide"}, BindCase{true, "Close", {}, "Close"},
                      BindCase{true, "Shut", {}, nullptr}));

// Called on the object, a name goes to each component that has it, and one taker is enough for the
// call to return true.
TEST(MethodBindingOnObjects, ReachesEveryComponentWithTheNameAndLogsAMissUnlessQuiet) {
    mb::Engine engine;
    mb::SceneObject* o = mb::SceneObject::create("Menu");
    Panel* plain = o->add<Panel>();
    Panel* wide = o->add<WidePanel>();
    LogCapture log;
    EXPECT_TRUE(o->callByName("Open"));
    EXPECT_EQ(plain->calls, Entries{"Open"});
    EXPECT_EQ(wide->calls, Entries{"OpenWide"});
    // Only the wide panel has this name. The plain one is passed over without an error, as the
    // count of zero further down confirms.
    EXPECT_TRUE(o->callByName("Close"));
    EXPECT_EQ(plain->calls.size(), 1u);
    EXPECT_FALSE(o->callByName("Missing", {}, /*quiet=*/true));
    EXPECT_EQ(log.count(spdlog::level::err, {}), 0);
    // Here the error names the object, since no single component is to blame for the miss.
    EXPECT_FALSE(o->callByName("Missing"));
    EXPECT_EQ(log.count(spdlog::level::err, {"'Menu'", "'Missing'"}), 1);
}

// ---------------------------------------------------------------- main-thread queue

TEST(MainThreadQueue, CallbacksFromWorkerThreadsRunOnTheNextTickOnTheMainThread) {
    journal().clear();
    mb::Engine engine;
    recorded("R");
    engine.step();
    journal().clear();

    const std::thread::id mainId = std::this_thread::get_id();
    // Needs no lock although four threads post: it is the callbacks that append to it, and they
    // run one after another inside the step.
    std::vector<std::thread::id> ranOn;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&engine, &ranOn] {
            for (int i = 0; i < 25; ++i)
                engine.mainThread().post([&ranOn] { ranOn.push_back(std::this_thread::get_id()); });
        });
    // Joining first means every post has finished, so the checks on the queue cannot race with the
    // workers: 4 threads with 25 posts each leave 100 waiting.
    for (auto& w : workers) w.join();
    EXPECT_TRUE(ranOn.empty()) << "nothing runs before the tick";
    EXPECT_EQ(engine.mainThread().size(), 100u);

    // Writes to the journal and not to `ranOn`, so the count there stays at 100.
    engine.mainThread().post([] { note("callback"); });
    engine.step();
    ASSERT_EQ(ranOn.size(), 100u);
    for (std::thread::id id : ranOn) EXPECT_EQ(id, mainId);
    EXPECT_EQ(engine.mainThread().size(), 0u);
    EXPECT_LT(indexOf("callback"), indexOf("onFrame R")) << "callbacks run first in the frame";
}

TEST(MainThreadQueue, ACallbackPostedWhileDrainingWaitsForTheNextTick) {
    mb::Engine engine;
    int second = 0;
    // The inner post happens while the queue is being emptied. Were it run in the same tick, a
    // callback that keeps posting itself would never let the frame go on.
    engine.mainThread().post([&] { engine.mainThread().post([&] { ++second; }); });
    engine.step();
    EXPECT_EQ(second, 0);
    engine.step();
    EXPECT_EQ(second, 1);
}

// ---------------------------------------------------------------- layers

TEST(Layers, NamesAndMasks) {
    LogCapture log;
    // These names must be known without the test defining them, and index and name must undo each
    // other.
    for (const char* name : {"Default", "Wall", "Enemy"}) {
        const int layer = mb::Layers::index(name);
        ASSERT_GE(layer, 0) << name;
        EXPECT_EQ(mb::Layers::name(layer), name);
    }
    // A mask has one bit per layer, at the position of the layer's index.
    const uint32_t wallEnemy = mb::Layers::mask({"Wall", "Enemy"});
    EXPECT_EQ(wallEnemy,
              (1u << mb::Layers::index("Wall")) | (1u << mb::Layers::index("Enemy")));
    EXPECT_EQ(mb::Layers::index("Lava"), -1);
    // An unknown name adds no bit, and the rest of the mask stays usable. Its index of -1 must not
    // be used as a shift count.
    EXPECT_EQ(mb::Layers::mask({"Wall", "Lava"}), 1u << mb::Layers::index("Wall"));
    // The unknown name has been asked for twice by now, through index and through mask, yet one
    // warning is expected in all.
    EXPECT_EQ(log.count(spdlog::level::warn, {"'Lava'"}), 1);
    // Valid indices run from 0 to 31, one for each bit of the 32-bit mask; just outside either end
    // the name is empty.
    EXPECT_EQ(mb::Layers::name(32), "");
    EXPECT_EQ(mb::Layers::name(-1), "");
    EXPECT_FALSE(mb::Layers::define(mb::Layers::index("Wall"), "Lava"))
        << "a named layer is kept";
    EXPECT_FALSE(mb::Layers::define(32, "Lava"));
    // The last valid index is free and can be named. This has to stay at the end, since the checks
    // above rely on "Lava" being unknown.
    EXPECT_TRUE(mb::Layers::define(31, "Lava"));
    EXPECT_EQ(mb::Layers::index("Lava"), 31);
}

}  // namespace
