/*
 * Turns the JSON text of a city into a checked CityLayout, or throws CityLayoutError at the first
 * problem found. loadCityLayout reads the text and passes it to parseCityLayout, which parses it
 * and calls readLayout. That wraps the document in a Node and hands its sections to the read
 * functions, which fill one shared CityLayout. Their order matters: the grid comes first because
 * sidewalks, buildings, parks, levels, routes and parked cars are checked against it. The geometry
 * functions of CityLayout work from the same grid.
 */
#include "game/world/CityLayout.h"

#include "game/common/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace mb::game {

namespace {

using nlohmann::json;

// A value in the file and where it is ("traffic.routes[2].corners"), so every complaint can say
// exactly which entry is wrong: "<file>: <where>: <what>".
struct Node {
    // Both references point at data owned elsewhere, so a Node must not outlive the source string
    // or the parsed document. Child nodes refer into that same document.
    const std::string& source;
    const json& v;
    std::string path;

    [[noreturn]] void fail(const std::string& what) const {
        throw CityLayoutError(fmt::format("{}: {}: {}", source, path.empty() ? "top level" : path, what));
    }
    std::string childPath(const std::string& key) const { return path.empty() ? key : path + "." + key; }

    // An object holding only the given keys; a misspelt key is an error rather than a silent default.
    void expectObject(std::initializer_list<const char*> keys) const {
        if (!v.is_object()) fail(fmt::format("must be an object, not {}", jsonExcerpt(v)));
        for (const auto& [key, value] : v.items()) {
            (void)value;
            if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; })) {
                std::string known;
                for (const char* k : keys) known += (known.empty() ? "" : ", ") + std::string(k);
                fail(fmt::format("unknown key {} (known: {})", quotedExcerpt(key), known));
            }
        }
    }
    bool has(const char* key) const { return v.contains(key); }
    Node operator[](const char* key) const {
        // For keys that must be there. Readers ask has() first about a key that may be left out,
        // and supply the default themselves.
        auto it = v.find(key);
        if (it == v.end()) fail(fmt::format("\"{}\" is missing", key));
        return {source, *it, childPath(key)};
    }
    // The index is not checked here, so callers first make sure that the value is an array and
    // long enough.
    Node at(size_t i) const { return {source, v[i], fmt::format("{}[{}]", path, i)}; }

    std::vector<Node> list(size_t minSize = 0, size_t maxSize = kMaxListEntries) const {
        if (!v.is_array()) fail(fmt::format("must be a list, not {}", jsonExcerpt(v)));
        if (v.size() < minSize)
            fail(fmt::format("holds {} entries; at least {} are needed", v.size(), minSize));
        if (v.size() > maxSize)
            fail(fmt::format("holds {} entries; at most {} are allowed", v.size(), maxSize));
        std::vector<Node> out;
        for (size_t i = 0; i < v.size(); ++i) out.push_back(at(i));
        return out;
    }
    float number(float lo, float hi) const {
        if (!v.is_number()) fail(fmt::format("must be a number, not {}", jsonExcerpt(v)));
        const double d = v.get<double>();
        // Compared as a double, before narrowing, so a value like 1e300 is refused instead of
        // turning into an infinite float.
        if (!std::isfinite(d) || d < lo || d > hi)
            fail(fmt::format("is {}; it must lie in {}..{}", jsonExcerpt(v), lo, hi));
        return static_cast<float>(d);
    }
    int integer(int lo, int hi) const {
        // A value written 2.0 counts as floating point and is refused. Reading 64 bits before the
        // range test means 4294967297 is reported as too large, not wrapped round to 1.
        if (!v.is_number_integer()) fail(fmt::format("must be a whole number, not {}", jsonExcerpt(v)));
        const int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) fail(fmt::format("is {}; it must lie in {}..{}", i, lo, hi));
        return static_cast<int>(i);
    }
    bool boolean() const {
        if (!v.is_boolean()) fail(fmt::format("must be true or false, not {}", jsonExcerpt(v)));
        return v.get<bool>();
    }
    std::string text() const {
        if (!v.is_string() || v.get<std::string>().empty())
            fail(fmt::format("must be a non-empty text, not {}", jsonExcerpt(v)));
        return v.get<std::string>();
    }
    glm::vec2 pair(float lo, float hi) const {
        if (!v.is_array() || v.size() != 2) fail(fmt::format("must be a pair [a, b], not {}", jsonExcerpt(v)));
        return {at(0).number(lo, hi), at(1).number(lo, hi)};
    }
    // Both limits are inclusive. Parks pass columns - 1 because they name blocks, while routes
    // pass columns because they name crossings, of which there is one more: 9 columns give blocks
    // 0..8 and crossings 0..9.
    glm::ivec2 cell(int maxColumn, int maxRow) const {
        if (!v.is_array() || v.size() != 2)
            fail(fmt::format("must be a pair [column, row], not {}", jsonExcerpt(v)));
        return {at(0).integer(0, maxColumn), at(1).integer(0, maxRow)};
    }
    // A [low, high] range with low <= high.
    glm::vec2 range(float lo, float hi) const {
        const glm::vec2 r = pair(lo, hi);
        if (r.x > r.y) fail(fmt::format("is {}; the first value must not exceed the second", jsonExcerpt(v)));
        return r;
    }
    glm::vec3 colour() const {
        if (!v.is_array() || v.size() != 3) fail(fmt::format("must be a colour [r, g, b], not {}", jsonExcerpt(v)));
        return {at(0).number(0, 1), at(1).number(0, 1), at(2).number(0, 1)};
    }
};

constexpr float kFar = 100000.0f;  // no coordinate of a sane city reaches this

void readGrid(const Node& n, CityLayout& c) {
    n.expectObject({"columns", "rows", "blockSize", "streetWidth", "centre"});
    c.grid.columns = n["columns"].integer(1, kMaxCityColumns);
    c.grid.rows = n["rows"].integer(1, kMaxCityRows);
    c.grid.blockSize = n["blockSize"].number(8.0f, kMaxBlockSize);
    c.grid.streetWidth = n["streetWidth"].number(4.0f, kMaxStreetWidth);
    c.grid.centre = n.has("centre") ? n["centre"].pair(-kFar, kFar) : glm::vec2(0.0f);
}

void readSidewalk(const Node& n, CityLayout& c) {
    n.expectObject({"width", "kerb"});
    c.sidewalkWidth = n["width"].number(0.5f, 20.0f);
    c.kerbHeight = n.has("kerb") ? n["kerb"].number(0.0f, 0.4f) : 0.15f;
    // A sidewalk runs along both sides, and 4 m must remain between them. In a 42 m block 19 m
    // just passes, as 2 x 19 + 4 = 42.
    if (2.0f * c.sidewalkWidth + 4.0f > c.grid.blockSize)
        n["width"].fail(fmt::format("leaves no room for buildings in a block of {} m", c.grid.blockSize));
}

void readBuildings(const Node& n, CityLayout& c) {
    n.expectObject(
        {"lotsPerSide", "alley", "setback", "height", "tall", "floorHeight", "doorEvery", "colours"});
    BuildingRules& b = c.buildings;
    b.lotsPerSide = n["lotsPerSide"].integer(1, kMaxLotsPerSide);
    b.alley = n.has("alley") ? n["alley"].number(0.0f, 20.0f) : 2.0f;
    b.setback = n.has("setback") ? n["setback"].number(0.0f, 10.0f) : 1.5f;
    b.height = n["height"].range(2.0f, 400.0f);
    // Without this section tallRadius stays 0, which planBlock takes as no tall district. Once the
    // section is given, all three of its keys are required.
    if (n.has("tall")) {
        const Node t = n["tall"];
        t.expectObject({"centre", "radius", "height"});
        b.tallCentre = t["centre"].pair(-kFar, kFar);
        b.tallRadius = t["radius"].number(0.0f, kFar);
        b.tallHeight = t["height"].range(2.0f, 400.0f);
    }
    b.floorHeight = n.has("floorHeight") ? n["floorHeight"].number(2.0f, 10.0f) : 3.5f;
    // Leaving the key out means no doors: the 0 replaces the 6 that BuildingRules starts with.
    b.doorEvery = n.has("doorEvery") ? n["doorEvery"].integer(0, 1000) : 0;
    // At least one colour is required because planBlock indexes this list for its buildings
    // without testing for an empty one.
    for (const Node& col : n["colours"].list(1, kMaxColours)) b.colours.push_back(col.colour());

    const float plot = c.grid.blockSize - 2.0f * c.sidewalkWidth;
    // The same lot size as planBlock works out, so the two must change together. A 42 m block with
    // 3 m sidewalks has a 36 m plot; two lots with a 2 m alley are 17 m each. The setback counts
    // twice because a building may lose nearly all of it on both sides: 1.5 m leaves 14 m.
    const float lot =
        (plot - b.alley * static_cast<float>(b.lotsPerSide - 1)) / static_cast<float>(b.lotsPerSide);
    if (lot - 2.0f * b.setback < 3.0f)
        n.fail(
            fmt::format("{} lots per side with {} m alleys and {} m setbacks leave buildings under 3 m wide",
                        b.lotsPerSide, b.alley, b.setback));
}

void readFurniture(const Node& n, CityLayout& c) {
    n.expectObject({"lamps", "treesPerPark", "benchesPerPark"});
    // Keys left out keep the defaults of StreetFurniture, as happens when the whole section is
    // missing.
    if (n.has("lamps")) c.furniture.lamps = n["lamps"].boolean();
    if (n.has("treesPerPark")) c.furniture.treesPerPark = n["treesPerPark"].integer(0, kMaxTreesPerPark);
    if (n.has("benchesPerPark")) c.furniture.benchesPerPark = n["benchesPerPark"].integer(0, kMaxBenchesPerPark);
}

void readParks(const Node& n, CityLayout& c) {
    for (const Node& p : n.list(0, static_cast<size_t>(c.grid.columns * c.grid.rows))) {
        const glm::ivec2 cell = p.cell(c.grid.columns - 1, c.grid.rows - 1);
        if (std::find(c.parks.begin(), c.parks.end(), cell) != c.parks.end())
            p.fail(fmt::format("block [{}, {}] is listed twice", cell.x, cell.y));
        c.parks.push_back(cell);
    }
}

void readLevels(const Node& n, CityLayout& c) {
    const CityRect city = c.bounds();
    for (const Node& l : n.list(kCityLevelCount, kMaxCityLevelAreas)) {
        l.expectObject({"name", "centre", "radius"});
        CityLevelArea a;
        a.name = l["name"].text();
        a.centre = l["centre"].pair(-kFar, kFar);
        a.radius = l["radius"].number(2.0f, 1000.0f);
        // Just the centre has to lie inside; the radius may reach past the city's edge.
        if (!city.contains(a.centre))
            l["centre"].fail(fmt::format("[{}, {}] lies outside the city ({}..{} x {}..{})", a.centre.x,
                                         a.centre.y, city.min.x, city.max.x, city.min.y, city.max.y));
        // Comparing with the areas accepted so far covers each pair once. Areas of radius 30 and
        // 20 need centres at least 50 m apart; exactly 50 passes, since touching is not
        // overlapping.
        for (const CityLevelArea& other : c.levels)
            if (glm::distance(other.centre, a.centre) < other.radius + a.radius)
                l.fail(fmt::format(
                    "the area of \"{}\" overlaps the area of \"{}\"; each level needs a part of its own",
                    a.name, other.name));
        c.levels.push_back(std::move(a));
    }
}

void readRoute(const Node& n, CityLayout& c) {
    n.expectObject({"name", "corners", "reverse", "cars", "speed"});
    TrafficRoute r;
    r.name = n["name"].text();
    const Node corners = n["corners"];
    for (const Node& p : corners.list(3, kMaxRouteCorners)) r.corners.push_back(p.cell(c.grid.columns, c.grid.rows));
    // The index wraps, so the leg from the last corner back to the first is checked too. planRoute
    // depends on this: it steps from a towards b one crossing at a time until it meets b, and on a
    // slanting leg from [0, 0] to [2, 1] it would go through [1, 1] and [2, 2] and never end.
    for (size_t i = 0; i < r.corners.size(); ++i) {
        const glm::ivec2 a = r.corners[i], b = r.corners[(i + 1) % r.corners.size()];
        if (a == b) corners.at(i).fail("repeats the corner before it");
        if (a.x != b.x && a.y != b.y)
            corners.at(i).fail(fmt::format("the leg from [{}, {}] to [{}, {}] does not follow one street",
                                           a.x, a.y, b.x, b.y));
    }
    // A separate pass, because the signs are plain street directions only once the legs are known
    // to be straight. With corners [0, 0], [2, 0], [1, 0] the route enters [2, 0] along (1, 0) and
    // leaves along (-1, 0), which is refused; going straight on is allowed.
    for (size_t i = 0; i < r.corners.size(); ++i) {
        const size_t k = r.corners.size();
        const glm::ivec2 prev = r.corners[(i + k - 1) % k], here = r.corners[i],
                         next = r.corners[(i + 1) % k];
        const glm::ivec2 in = glm::sign(here - prev), out = glm::sign(next - here);
        if (in == -out)
            corners.at(i).fail("the route turns back on itself here; a route is a loop round blocks");
    }
    r.reverse = n.has("reverse") ? n["reverse"].boolean() : false;
    r.cars = n.has("cars") ? n["cars"].integer(0, kMaxCarsPerRoute) : 0;
    r.speed = n.has("speed") ? n["speed"].number(0.1f, 60.0f) : 2.0f;
    c.routes.push_back(std::move(r));
}

void readParkedCars(const Node& n, CityLayout& c) {
    const CityRect city = c.bounds();
    for (const Node& p : n.list(0, kMaxParkedCars)) {
        p.expectObject({"at", "heading"});
        ParkedCarSpot s;
        s.position = p["at"].pair(-kFar, kFar);
        s.heading = p.has("heading") ? p["heading"].number(-360.0f, 360.0f) : 0.0f;
        if (!city.contains(s.position))
            p["at"].fail(fmt::format("[{}, {}] lies outside the city", s.position.x, s.position.y));
        c.parkedCars.push_back(s);
    }
}

// Declared ahead because parseCityLayout calls it before its body, which follows in the second
// unnamed namespace.
CityLayout readLayout(const json& root, const std::string& source);

}  // namespace

CityRect CityLayout::bounds() const {
    // There is one more street than there are blocks, hence the extra streetWidth. Nine 42 m
    // blocks with 12 m streets span 9 x 54 + 12 = 498 m, or -249..249 around a centre of 0.
    const glm::vec2 size(static_cast<float>(grid.columns) * pitch() + grid.streetWidth,
                         static_cast<float>(grid.rows) * pitch() + grid.streetWidth);
    return {grid.centre - size * 0.5f, grid.centre + size * 0.5f};
}

glm::vec2 CityLayout::crossing(int column, int row) const {
    // In that city crossing 0 lies half a street in from the edge, at -243, and crossing 9 at 243.
    const CityRect b = bounds();
    const float half = grid.streetWidth * 0.5f;
    return {b.min.x + half + static_cast<float>(column) * pitch(),
            b.min.y + half + static_cast<float>(row) * pitch()};
}

CityRect CityLayout::block(int column, int row) const {
    // Half a street on from its lower crossing: block 0 runs from -237 to -195, and crossing 1
    // follows at -189.
    const glm::vec2 corner = crossing(column, row) + glm::vec2(grid.streetWidth * 0.5f);
    return {corner, corner + glm::vec2(grid.blockSize)};
}

bool CityLayout::isPark(int column, int row) const {
    return std::find(parks.begin(), parks.end(), glm::ivec2(column, row)) != parks.end();
}

CityLayout parseCityLayout(std::string_view text, const std::string& source) {
    json root;
    if (std::string problem = parseJson(text, root, kCityFileLimits); !problem.empty())
        throw CityLayoutError(fmt::format("{}: {}", source, problem));
    try {
        return readLayout(root, source);
    } catch (const json::exception& e) {
        // The checks leave the JSON library nothing to refuse; should one slip through, it is still
        // the one line naming the file.
        throw CityLayoutError(fmt::format("{}: cannot be read: {:.100}", source, e.what()));
    }
}

namespace {

CityLayout readLayout(const json& root, const std::string& source) {
    const Node top{source, root, ""};
    // Checked before any section is read, so a misspelt optional one is reported, not skipped as
    // absent.
    top.expectObject(
        {"seed", "grid", "sidewalk", "buildings", "furniture", "parks", "levels", "traffic", "parkedCars"});
    CityLayout c;
    c.source = source;
    // The upper limit keeps the seed within the int that integer() returns, so the cast keeps its
    // value.
    c.seed = static_cast<uint32_t>(top["seed"].integer(0, INT32_MAX));
    readGrid(top["grid"], c);
    readSidewalk(top["sidewalk"], c);
    readBuildings(top["buildings"], c);
    if (top.has("furniture")) readFurniture(top["furniture"], c);
    if (top.has("parks")) readParks(top["parks"], c);
    readLevels(top["levels"], c);
    const Node traffic = top["traffic"];
    traffic.expectObject({"routes"});
    const Node routes = traffic["routes"];
    for (const Node& r : routes.list(0, kMaxRoutes)) readRoute(r, c);
    // The limit for one route is not enough on its own: 16 routes of 12 cars would make 192, so
    // the sum is held to 48 as well.
    int cars = 0;
    for (const TrafficRoute& r : c.routes) cars += r.cars;
    if (cars > kMaxTrafficCars)
        routes.fail(fmt::format("the routes hold {} cars; at most {} are allowed in all", cars, kMaxTrafficCars));
    if (top.has("parkedCars")) readParkedCars(top["parkedCars"], c);
    return c;
}

}  // namespace

CityLayout loadCityLayout(const std::filesystem::path& file) {
    std::string text;
    if (std::string problem = readTextFile(file, text, kCityFileLimits.maxBytes); !problem.empty())
        throw CityLayoutError(fmt::format("{}: {}", file.string(), problem));
    return parseCityLayout(text, file.string());
}

}  // namespace mb::game
