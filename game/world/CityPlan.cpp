/*
 * Works out where the parts of the city stand, as plain data computed from a CityLayout. planCity
 * goes through the blocks row by row, sends each to planPark or planBlock and adds its lamps, then
 * has planRoute lay out the traffic. The blocks share one stream of random numbers and one
 * building count, so the order of rolls is part of the result: adding or dropping one changes what
 * is rolled after it. Level areas are kept clear of buildings, trees, benches and lamps.
 */
#include "game/world/CityPlan.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace mb::game {

namespace {

// Seeded numbers that come out the same on every standard library (the distributions of <random>
// are not specified bit for bit, the engine is).
class Dice {
  public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    // Keeps the top 24 bits, which a float holds exactly. Converting all 32 could round up to 1
    // and break the open upper end.
    float unit() { return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    glm::vec2 range(glm::vec2 r) { return glm::vec2(range(r.x, r.y)); }
    // For n of 1 or less no number is drawn, so going from one facade colour to two shifts the
    // rolls that follow.
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(engine_() % static_cast<uint32_t>(n)); }

  private:
    std::mt19937 engine_;
};

float distanceToRect(glm::vec2 p, const CityRect& r) {
    // The clamp gives the rectangle's point nearest to p; for a p inside that is p itself, and the
    // distance is 0.
    const glm::vec2 q = glm::clamp(p, r.min, r.max);
    return glm::distance(p, q);
}

bool touchesLevel(const CityLayout& layout, const CityRect& r) {
    return std::any_of(layout.levels.begin(), layout.levels.end(),
                       [&](const CityLevelArea& a) { return distanceToRect(a.centre, r) <= a.radius; });
}

bool inLevel(const CityLayout& layout, glm::vec2 p) {
    return std::any_of(layout.levels.begin(), layout.levels.end(),
                       [&](const CityLevelArea& a) { return glm::distance(a.centre, p) <= a.radius; });
}

void planBlock(const CityLayout& layout, int column, int row, Dice& dice, int& buildingCount,
               CityPlan& plan) {
    const BuildingRules& rules = layout.buildings;
    const CityRect plot = layout.block(column, row).shrunk(layout.sidewalkWidth);
    const int n = rules.lotsPerSide;
    const float lot = (plot.size().x - rules.alley * static_cast<float>(n - 1)) / static_cast<float>(n);
    for (int lz = 0; lz < n; ++lz)
        for (int lx = 0; lx < n; ++lx) {
            // With 17 m lots and a 2 m alley the second lot starts 19 m into the plot.
            const glm::vec2 min =
                plot.min + glm::vec2(static_cast<float>(lx), static_cast<float>(lz)) * (lot + rules.alley);
            const CityRect lotRect{min, min + glm::vec2(lot)};
            // Rolled for every lot, cleared or not, so a level area moving elsewhere leaves the
            // other buildings as they were.
            const glm::vec4 back(dice.unit(), dice.unit(), dice.unit(), dice.unit());
            const float heightRoll = dice.unit();
            const int colourRoll = dice.below(static_cast<int>(rules.colours.size()));
            const int doorRoll = dice.below(4);
            const bool unitRoll = dice.unit() < 0.35f;
            if (touchesLevel(layout, lotRect)) {
                plan.plazas.push_back(lotRect);
                continue;
            }
            PlannedBuilding b;
            // Each edge has its own roll and moves inwards by less than setback, so the building
            // stays inside its lot.
            b.footprint = {lotRect.min + glm::vec2(back.x, back.y) * rules.setback,
                           lotRect.max - glm::vec2(back.z, back.w) * rules.setback};
            const bool tall = rules.tallRadius > 0.0f &&
                              glm::distance(lotRect.centre(), rules.tallCentre) < rules.tallRadius;
            const glm::vec2 h = tall ? rules.tallHeight : rules.height;
            b.height = h.x + (h.y - h.x) * heightRoll;
            b.colour = rules.colours[static_cast<size_t>(colourRoll)];
            b.rooftopUnit = unitRoll && b.height > 6.0f;
            // Counts across the whole city and skips cleared lots. With doorEvery at 6, the 6th,
            // 12th and 18th buildings are due a door.
            ++buildingCount;
            if (rules.doorEvery > 0 && buildingCount % rules.doorEvery == 0) {
                // Only a facade on the block's edge faces a street; interior lots face alleys.
                std::vector<Facade> street;
                if (lz == 0) street.push_back(Facade::South);
                if (lx == n - 1) street.push_back(Facade::East);
                if (lz == n - 1) street.push_back(Facade::North);
                if (lx == 0) street.push_back(Facade::West);
                // The middle lot of a 3 x 3 block has no street side and stays without a door even
                // when its turn comes. Otherwise there are 1, 2 or 4 choices, which divide the
                // four door rolls evenly.
                if (!street.empty()) {
                    b.hasDoor = true;
                    b.door = street[static_cast<size_t>(doorRoll) % street.size()];
                }
            }
            plan.buildings.push_back(b);
        }
}

void planPark(const CityLayout& layout, int column, int row, Dice& dice, CityPlan& plan) {
    const CityRect lawn = layout.block(column, row).shrunk(layout.sidewalkWidth);
    plan.parks.push_back(lawn);
    const CityRect inner = lawn.shrunk(2.5f);
    for (int i = 0; i < layout.furniture.treesPerPark; ++i) {
        PlannedTree t;
        t.position = {dice.range(inner.min.x, inner.max.x), dice.range(inner.min.y, inner.max.y)};
        t.height = dice.range(4.0f, 7.5f);
        t.crown = dice.range(2.5f, 4.5f);
        // Tested after the rolls, so a tree dropped for a level area does not change the ones
        // after it.
        if (!inLevel(layout, t.position)) plan.trees.push_back(t);
    }
    // Benches along the paths of a cross through the middle, facing it.
    const glm::vec2 c = lawn.centre();
    const float reach = lawn.size().x * 0.3f;
    for (int i = 0; i < layout.furniture.benchesPerPark; ++i) {
        const int arm = i % 4;
        // The first four benches take one arm each, the next four stand further out. A 36 m lawn
        // has a reach of 10.8 m, giving 4.32 m and 10.8 m from the middle.
        const float along = reach * (0.4f + 0.6f * static_cast<float>(i / 4 % 2));
        const glm::vec2 dirs[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        const glm::vec2 side(dirs[arm].y, -dirs[arm].x);
        PlannedBench b;
        b.position = c + dirs[arm] * along + side * 2.2f;
        // Turns the bench towards its path: on arm 0, which runs along +z, it stands 2.2 m to the
        // +x side and -90 faces -x.
        b.heading = static_cast<float>(arm) * 90.0f - 90.0f;
        if (!inLevel(layout, b.position)) plan.benches.push_back(b);
    }
}

// Right-hand side of a ground direction (x right of +z, as the engine's axes go).
glm::vec2 rightOf(glm::vec2 d) {
    return {d.y, -d.x};
}

glm::vec2 unitStep(glm::ivec2 from, glm::ivec2 to) {
    const glm::ivec2 d = to - from;
    return {static_cast<float>((d.x > 0) - (d.x < 0)), static_cast<float>((d.y > 0) - (d.y < 0))};
}

float headingOf(glm::vec2 d) {
    return glm::degrees(std::atan2(d.x, d.y));
}  // 0 faces +z, 90 faces +x

PlannedRoute planRoute(const CityLayout& layout, const TrafficRoute& r, Dice& dice) {
    PlannedRoute out;
    out.name = r.name;
    out.reverse = r.reverse;
    out.speed = r.speed;
    // Every crossing along the loop, in the layout's order.
    std::vector<glm::ivec2> crossings;
    for (size_t i = 0; i < r.corners.size(); ++i) {
        const glm::ivec2 a = r.corners[i], b = r.corners[(i + 1) % r.corners.size()];
        const glm::ivec2 step = glm::ivec2(unitStep(a, b));
        // Leaves out b, which the next leg adds as its own start. Corners [0, 0], [2, 0], [2, 1],
        // [0, 1] give six crossings, none twice.
        for (glm::ivec2 p = a; p != b; p += step) crossings.push_back(p);
    }
    const int n = static_cast<int>(crossings.size());
    // Driving order: the layout's, or backwards. Lanes are worked out for the way cars go.
    std::vector<int> order(static_cast<size_t>(n));
    // Maps a place in driving order to an index in the layout's order; at and lanePoint wrap it,
    // so -1 means the last crossing.
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = r.reverse ? n - 1 - i : i;
    auto at = [&](int k) {
        return crossings[static_cast<size_t>(order[static_cast<size_t>((k % n + n) % n)])];
    };
    const float lane = layout.grid.streetWidth * kLaneShare;
    out.waypoints.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const glm::vec2 in = unitStep(at(k - 1), at(k)), outDir = unitStep(at(k), at(k + 1));
        glm::vec2 offset = rightOf(in) * lane;
        // Going straight on needs one lane offset, and a second would push the car out of its
        // lane. Turning from +x to +z adds (0, -lane) and (lane, 0), which is where the two lanes
        // meet.
        if (outDir != in) offset += rightOf(outDir) * lane;  // a turn: the corner of the two lanes
        const glm::ivec2 c = at(k);
        out.waypoints[static_cast<size_t>(order[static_cast<size_t>(k)])] =
            layout.crossing(c.x, c.y) + offset;
    }
    auto lanePoint = [&](int k) {
        return out.waypoints[static_cast<size_t>(order[static_cast<size_t>((k % n + n) % n)])];
    };
    const int cars = std::min(r.cars, n);
    for (int j = 0; j < cars; ++j) {
        // Spreads the cars evenly: 5 cars on 12 crossings start at 0, 2, 4, 7 and 9. The cap at n
        // keeps these starts distinct.
        const int start = j * n / cars;  // driving-order index of the car's first target
        PlannedTrafficCar car;
        const glm::vec2 from = lanePoint(start - 1), to = lanePoint(start);
        // Puts the car a little short of halfway along the leg that leads to its first target.
        car.position = from + (to - from) * 0.45f;
        car.heading = headingOf(to - from);
        std::vector<int> ahead;
        for (int k = 0; k < n; ++k) ahead.push_back(order[static_cast<size_t>((start + k) % n)]);
        // A reversed car drives its list from the end, so its list is the way ahead backwards.
        if (r.reverse) std::reverse(ahead.begin(), ahead.end());
        car.targets = std::move(ahead);
        static const glm::vec3 paints[] = {{0.85f, 0.15f, 0.12f}, {0.15f, 0.35f, 0.8f}, {0.95f, 0.8f, 0.2f},
                                           {0.9f, 0.9f, 0.92f},   {0.1f, 0.1f, 0.12f},  {0.2f, 0.6f, 0.3f},
                                           {0.55f, 0.55f, 0.6f}};
        car.colour = paints[dice.below(static_cast<int>(std::size(paints)))];
        out.cars.push_back(std::move(car));
    }
    return out;
}

}  // namespace

CityPlan planCity(const CityLayout& layout) {
    CityPlan plan;
    Dice dice(layout.seed);
    int buildingCount = 0;
    for (int row = 0; row < layout.grid.rows; ++row)
        for (int column = 0; column < layout.grid.columns; ++column) {
            if (layout.isPark(column, row))
                planPark(layout, column, row, dice, plan);
            else
                planBlock(layout, column, row, dice, buildingCount, plan);
            if (layout.furniture.lamps) {
                const CityRect b = layout.block(column, row).shrunk(0.8f);
                for (glm::vec2 p : {b.min, glm::vec2(b.max.x, b.min.y), b.max, glm::vec2(b.min.x, b.max.y)})
                    if (!inLevel(layout, p)) plan.lamps.push_back(p);
            }
        }
    // A stream of its own, so changes to blocks or buildings do not repaint the traffic.
    Dice paint(layout.seed ^ 0x5eedu);
    for (const TrafficRoute& r : layout.routes) plan.routes.push_back(planRoute(layout, r, paint));
    return plan;
}

bool insideBuilding(const CityPlan& plan, glm::vec2 point, float margin) {
    // Shrinking by a negative margin grows the footprint on each side, and points on the grown
    // edge count as inside.
    return std::any_of(plan.buildings.begin(), plan.buildings.end(),
                       [&](const PlannedBuilding& b) { return b.footprint.shrunk(-margin).contains(point); });
}

}  // namespace mb::game
