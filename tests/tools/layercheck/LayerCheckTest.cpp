// The layer check on small trees written for each case, and on the real source tree.
#include "LayerCheck.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, because an ofstream does not create them and would write
// nothing, without an error.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

struct IncludeCase {
    const char* label;
    const char* file;
    const char* include;  // the whole include line
    bool allowed;
};

class LayerCheck : public ::testing::TestWithParam<IncludeCase> {};

// Builds a tree with one source file and one include. A refused case must give exactly one
// violation, so an include that is reported twice for the same breach fails too.
TEST_P(LayerCheck, RefusesAnIncludeAgainstTheLayersAndOnlyThat) {
    const IncludeCase& c = GetParam();
    mbtest::TempDir root;
    // The order matters: play may include common but not scenes, and a folder such as extra is in
    // no position at all.
    write(root.path() / "game" / "ROOMS", "common\nplay\nscenes\n");
    write(root.path() / c.file, std::string("#pragma once\n") + c.include + "\n");
    const auto found = mbtools::checkLayers(root.path());
    if (c.allowed) {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(found.empty()) << found.front().why;
    } else {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].file, c.file);
        EXPECT_EQ(found[0].line, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayerCheck,
    ::testing::Values(
        IncludeCase{"EngineUp", "engine/core/A.h", "#include \"game/play/B.h\"", false},
        IncludeCase{"PlatformUp", "platform/touch/A.cpp", "#include \"app/Program.h\"", false},
        IncludeCase{"GameUp", "game/play/A.cpp", "#include \"app/desktop/X.h\"", false},
        IncludeCase{"GameDown", "game/play/A.cpp", "#include \"platform/touch/T.h\"", true},
        IncludeCase{"AppDown", "app/Program.cpp", "#include \"game/scenes/S.h\"", true},
        IncludeCase{"RoomDown", "game/scenes/S.cpp", "#include \"game/common/C.h\"", true},
        IncludeCase{"RoomSame", "game/play/A.cpp", "#include \"game/play/B.h\"", true},
        IncludeCase{"RoomUp", "game/common/C.h", "#include \"game/play/A.h\"", false},
        IncludeCase{"RoomUnlisted", "game/extra/E.cpp", "#include \"game/common/C.h\"", false},
        IncludeCase{"SdlInGame", "game/play/A.cpp", "#include <SDL.h>", false},
        IncludeCase{"SdlInApp", "app/desktop/W.cpp", "#include <SDL.h>", true},
        IncludeCase{"SqliteOutsidePrefs", "engine/core/A.cpp", "#include <sqlite3.h>", false},
        IncludeCase{"BulletInPhysics", "engine/physics/P.cpp", "#include <btBulletDynamicsCommon.h>", true},
        IncludeCase{"BulletInGame", "game/play/A.cpp", "#include <BulletDynamics/Vehicle/btRaycastVehicle.h>", false},
        IncludeCase{"DetourInGame", "game/actors/A.cpp", "#include <DetourCrowd.h>", false},
        IncludeCase{"GlInEngine", "engine/render/R.cpp", "#include <epoxy/gl.h>", false},
        IncludeCase{"StandardLibrary", "game/play/A.cpp", "#include <vector>", true}),
    [](const auto& p) { return std::string(p.param.label); });

// Two entries come back here: one for the list itself, and one for the include, since play has no
// place in an empty list.
TEST(LayerCheckRooms, AMissingRoomListIsItselfAViolation) {
    mbtest::TempDir root;
    write(root.path() / "game" / "play" / "A.cpp", "#include \"game/common/C.h\"\n");
    EXPECT_FALSE(mbtools::checkLayers(root.path()).empty());
}

#ifdef MB_SOURCE_ROOT
// Built only when MB_SOURCE_ROOT is defined. Each violation becomes a failure of its own, so one
// run names them all with file and line.
TEST(LayerCheckTree, TheSourceTreeKeepsToItsLayers) {
    const auto found = mbtools::checkLayers(MB_SOURCE_ROOT);
    for (const auto& v : found) ADD_FAILURE() << v.file << ":" << v.line << ": " << v.include << ": " << v.why;
    EXPECT_TRUE(found.empty());
}
#endif

}  // namespace
