#pragma once
// The city worked out from its layout, before any scene object exists: every building's footprint
// and height, the clear squares of the levels, parks and their trees, lamps, and the traffic
// routes as lane waypoints with each car's start and waypoint order. The same layout (and seed)
// always gives the same plan.

#include "game/world/CityLayout.h"

#include <string>
#include <vector>

namespace mb::game {

// Sides of a footprint, for doors: which facade faces which way.
enum class Facade { South, East, North, West };  // -z, +x, +z, -x

struct PlannedBuilding {
    CityRect footprint;
    float height = 0.0f;
    glm::vec3 colour{0.7f};
    bool hasDoor = false;
    Facade door = Facade::South;  // the facade with the door (facing a street)
    bool rooftopUnit = false;
};

struct PlannedTree {
    glm::vec2 position{0.0f};
    float height = 5.0f;
    float crown = 3.0f;  // diameter
};

struct PlannedBench {
    glm::vec2 position{0.0f};
    float heading = 0.0f;  // degrees about y
};

// One traffic car: where it starts, which way it faces, and its own order of the route's
// waypoints (indices into PlannedRoute::waypoints) so that its first target is the waypoint just
// ahead of it rather than the route's first one.
struct PlannedTrafficCar {
    glm::vec2 position{0.0f};
    float heading = 0.0f;
    std::vector<int> targets;
    glm::vec3 colour{0.8f};
};

struct PlannedRoute {
    std::string name;
    bool reverse = false;
    float speed = 2.0f;
    // In the layout's order (corner by corner, every crossing between), each on the right-hand lane
    // for the way the route is driven.
    std::vector<glm::vec2> waypoints;
    std::vector<PlannedTrafficCar> cars;
};

struct CityPlan {
    std::vector<PlannedBuilding> buildings;
    std::vector<CityRect> plazas;  // lots left clear because a level plays there
    std::vector<CityRect> parks;   // lawn inside the park blocks' sidewalks
    std::vector<PlannedTree> trees;
    std::vector<PlannedBench> benches;
    std::vector<glm::vec2> lamps;
    std::vector<PlannedRoute> routes;
};

// Lane centres sit this far right of a street's middle line, as a share of the street's width.
inline constexpr float kLaneShare = 0.25f;

CityPlan planCity(const CityLayout& layout);

// True when the point lies inside (or within `margin` of) a building footprint of the plan.
bool insideBuilding(const CityPlan& plan, glm::vec2 point, float margin = 0.0f);

}  // namespace mb::game
