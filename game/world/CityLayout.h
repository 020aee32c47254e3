#pragma once
// The city's layout description (assets/city.json): a grid of blocks with streets and sidewalks,
// the rules its seeded generator builds the buildings by, parks, the part of the city each of the
// eleven levels plays in, traffic routes and parked cars. A bad file stops start-up: the loader
// throws CityLayoutError with one message that names the file, the place in it and the problem.
//
// Coordinates: x and z on the ground, y up. Streets run along x and z between the blocks; street
// crossings are numbered by column 0..columns (west to east, growing x) and row 0..rows (south to
// north, growing z), so a city of C x R blocks has (C + 1) x (R + 1) crossings. Block (c, r) lies
// between crossings (c, r) and (c + 1, r + 1).
//
// Limits, checked as the file is read, with a margin over the shipped city (4 KB; 9 x 8 blocks of
// 42 m with 12 m streets, 2 lots a side, 5 parks of 10 trees and 4 benches, 6 routes of 4 corners
// with 28 cars in all, 11 parked cars) and below what would exhaust memory, the frame or the
// navigation crowd (256 agents, shared with civilians and enemies). A city at every limit at once
// builds in about 9 s and holds 50 MB where the shipped one takes 2 s and 40 MB:
//   file 128 KB; nesting 64; any text 256 bytes; 12 x 12 blocks; blocks up to 80 m, streets up to
//   24 m; 3 lots a side; 32 facade colours; 30 trees and 12 benches a park; 32 level areas; 16
//   routes of at most 32 corners and 12 cars, 48 traffic cars in all; 24 parked cars; 256 entries in
//   any other list.

#include "game/common/JsonRead.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game {

class CityLayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CityRect {
    glm::vec2 min{0.0f}, max{0.0f};  // x, z
    glm::vec2 centre() const { return (min + max) * 0.5f; }
    glm::vec2 size() const { return max - min; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    CityRect shrunk(float by) const { return {min + glm::vec2(by), max - glm::vec2(by)}; }
};

struct CityGrid {
    int columns = 0, rows = 0;  // blocks across (x) and along (z)
    float blockSize = 0.0f;     // side of a block, sidewalks included
    float streetWidth = 0.0f;   // kerb to kerb
    glm::vec2 centre{0.0f};     // middle of the city
};

struct BuildingRules {
    int lotsPerSide = 2;         // a block's building plot is cut into lotsPerSide x lotsPerSide lots
    float alley = 2.0f;          // gap between neighbouring lots
    float setback = 1.5f;        // a building stands back from its lot's edges by up to this much
    glm::vec2 height{8, 30};     // min, max
    glm::vec2 tallCentre{0.0f};  // buildings within tallRadius of here take tallHeight instead
    float tallRadius = 0.0f;
    glm::vec2 tallHeight{20, 50};
    float floorHeight = 3.5f;        // window bands every floor
    int doorEvery = 6;               // every n-th building gets an openable door (0: none)
    std::vector<glm::vec3> colours;  // facade colours, picked by the generator
};

struct StreetFurniture {
    bool lamps = true;  // a street lamp at each block corner
    int treesPerPark = 8;
    int benchesPerPark = 4;
};

// The part of the city where a level places its content: a clear square (no buildings) of
// `radius` around `centre`.
struct CityLevelArea {
    std::string name;
    glm::vec2 centre{0.0f};
    float radius = 0.0f;
};

// A closed loop along the streets through `corners` (street crossings, [column, row]); each leg
// runs along one street. Cars drive it on the right-hand lane, from the first corner onwards, or
// the other way round when `reverse`.
struct TrafficRoute {
    std::string name;
    std::vector<glm::ivec2> corners;
    bool reverse = false;
    int cars = 0;
    float speed = 2.0f;  // the cars' VehicleSpeed
};

struct ParkedCarSpot {
    glm::vec2 position{0.0f};
    float heading = 0.0f;  // degrees about y; 0 faces +z
};

struct CityLayout {
    std::string source;  // the file it came from, for messages
    uint32_t seed = 1;
    CityGrid grid;
    float sidewalkWidth = 3.0f;
    float kerbHeight = 0.15f;
    BuildingRules buildings;
    StreetFurniture furniture;
    std::vector<glm::ivec2> parks;  // blocks [column, row] that are parks
    std::vector<CityLevelArea> levels;
    std::vector<TrafficRoute> routes;
    std::vector<ParkedCarSpot> parkedCars;

    float pitch() const { return grid.blockSize + grid.streetWidth; }
    // The whole city, outer streets included.
    CityRect bounds() const;
    // Centre of street crossing (column, row).
    glm::vec2 crossing(int column, int row) const;
    // Block (column, row), sidewalks included.
    CityRect block(int column, int row) const;
    bool isPark(int column, int row) const;
};

inline constexpr const char* kCityFileName = "city.json";
inline constexpr int kCityLevelCount = 11;

inline constexpr JsonLimits kCityFileLimits{128 * 1024, 64, 256};
inline constexpr int kMaxCityColumns = 12;
inline constexpr int kMaxCityRows = 12;
inline constexpr float kMaxBlockSize = 80.0f;
inline constexpr float kMaxStreetWidth = 24.0f;
inline constexpr int kMaxLotsPerSide = 3;
inline constexpr size_t kMaxColours = 32;
inline constexpr int kMaxTreesPerPark = 30;
inline constexpr int kMaxBenchesPerPark = 12;
inline constexpr size_t kMaxCityLevelAreas = 32;
inline constexpr size_t kMaxRoutes = 16;
inline constexpr size_t kMaxRouteCorners = 32;
inline constexpr int kMaxCarsPerRoute = 12;
inline constexpr int kMaxTrafficCars = 48;
inline constexpr size_t kMaxParkedCars = 24;
inline constexpr size_t kMaxListEntries = 256;

// Reads and checks a layout file. Throws CityLayoutError.
CityLayout loadCityLayout(const std::filesystem::path& file);
// The same for text already in memory; `source` names it in messages.
CityLayout parseCityLayout(std::string_view text, const std::string& source);

}  // namespace mb::game
