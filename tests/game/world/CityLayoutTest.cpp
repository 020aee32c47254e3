// The city's layout file and the plan made from it: malformed descriptions are refused with a
// message naming the file, the place and the problem; the plan keeps buildings off streets and out
// of the levels' squares, puts every level's content of levels.json on open ground in its own
// part of the city, and lays the traffic routes on the right-hand lane of real streets.

#include "game/support/GameTestSupport.h"
#include "game/world/CityLayout.h"
#include "game/world/CityPlan.h"
#include "game/world/LevelData.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using mb::game::CityLayout;
using mb::game::CityLayoutError;
using mb::game::CityPlan;
using nlohmann::json;

// Parses the game's own city file anew on each call, so a test may alter its copy without touching
// another's. An unreadable file leaves the text empty, and json::parse then throws, which fails
// the calling test.
json assetJson() {
    std::ifstream in(mbtest::assetDir() / mb::game::kCityFileName);
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
}

// Loaded on first use and then shared, hence const: a test that needs a different layout copies it
// first. If loading throws, the static stays unset and the next call tries again.
const CityLayout& asset() {
    static const CityLayout layout = mb::game::loadCityLayout(mbtest::assetDir() / mb::game::kCityFileName);
    return layout;
}

// Planned once from asset() and shared by the tests that measure it; the same-seed test compares a
// fresh plan with this one.
const CityPlan& assetPlan() {
    static const CityPlan plan = mb::game::planCity(asset());
    return plan;
}

// One way to damage the game's city file. The name ends up in the test's name, so it must be
// unique and hold nothing but letters, digits and underscores.
struct Malformed {
    const char* name;
    std::function<void(json&)> spoil;
    const char* message;  // what the error must say after "city.json: "
};

class BadLayout : public ::testing::TestWithParam<Malformed> {};

// Starts from the game's valid file and changes it in one place, so the error must come from that
// change. The document is dumped back to text because the parser takes text.
TEST_P(BadLayout, IsRefusedWithTheFileThePlaceAndTheProblem) {
    json doc = assetJson();
    GetParam().spoil(doc);
    try {
        mb::game::parseCityLayout(doc.dump(), "city.json");
        // Reached when the parser lets the damaged text through. An exception of another type is
        // not caught here, and GoogleTest reports it as a failure.
        FAIL() << "accepted";
    } catch (const CityLayoutError& e) {
        const std::string what = e.what();
        // Searching backwards from position 0 can match at the very start or not at all, so this
        // tests the prefix.
        EXPECT_EQ(what.rfind("city.json: ", 0), 0u) << what;
        // A substring is enough, so a row may leave out parts that depend on the file, as "is
        // listed twice" does.
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
        // Bounds how much of the document a message may quote: the 200-character key and the
        // 20000-number list below would break it if repeated whole.
        EXPECT_LT(what.size(), 200u) << what;
    }
}

// The rows lean on the file's present contents, such as its nine park columns (0..8), six routes
// and eleven levels. A change to those in city.json can call for new indices or numbers here.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, BadLayout,
    ::testing::Values(
        Malformed{"MissingGrid", [](json& d) { d.erase("grid"); }, "top level: \"grid\" is missing"},
        Malformed{"NegativeColumns", [](json& d) { d["grid"]["columns"] = -3; },
                  "grid.columns: is -3; it must lie in 1..12"},
        Malformed{"MisspeltKey", [](json& d) { d["grid"]["colums"] = 4; }, "grid: unknown key \"colums\""},
        Malformed{"BlockSizeAsText", [](json& d) { d["grid"]["blockSize"] = "big"; },
                  "grid.blockSize: must be a number, not \"big\""},
        Malformed{"SidewalkFillsTheBlock", [](json& d) { d["sidewalk"]["width"] = 20; },
                  "sidewalk.width: leaves no room for buildings"},
        Malformed{"ColourAboveOne", [](json& d) { d["buildings"]["colours"][2][1] = 3; },
                  "buildings.colours[2][1]: is 3; it must lie in 0..1"},
        Malformed{"HeightsUpsideDown",
                  [](json& d) {
                      d["buildings"]["height"] = {30, 10};
                  },
                  "buildings.height: is [30,10]; the first value must not exceed the second"},
        Malformed{"ParkTwice", [](json& d) { d["parks"].push_back(d["parks"][0]); }, "is listed twice"},
        Malformed{"ParkOffTheGrid",
                  [](json& d) {
                      // Just the column is out of range, so the message must point at the pair's
                      // first entry, parks[1][0].
                      d["parks"][1] = {9, 0};
                  },
                  "parks[1][0]: is 9; it must lie in 0..8"},
        Malformed{"TenLevels", [](json& d) { d["levels"].erase(d["levels"].end() - 1); },
                  "levels: holds 10 entries; at least 11 are needed"},
        Malformed{"LevelOutsideTheCity",
                  [](json& d) {
                      d["levels"][3]["centre"] = {900, 0};
                  },
                  "levels[3].centre: [900, 0] lies outside the city"},
        Malformed{"LevelsOverlap", [](json& d) { d["levels"][1]["centre"] = d["levels"][0]["centre"]; },
                  "levels[1]: the area of \"Harbour\" overlaps the area of \"Downtown\""},
        Malformed{"DiagonalLeg",
                  [](json& d) {
                      // Going from [0, 0] to [8, 8] changes both coordinates, so no single street
                      // joins them. The error is placed at the corner where the leg begins, index
                      // 0, not at the one edited.
                      d["traffic"]["routes"][0]["corners"][1] = {8, 8};
                  },
                  "traffic.routes[0].corners[0]: the leg from [0, 0] to [8, 8] does not follow one street"},
        Malformed{"CornerOffTheGrid",
                  [](json& d) {
                      d["traffic"]["routes"][2]["corners"][1] = {6, 9};
                  },
                  "traffic.routes[2].corners[1][1]: is 9; it must lie in 0..8"},
        Malformed{
            "RouteTurnsBack",
            [](json& d) {
                // Each leg is straight and the loop closes, so the turn is the one fault: the
                // route runs from 0 to 5 along the first coordinate, then back to 2 on the same
                // street. The message names the corner where it turns, index 1.
                d["traffic"]["routes"][0]["corners"] = json::array({{0, 0}, {5, 0}, {2, 0}, {2, 3}, {0, 3}});
            },
            "traffic.routes[0].corners[1]: the route turns back on itself"},
        Malformed{"TwoCornerRoute",
                  [](json& d) {
                      // Both corners lie on one street, which leaves the number of corners as the
                      // fault.
                      d["traffic"]["routes"][1]["corners"] = json::array({{0, 0}, {4, 0}});
                  },
                  "traffic.routes[1].corners: holds 2 entries; at least 3 are needed"},
        Malformed{"ReverseAsText", [](json& d) { d["traffic"]["routes"][1]["reverse"] = "yes"; },
                  "traffic.routes[1].reverse: must be true or false"},
        Malformed{"ParkedCarOutside",
                  [](json& d) {
                      d["parkedCars"][0]["at"] = {0, -5000};
                  },
                  "parkedCars[0].at: [0, -5000] lies outside the city"},
        // Sizes a real city never reaches, refused before anything is built from them.
        Malformed{"ThousandParkedCars",
                  [](json& d) {
                      // Emptied first so that the count in the message is exactly 1000, whatever
                      // the file holds.
                      d["parkedCars"] = json::array();
                      // The nested braces make an object: nlohmann reads a list of pairs that
                      // start with a string as keys and values, here {"at": [0, 0]}.
                      for (int i = 0; i < 1000; ++i) d["parkedCars"].push_back({{"at", {0, 0}}});
                  },
                  "parkedCars: holds 1000 entries; at most 24 are allowed"},
        Malformed{"ThousandRoutes",
                  [](json& d) {
                      // Added to the routes already there, so the message counts 6 + 1000 = 1006.
                      for (int i = 0; i < 1000; ++i) d["traffic"]["routes"].push_back(d["traffic"]["routes"][0]);
                  },
                  "traffic.routes: holds 1006 entries; at most 16 are allowed"},
        Malformed{"TooManyCarsInAll",
                  [](json& d) {
                      // Twelve is the most one route may hold, so each passes by itself and the
                      // sum, 6 x 12 = 72, is what exceeds 48.
                      for (auto& r : d["traffic"]["routes"]) r["cars"] = 12;
                  },
                  "traffic.routes: the routes hold 72 cars; at most 48 are allowed in all"},
        Malformed{"CrowdedRoute", [](json& d) { d["traffic"]["routes"][3]["cars"] = 4685; },
                  "traffic.routes[3].cars: is 4685; it must lie in 0..12"},
        Malformed{"ForestParks", [](json& d) { d["furniture"]["treesPerPark"] = 200; },
                  "furniture.treesPerPark: is 200; it must lie in 0..30"},
        Malformed{"HugeGrid",
                  [](json& d) {
                      d["grid"]["columns"] = 64;
                  },
                  "grid.columns: is 64; it must lie in 1..12"},
        Malformed{"HugeBlocks", [](json& d) { d["grid"]["blockSize"] = 500; },
                  "grid.blockSize: is 500; it must lie in 8..80"},
        Malformed{"LongKey", [](json& d) { d["grid"][std::string(200, 'k')] = 1; },
                  "grid: unknown key \"kkkkkkkk"},
        Malformed{"HugeListForANumber",
                  [](json& d) {
                      d["grid"]["blockSize"] = json::array();
                      // The numbers and their commas take about 109000 bytes, which leaves room
                      // under the 131072-byte limit on the whole text. A much longer list would
                      // meet that limit first and give a different message.
                      for (int i = 0; i < 20000; ++i) d["grid"]["blockSize"].push_back(i);
                  },
                  "grid.blockSize: must be a number, not [0,1,2,"}),
    [](const ::testing::TestParamInfo<Malformed>& i) { return std::string(i.param.name); });

TEST(CityFile, BrokenJsonAndMissingFilesSayWhere) {
    try {
        // The text is 11 characters long, so column 12 is the place just past its end, where the
        // parser finds the input cut short.
        mb::game::parseCityLayout("{\"seed\": 3,", "broken.json");
        FAIL();
    } catch (const CityLayoutError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("broken.json: line 1, column 12: not valid JSON: ", 0), 0u) << e.what();
    }
    json many = assetJson();
    // Each entry dumps to 13 bytes with its comma, 130000 in all; the rest of the file carries the
    // text past 131072.
    for (int i = 0; i < 10000; ++i) many["parkedCars"].push_back({{"at", {0, 0}}});
    try {
        mb::game::parseCityLayout(many.dump(), "many.json");
        FAIL();
    } catch (const CityLayoutError& e) {
        // The exact size depends on the city file, so the words before and after the number are
        // looked for separately.
        EXPECT_NE(std::string(e.what()).find("many.json: is "), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("bytes; at most 131072 are allowed"), std::string::npos) << e.what();
    }
    try {
        mb::game::loadCityLayout(mbtest::assetDir() / "no-such-city.json");
        FAIL();
    } catch (const CityLayoutError& e) {
        // Searched for anywhere in the message, since the folder in front of the file name differs
        // between machines.
        EXPECT_NE(std::string(e.what()).find("no-such-city.json: does not exist"), std::string::npos)
            << e.what();
    }
}

// Apart from the eleven levels, the checks are lower bounds or comparisons, so the file can be
// tuned without editing them.
TEST(CityFile, TheGameFileDescribesElevenLevelsRoutesBothWaysAndParkedCars) {
    const CityLayout& l = asset();
    EXPECT_EQ(l.levels.size(), 11u);
    EXPECT_GE(l.parkedCars.size(), 11u);
    int reversed = 0, cars = 0;
    for (const auto& r : l.routes) {
        reversed += r.reverse ? 1 : 0;
        cars += r.cars;
    }
    EXPECT_GT(reversed, 0);
    // With the check above, this demands at least one reversed route and at least one that is not.
    EXPECT_LT(reversed, static_cast<int>(l.routes.size()));
    EXPECT_GT(cars, 20);
}

// Every building stands on its block's plot: off the streets and the sidewalks, and out of the
// levels' squares.
TEST(CityPlanTest, BuildingsStandOnTheirPlotsAndLeaveTheLevelsClear) {
    const CityLayout& l = asset();
    const CityPlan& plan = assetPlan();
    // Stops here if the plan is nearly empty, since the loop below would otherwise pass without
    // checking anything.
    ASSERT_GT(plan.buildings.size(), 100u);
    int doors = 0;
    for (const auto& b : plan.buildings) {
        bool onPlot = false;
        for (int r = 0; r < l.grid.rows && !onPlot; ++r)
            for (int c = 0; c < l.grid.columns && !onPlot; ++c) {
                // Shrinking by a hair less than the sidewalk's width lets a building flush with
                // its plot's edge pass despite float rounding.
                const auto plot = l.block(c, r).shrunk(l.sidewalkWidth - 1e-3f);
                // The plot is an axis-aligned rectangle, so if it holds two opposite corners of
                // the footprint it holds the whole footprint.
                onPlot = plot.contains(b.footprint.min) && plot.contains(b.footprint.max);
            }
        EXPECT_TRUE(onPlot) << "building at " << b.footprint.centre().x << ", " << b.footprint.centre().y;
        for (const auto& a : l.levels) {
            // Clamping the centre to the footprint gives the building's nearest point. For a
            // footprint from (0, 0) to (10, 10) and a centre at (14, 5) that is (10, 5), a
            // distance of 4; a centre inside the building gives 0 and fails.
            const glm::vec2 nearest = glm::clamp(a.centre, b.footprint.min, b.footprint.max);
            EXPECT_GT(glm::distance(nearest, a.centre), a.radius) << "a building in " << a.name;
        }
        // The plan does not tell this test whether a building counts as tall, so the bounds span
        // both height ranges.
        EXPECT_GE(b.height, std::min(l.buildings.height.x, l.buildings.tallHeight.x));
        EXPECT_LE(b.height, std::max(l.buildings.height.y, l.buildings.tallHeight.y));
        if (b.hasDoor) {
            ++doors;
            // A door opens onto the sidewalk: right in front of it there is no building.
            const glm::vec2 out[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            // The door's enum value indexes the table, so the table's order must follow the
            // enum's. The second component is the world's z.
            const glm::vec2 d = out[static_cast<int>(b.door)];
            const glm::vec2 half = b.footprint.size() * 0.5f;
            // The dot product picks the half size along the door's axis, and abs drops the sign. A
            // 10 x 6 building with door 3 gives d = (-1, 0) and |-5| + 2, a point 7 to the left of
            // the centre.
            const glm::vec2 front = b.footprint.centre() + d * (glm::abs(glm::dot(d, half)) + 2.0f);
            EXPECT_FALSE(mb::game::insideBuilding(plan, front)) << "a door facing a wall";
        }
    }
    // Makes sure the door check above ran on a fair number of doors.
    EXPECT_GT(doors, 5);
    EXPECT_FALSE(plan.plazas.empty());
}

TEST(CityPlanTest, TheSameSeedGivesTheSameCityAndAnotherSeedAnother) {
    const CityPlan again = mb::game::planCity(asset());
    ASSERT_EQ(again.buildings.size(), assetPlan().buildings.size());
    for (size_t i = 0; i < again.buildings.size(); ++i) {
        // Compared exactly, without a tolerance: the same seed must repeat the same arithmetic.
        EXPECT_EQ(again.buildings[i].height, assetPlan().buildings[i].height);
        EXPECT_EQ(again.buildings[i].footprint.min, assetPlan().buildings[i].footprint.min);
    }
    CityLayout other = asset();
    other.seed += 1;
    const CityPlan different = mb::game::planCity(other);
    int same = 0;
    for (size_t i = 0; i < std::min(different.buildings.size(), again.buildings.size()); ++i)
        same += different.buildings[i].height == again.buildings[i].height ? 1 : 0;
    // A few equal heights may turn up by chance. The loop stops at the shorter list because
    // another seed may give another number of buildings.
    EXPECT_LT(same, 5);
}

// The eleven levels of levels.json place their player and their content in the city's areas, one
// each, on open ground; the gates a car drives through ("win", "finish") stand on a street, on no
// block, and may lie away from the area (the drive is the point).
TEST(CityPlanTest, EveryLevelsContentLiesInItsOwnAreaOnOpenGround) {
    const mb::game::LevelSet levels = mb::game::loadLevels(mbtest::assetDir() / mb::game::kLevelsFileName);
    const CityLayout& l = asset();
    // The two files are matched by index, so unequal lengths must stop the test before l.levels[i]
    // is read.
    ASSERT_EQ(levels.levels.size(), l.levels.size());
    for (size_t i = 0; i < levels.levels.size(); ++i) {
        const auto& level = levels.levels[i];
        const auto& area = l.levels[i];
        EXPECT_EQ(level.name, area.name) << "level " << i << " plays in the district it is named after";
        std::vector<glm::vec3> points{level.playerStart};
        for (const auto& item : level.content) {
            if (item.kind == "win" || item.kind == "finish") {
                const glm::vec2 g(item.position.x, item.position.z);
                // The block is shrunk by the sidewalk's width, so the gate is tested against the
                // plot inside it.
                for (int row = 0; row < l.grid.rows; ++row)
                    for (int column = 0; column < l.grid.columns; ++column)
                        EXPECT_FALSE(l.block(column, row).shrunk(l.sidewalkWidth).contains(g))
                            << area.name << "'s " << item.kind << " gate stands on block " << column << ", " << row;
                // Keeps the gate out of points, and so out of the area and building checks below.
                continue;
            }
            points.push_back(item.position);
        }
        for (const auto& item : level.easyTask) points.push_back(item.position);
        for (const auto& item : level.enemies) points.push_back(item.position);
        for (const glm::vec3& p : points) {
            const glm::vec2 g(p.x, p.z);
            // The one-unit margin keeps content off the rim of the area.
            EXPECT_LE(glm::distance(g, area.centre), area.radius - 1.0f)
                << area.name << " at " << p.x << ", " << p.z;
            EXPECT_FALSE(mb::game::insideBuilding(assetPlan(), g, 1.0f))
                << area.name << " at " << p.x << ", " << p.z;
        }
    }
    for (const auto& spot : l.parkedCars)
        EXPECT_FALSE(mb::game::insideBuilding(assetPlan(), spot.position, 3.5f))
            << spot.position.x << ", " << spot.position.y;
}

// Cars keep to the right: every leg of every car's drive runs on the lane to the right of the
// street's middle, forwards and reversed routes alike.
TEST(CityPlanTest, RoutesRunOnTheRightHandLaneOfRealStreetsWhicheverWayTheyGo) {
    const CityLayout& l = asset();
    const float lane = l.grid.streetWidth * mb::game::kLaneShare;
    for (const auto& route : assetPlan().routes) {
        // A route without cars would skip the lane checks below and pass unexamined.
        ASSERT_FALSE(route.cars.empty()) << route.name;
        for (const auto& car : route.cars) {
            // The waypoints in the order the car drives them.
            std::vector<glm::vec2> drive;
            for (int t : car.targets) drive.push_back(route.waypoints[static_cast<size_t>(t)]);
            // A reversed route lists its targets against the driving direction. Left unturned,
            // each leg would point backwards, its right-hand side would flip, and the offset below
            // would come out as -lane.
            if (route.reverse) std::reverse(drive.begin(), drive.end());
            const glm::vec2 toFirst = drive.front() - car.position;
            // Heading is in degrees, with 0 along +z and 90 along +x, so the sine goes with x.
            const glm::vec2 facing(std::sin(glm::radians(car.heading)), std::cos(glm::radians(car.heading)));
            // A cosine of 0.99 allows about 8 degrees between the car's heading and the way to its
            // target.
            EXPECT_GT(glm::dot(glm::normalize(toFirst), facing), 0.99f)
                << route.name << ": faces its first target";
            for (size_t k = 0; k < drive.size(); ++k) {
                // The modulo joins the last waypoint to the first, so the closing leg is checked
                // as well.
                const glm::vec2 a = drive[k], b = drive[(k + 1) % drive.size()];
                const glm::vec2 mid = (a + b) * 0.5f, d = glm::normalize(b - a);
                // An assertion that ends the test, because the offset worked out below has meaning
                // only for legs parallel to an axis.
                ASSERT_TRUE(std::abs(d.x) > 0.999f || std::abs(d.y) > 0.999f)
                    << route.name << ": legs follow streets";
                // The street's middle line: the nearest crossing's coordinate across the leg.
                const glm::vec2 cross = l.crossing(0, 0);
                const float pitch = l.pitch();
                // Rounds to the nearest crossing. With crossings every 50 from (0, 0), a leg along
                // +z with its middle at (52, 70) snaps to (50, 50).
                const glm::vec2 snapped = cross + glm::round((mid - cross) / pitch) * pitch;
                const glm::vec2 right(d.y, -d.x);
                // Projecting onto the right-hand direction discards the distance along the leg: in
                // that example (2, 20) against (1, 0) gives 2. The sign matters, as a car on the
                // left would give a negative offset.
                const float offset = glm::dot(mid - snapped, right);
                EXPECT_NEAR(offset, lane, 0.01f)
                    << route.name << (route.reverse ? " (reversed)" : "") << " leg " << k;
            }
        }
    }
}

}  // namespace
