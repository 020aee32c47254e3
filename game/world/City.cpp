#include "game/world/City.h"

#include "engine/anim/Animator.h"
#include "engine/core/Layers.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Render.h"
#include "game/actors/TrafficVehicleAI.h"
#include "game/actors/VehicleCollisionDetect.h"
#include "game/play/Climbable.h"
#include "game/play/DoorOpen.h"
#include "game/actors/InputSystem.h"
#include "game/play/MyMinimap.h"
#include "game/world/CityDoorSwing.h"
#include "platform/minimap/Minimap.h"
#include "platform/vehicle/CarController.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace mb::game {

namespace {

constexpr glm::vec4 kAsphalt{0.22f, 0.23f, 0.25f, 1};
constexpr glm::vec4 kCentreLine{0.93f, 0.80f, 0.25f, 1};
constexpr glm::vec4 kSidewalk{0.60f, 0.60f, 0.58f, 1};
constexpr glm::vec4 kLawn{0.32f, 0.54f, 0.27f, 1};
constexpr glm::vec4 kPlaza{0.74f, 0.67f, 0.55f, 1};
constexpr glm::vec4 kOutskirts{0.40f, 0.50f, 0.30f, 1};
constexpr glm::vec4 kWindows{0.16f, 0.22f, 0.32f, 1};
constexpr glm::vec4 kRoofUnit{0.48f, 0.49f, 0.50f, 1};
constexpr glm::vec4 kDoorLeaf{0.42f, 0.26f, 0.14f, 1};
constexpr glm::vec4 kTyre{0.08f, 0.08f, 0.09f, 1};
constexpr glm::vec4 kGlass{0.20f, 0.28f, 0.36f, 1};

constexpr float kWallThickness = 0.4f;
constexpr float kDoorWidth = 1.8f;
constexpr float kDoorHeight = 2.6f;

// The car's shape, shared by traffic and drivable cars; the origin is the ground point.
constexpr glm::vec3 kCarBody{1.9f, 1.3f, 4.3f};
constexpr float kCarBodyBottom = 0.35f;

glm::vec4 rgba(glm::vec3 c) {
    return {c, 1.0f};
}

MeshRenderer* drawBox(SceneObject& o, glm::vec3 offset, glm::vec3 size, glm::vec4 colour,
                      PrimitiveShape shape = PrimitiveShape::Box) {
    auto* r = o.add<MeshRenderer>();
    r->shape = shape;
    r->localOffset = offset;
    r->localSize = size;
    r->colour = colour;
    return r;
}

BoxCollider* solid(SceneObject& o, glm::vec3 centre, glm::vec3 size, bool trigger = false) {
    auto* c = o.add<BoxCollider>();
    c->center = centre;
    c->size = size;
    c->isTrigger = trigger;
    return c;
}

void navSource(SceneObject& o, glm::vec3 centre, glm::vec3 size, bool walkable) {
    o.add<NavMeshSource>([&](NavMeshSource& s) {
        s.walkable = walkable;
        s.center = centre;
        s.size = size;
    });
}

// Every object of the city hangs under its root, in the root's scene.
SceneObject* child(const std::string& name, Transform& parent, glm::vec3 localPosition) {
    SceneObject* o = parent.sceneObject()->scene()->createObject(name, &parent);
    o->transform().setLocalPosition(localPosition);
    return o;
}

// A slab on the ground with its top at `top`: drawn, solid, and walkable.
SceneObject* slab(const std::string& name, Transform& parent, const CityRect& r, float bottom, float top,
                 glm::vec4 colour, bool walkable = true, bool solidSlab = true) {
    const glm::vec2 c = r.centre();
    SceneObject* o = child(name, parent, {c.x, 0.0f, c.y});
    const glm::vec3 size(r.size().x, top - bottom, r.size().y);
    const glm::vec3 centre(0.0f, (top + bottom) * 0.5f, 0.0f);
    drawBox(*o, centre, size, colour);
    if (solidSlab) solid(*o, centre, size);
    if (walkable) navSource(*o, centre, size, true);
    return o;
}

// A wall piece of a building: solid, on the "Wall" layer, climbable, cutting the navmesh.
void wallPiece(SceneObject& building, const std::string& name, glm::vec3 centre, glm::vec3 size,
               glm::vec3 colour, int wallLayer) {
    SceneObject* w = child(name, building.transform(), centre);
    w->layer = wallLayer;
    drawBox(*w, {}, size, rgba(colour));
    solid(*w, {}, size);
    navSource(*w, {}, size, false);
    w->add<Climbable>();
}

void windowBands(SceneObject& o, glm::vec2 size, float height, float floorHeight) {
    for (float y = floorHeight + 1.0f; y + 1.6f < height; y += floorHeight)
        drawBox(o, {0, y + 0.6f, 0}, {size.x + 0.12f, 1.2f, size.y + 0.12f}, kWindows);
}

struct FacadeFrame {
    glm::vec3 centre;  // middle of the facade at ground level, building-local
    glm::vec3 along;   // runs along the facade
    glm::vec3 outward;
    float length;
    float yaw;  // turns local +x onto `along` and local -z onto `outward`
};

FacadeFrame facadeFrame(Facade f, glm::vec2 size) {
    switch (f) {
        case Facade::South:
            return {{0, 0, -size.y * 0.5f}, {1, 0, 0}, {0, 0, -1}, size.x, 0.0f};
        case Facade::East:
            return {{size.x * 0.5f, 0, 0}, {0, 0, 1}, {1, 0, 0}, size.y, -90.0f};
        case Facade::North:
            return {{0, 0, size.y * 0.5f}, {-1, 0, 0}, {0, 0, 1}, size.x, 180.0f};
        case Facade::West:
            break;
    }
    return {{-size.x * 0.5f, 0, 0}, {0, 0, -1}, {-1, 0, 0}, size.y, 90.0f};
}

struct Context {
    const CityLayout& layout;
    CityInfo& info;
    int wallLayer;
    int vehicleLayer;
    Transform* doors = nullptr;  // where the doors' triggers go
};

// A solid building: one box on the "Wall" layer.
void solidBuilding(Context& ctx, SceneObject& o, const PlannedBuilding& b) {
    const glm::vec2 size = b.footprint.size();
    const glm::vec3 box(size.x, b.height, size.y), centre(0, b.height * 0.5f, 0);
    o.layer = ctx.wallLayer;
    drawBox(o, centre, box, rgba(b.colour));
    solid(o, centre, box);
    navSource(o, centre, box, false);
    o.add<Climbable>();
}

// A hollow building with an openable door: four walls (the door's facade cut round the opening),
// a roof, the door leaf on its hinge and the door's trigger on the sidewalk in front of it.
void doorBuilding(Context& ctx, SceneObject& o, const PlannedBuilding& b, int index) {
    const glm::vec2 size = b.footprint.size();
    const float h = b.height, t = kWallThickness;
    for (Facade f : {Facade::South, Facade::East, Facade::North, Facade::West}) {
        const FacadeFrame fr = facadeFrame(f, size);
        // South and north walls run the full width; east and west fit between them.
        const bool across = f == Facade::South || f == Facade::North;
        const float length = across ? fr.length : fr.length - 2.0f * t;
        const glm::vec3 mid = fr.centre - fr.outward * (t * 0.5f);
        auto extent = [&](float len, float height) {
            return glm::abs(fr.along) * len + glm::vec3(0, height, 0) + glm::abs(fr.outward) * t;
        };
        const std::string name = fmt::format("Wall{}", static_cast<int>(f));
        if (f != b.door) {
            wallPiece(o, name, mid + glm::vec3(0, h * 0.5f, 0), extent(length, h), b.colour, ctx.wallLayer);
            continue;
        }
        const float side = (length - kDoorWidth) * 0.5f;
        const float shift = (kDoorWidth + side) * 0.5f;
        wallPiece(o, name + "L", mid - fr.along * shift + glm::vec3(0, h * 0.5f, 0), extent(side, h),
                  b.colour, ctx.wallLayer);
        wallPiece(o, name + "R", mid + fr.along * shift + glm::vec3(0, h * 0.5f, 0), extent(side, h),
                  b.colour, ctx.wallLayer);
        wallPiece(o, name + "Top", mid + glm::vec3(0, (h + kDoorHeight) * 0.5f, 0),
                  extent(kDoorWidth, h - kDoorHeight), b.colour, ctx.wallLayer);

        // The leaf hangs on a hinge at the opening's left edge and swings inwards.
        SceneObject* hinge =
            child(fmt::format("DoorLeaf_{}", index), o.transform(), mid - fr.along * (kDoorWidth * 0.5f));
        hinge->transform().setLocalRotation(euler(0, fr.yaw, 0));
        const glm::vec3 leafCentre(kDoorWidth * 0.5f, kDoorHeight * 0.5f, 0),
            leafSize(kDoorWidth, kDoorHeight, 0.12f);
        drawBox(*hinge, leafCentre, leafSize, kDoorLeaf);
        solid(*hinge, leafCentre, leafSize);
        auto* animator = hinge->add<Animator>();
        animator->setRuntimeAnimatorController(CityDoorSwing::controller());
        hinge->add<CityDoorSwing>();

        const glm::vec3 front = o.transform().transformPoint(fr.centre + fr.outward * 1.6f);
        SceneObject* trigger =
            child(fmt::format("DoorTrigger_{}", index), *ctx.doors, {front.x, 0.0f, front.z});
        trigger->tag = "DoorInside";
        solid(*trigger, {0, 1.25f, 0}, {3.0f, 2.5f, 3.0f}, true);
        trigger->add<DoorOpen>([&](DoorOpen& d) { d.Door = animator; });
        ctx.info.doorTriggers.emplace_back(trigger);
    }
    // The roof: solid so the player can stand on it after a climb.
    SceneObject* roof = child("Roof", o.transform(), {0, h - 0.2f, 0});
    roof->layer = ctx.wallLayer;
    drawBox(*roof, {}, {size.x, 0.4f, size.y}, rgba(b.colour * 0.85f));
    solid(*roof, {}, {size.x, 0.4f, size.y});
    roof->add<Climbable>();
}

void buildBuildings(Context& ctx, Transform& parent, const CityPlan& plan) {
    const float kerb = ctx.layout.kerbHeight;
    int doors = 0;
    for (size_t i = 0; i < plan.buildings.size(); ++i) {
        const PlannedBuilding& b = plan.buildings[i];
        const glm::vec2 c = b.footprint.centre(), size = b.footprint.size();
        SceneObject* o = child(fmt::format("Building_{}", i), parent, {c.x, kerb, c.y});
        if (b.hasDoor)
            doorBuilding(ctx, *o, b, doors++);
        else
            solidBuilding(ctx, *o, b);
        windowBands(*o, size, b.height, ctx.layout.buildings.floorHeight);
        if (b.rooftopUnit)
            drawBox(*o, {size.x * 0.15f, b.height + 0.8f, -size.y * 0.1f},
                    {size.x * 0.3f, 1.6f, size.y * 0.25f}, kRoofUnit);
    }
    ctx.info.buildingCount = static_cast<int>(plan.buildings.size());
}

void buildStreets(Context& ctx, Transform& parent) {
    const CityLayout& l = ctx.layout;
    const CityRect city = l.bounds();
    // The road surface under the whole city; blocks stand on it as raised slabs.
    // The ground to stand on is an endless plane at the road's top: every body of the city overlaps
    // a box that large, but tests against a plane cost next to nothing.
    slab("Road", parent, city, -0.5f, 0.0f, kAsphalt, true, false)->add<PlaneCollider>();
    // Beyond the last street: open ground, and a fence nobody drives through.
    const CityRect outskirts = city.shrunk(-60.0f);
    slab("Outskirts", parent, outskirts, -0.52f, -0.01f, kOutskirts, false, false);
    for (int side = 0; side < 4; ++side) {
        const bool alongX = side % 2 == 0;
        const glm::vec2 c = outskirts.centre();
        const glm::vec2 half = outskirts.size() * 0.5f;
        const glm::vec2 at = alongX ? glm::vec2(c.x, side == 0 ? outskirts.min.y : outskirts.max.y)
                                    : glm::vec2(side == 1 ? outskirts.max.x : outskirts.min.x, c.y);
        SceneObject* fence = child(fmt::format("Boundary_{}", side), parent, {at.x, 0, at.y});
        solid(*fence, {0, 3, 0}, alongX ? glm::vec3(half.x * 2, 6, 1) : glm::vec3(1, 6, half.y * 2));
    }
    // Centre lines, one per street, drawn only.
    const float w = l.grid.streetWidth;
    for (int column = 0; column <= l.grid.columns; ++column) {
        const glm::vec2 a = l.crossing(column, 0);
        SceneObject* line = child(fmt::format("CentreLineX_{}", column), parent, {a.x, 0, city.centre().y});
        drawBox(*line, {0, 0.02f, 0}, {0.22f, 0.04f, city.size().y - w}, kCentreLine);
    }
    for (int row = 0; row <= l.grid.rows; ++row) {
        const glm::vec2 a = l.crossing(0, row);
        SceneObject* line = child(fmt::format("CentreLineZ_{}", row), parent, {city.centre().x, 0, a.y});
        drawBox(*line, {0, 0.02f, 0}, {city.size().x - w, 0.04f, 0.22f}, kCentreLine);
    }
}

void buildBlocks(Context& ctx, Transform& parent, const CityPlan& plan) {
    const CityLayout& l = ctx.layout;
    for (int row = 0; row < l.grid.rows; ++row)
        for (int column = 0; column < l.grid.columns; ++column)
            slab(fmt::format("Block_{}_{}", column, row), parent, l.block(column, row), 0.0f, l.kerbHeight,
                 kSidewalk);
    for (size_t i = 0; i < plan.parks.size(); ++i)
        slab(fmt::format("Park_{}", i), parent, plan.parks[i], l.kerbHeight, l.kerbHeight + 0.05f, kLawn);
    // Paving of the levels' squares: drawn over the sidewalk slab, nothing more.
    for (size_t i = 0; i < plan.plazas.size(); ++i) {
        const CityRect& r = plan.plazas[i];
        SceneObject* o = child(fmt::format("Plaza_{}", i), parent, {r.centre().x, 0, r.centre().y});
        drawBox(*o, {0, l.kerbHeight + 0.005f, 0}, {r.size().x, 0.01f, r.size().y}, kPlaza);
    }
}

void buildFurniture(Context& ctx, Transform& parent, const CityPlan& plan) {
    const float kerb = ctx.layout.kerbHeight;
    for (size_t i = 0; i < plan.lamps.size(); ++i) {
        const glm::vec2 p = plan.lamps[i];
        SceneObject* lamp = child(fmt::format("Lamp_{}", i), parent, {p.x, kerb, p.y});
        drawBox(*lamp, {0, 2.6f, 0}, {0.16f, 5.2f, 0.16f}, {0.25f, 0.27f, 0.3f, 1}, PrimitiveShape::Cylinder);
        drawBox(*lamp, {0, 5.3f, 0}, {0.55f, 0.4f, 0.55f}, {1.0f, 0.92f, 0.65f, 1}, PrimitiveShape::Sphere);
        solid(*lamp, {0, 2.6f, 0}, {0.25f, 5.2f, 0.25f});
    }
    const float lawn = kerb + 0.05f;
    for (size_t i = 0; i < plan.trees.size(); ++i) {
        const PlannedTree& t = plan.trees[i];
        SceneObject* tree = child(fmt::format("Tree_{}", i), parent, {t.position.x, lawn, t.position.y});
        const float trunk = t.height * 0.5f;
        drawBox(*tree, {0, trunk * 0.5f, 0}, {0.35f, trunk, 0.35f}, {0.40f, 0.28f, 0.18f, 1},
                PrimitiveShape::Cylinder);
        drawBox(*tree, {0, trunk + t.crown * 0.4f, 0}, glm::vec3(t.crown), {0.20f, 0.45f, 0.18f, 1},
                PrimitiveShape::Sphere);
        solid(*tree, {0, trunk * 0.5f, 0}, {0.4f, trunk, 0.4f});
        navSource(*tree, {0, trunk * 0.5f, 0}, {0.5f, trunk, 0.5f}, false);
    }
    for (size_t i = 0; i < plan.benches.size(); ++i) {
        const PlannedBench& b = plan.benches[i];
        SceneObject* bench = child(fmt::format("Bench_{}", i), parent, {b.position.x, lawn, b.position.y});
        bench->transform().setLocalRotation(euler(0, b.heading, 0));
        drawBox(*bench, {0, 0.45f, 0}, {1.8f, 0.1f, 0.55f}, {0.55f, 0.38f, 0.22f, 1});
        drawBox(*bench, {0, 0.75f, -0.25f}, {1.8f, 0.5f, 0.08f}, {0.55f, 0.38f, 0.22f, 1});
        solid(*bench, {0, 0.45f, 0}, {1.8f, 0.9f, 0.6f});
    }
}

// Body, cabin and lights; wheels come separately (posed for drivable cars).
void carBody(SceneObject& car, glm::vec3 paint) {
    drawBox(car, {0, kCarBodyBottom + 0.45f, 0}, {kCarBody.x, 0.9f, kCarBody.z}, rgba(paint));
    drawBox(car, {0, kCarBodyBottom + 1.2f, -0.25f}, {kCarBody.x - 0.2f, 0.6f, 2.3f}, kGlass);
    drawBox(car, {0.6f, kCarBodyBottom + 0.6f, kCarBody.z * 0.5f}, {0.35f, 0.18f, 0.05f}, {1, 1, 0.85f, 1});
    drawBox(car, {-0.6f, kCarBodyBottom + 0.6f, kCarBody.z * 0.5f}, {0.35f, 0.18f, 0.05f}, {1, 1, 0.85f, 1});
    drawBox(car, {0.6f, kCarBodyBottom + 0.6f, -kCarBody.z * 0.5f}, {0.35f, 0.15f, 0.05f},
            {0.8f, 0.05f, 0.05f, 1});
    drawBox(car, {-0.6f, kCarBodyBottom + 0.6f, -kCarBody.z * 0.5f}, {0.35f, 0.15f, 0.05f},
            {0.8f, 0.05f, 0.05f, 1});
}

// Four wheel objects under `car`, in the controller's order; each turns a cylinder onto its axle.
std::array<SceneObject*, 4> carWheels(SceneObject& car, const vehicle::CarSettings& s) {
    std::array<SceneObject*, 4> out{};
    const float x = s.track * 0.5f, z = s.wheelBase * 0.5f;
    const glm::vec3 at[4] = {
        {-x, s.wheelRadius, z}, {x, s.wheelRadius, z}, {-x, s.wheelRadius, -z}, {x, s.wheelRadius, -z}};
    const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) {
        SceneObject* wheel = child(names[i], car.transform(), at[i]);
        SceneObject* tyre = child("Tyre", wheel->transform(), {});
        tyre->transform().setLocalRotation(euler(0, 0, 90));
        drawBox(*tyre, {}, {s.wheelRadius * 2, s.wheelWidth, s.wheelRadius * 2}, kTyre,
                PrimitiveShape::Cylinder);
        out[static_cast<size_t>(i)] = wheel;
    }
    return out;
}

void buildTraffic(Context& ctx, Transform& parent, const CityPlan& plan, bool cars) {
    Transform& routesRoot = child("Routes", parent, {})->transform();
    Transform& carsRoot = child("Traffic", parent, {})->transform();
    const vehicle::CarSettings wheelsLook;
    int carIndex = 0;
    for (size_t r = 0; r < plan.routes.size(); ++r) {
        const PlannedRoute& route = plan.routes[r];
        Transform& group = child(fmt::format("Route_{}", route.name), routesRoot, {})->transform();
        std::vector<Ref<SceneObject>> waypoints;
        for (size_t i = 0; i < route.waypoints.size(); ++i) {
            const glm::vec2 p = route.waypoints[i];
            waypoints.emplace_back(child(fmt::format("Waypoint_{}_{}", r, i), group, {p.x, 0.0f, p.y}));
        }
        ctx.info.routes.push_back(waypoints);
        if (!cars) continue;
        for (const PlannedTrafficCar& c : route.cars) {
            SceneObject* car =
                child(fmt::format("TrafficCar_{}", carIndex++), carsRoot, {c.position.x, 0, c.position.y});
            car->transform().setLocalRotation(euler(0, c.heading, 0));
            car->tag = "AI";
            car->layer = ctx.vehicleLayer;
            carBody(*car, c.colour);
            carWheels(*car, wheelsLook);
            car->add<RigidBody>([](RigidBody& b) {
                b.isKinematic = true;
                b.useGravity = false;
            });
            solid(*car, {0, kCarBodyBottom + kCarBody.y * 0.5f, 0}, kCarBody);
            // The sensor that stops the car: a little longer than the car, so it stops short.
            solid(*car, {0, 1.0f, 0.6f}, {kCarBody.x + 0.6f, 2.0f, kCarBody.z + 2.4f}, true);
            car->add<NavAgent>([&](NavAgent& a) {
                a.speed = route.speed;
                a.acceleration = 4.0f;
                a.angularSpeed = 120.0f;
                a.radius = 1.1f;
                a.height = 1.8f;
                a.updateRotation = false;  // TrafficVehicleAI turns the car by the shared turning rule
                // Cars keep to their lanes and meet little but each other: the cheapest look for a
                // way round (a quarter of the default's cost, over a third of the crowd's frame).
                a.avoidanceQuality = NavAvoidanceQuality::Low;
            });
            car->add<TrafficVehicleAI>([&](TrafficVehicleAI& ai) {
                ai.VehicleSpeed = route.speed;
                ai.reverse = route.reverse;
                for (int t : c.targets) ai.targetsPatrol.push_back(waypoints[static_cast<size_t>(t)]);
            });
            ctx.info.trafficCars.emplace_back(car);
        }
    }
}

bool onBlock(const CityLayout& l, glm::vec2 p) {
    for (int row = 0; row < l.grid.rows; ++row)
        for (int column = 0; column < l.grid.columns; ++column)
            if (l.block(column, row).contains(p)) return true;
    return false;
}

void buildParkedCars(Context& ctx, Transform& parent) {
    static const glm::vec3 paints[] = {{0.9f, 0.35f, 0.05f}, {0.1f, 0.55f, 0.75f}, {0.75f, 0.1f, 0.45f}};
    for (size_t i = 0; i < ctx.layout.parkedCars.size(); ++i) {
        const ParkedCarSpot& spot = ctx.layout.parkedCars[i];
        const float y = onBlock(ctx.layout, spot.position) ? ctx.layout.kerbHeight : 0.0f;
        CityCar out;
        SceneObject* root =
            child(fmt::format("ParkedCar_{}", i), parent, {spot.position.x, y, spot.position.y});
        root->transform().setLocalRotation(euler(0, spot.heading, 0));
        SceneObject* place = child("CarSpot", root->transform(), {});
        SceneObject* car = child("Car", place->transform(), {0, 0.05f, 0});
        car->tag = "Drive";
        car->layer = ctx.vehicleLayer;
        carBody(*car, paints[i % std::size(paints)]);
        car->add<RigidBody>([](RigidBody& b) {
            b.mass = 1200.0f;
            b.isKinematic = true;  // parked until the player gets in
            b.angularDrag = 0.3f;
        });
        solid(*car, {0, kCarBodyBottom + kCarBody.y * 0.5f, 0}, kCarBody);
        // Where the player can get in: on a body of its own, so its contacts are the character's
        // business and never the car's (the car's body alone picks up coins and takes the gates).
        SceneObject* zone = child("GetInZone", car->transform(), {});
        zone->tag = "Drive";
        zone->layer = ctx.vehicleLayer;
        zone->add<RigidBody>([](RigidBody& b) {
            b.isKinematic = true;
            b.useGravity = false;
        });
        solid(*zone, {0, 1.0f, 0}, {kCarBody.x + 2.6f, 2.5f, kCarBody.z + 2.0f}, true);
        auto* controller = car->add<vehicle::CarController>();
        const auto wheels = carWheels(*car, controller->settings);
        for (size_t w = 0; w < wheels.size(); ++w) controller->wheels[w] = wheels[w];
        // Driven from the on-screen controls, which the keyboard presses too: keyboard mode would
        // overwrite the buttons' values every frame.
        auto* input = car->add<InputSystem>([](InputSystem& in) { in.control = ControlMode::Touch; });
        input->setEnabled(false);  // the level controller enables it while the player drives
        SceneObject* seat = child("TPSPlayerPos", car->transform(), {-(kCarBody.x * 0.5f + 1.0f), 0, 0.4f});
        car->add<VehicleCollisionDetect>([&](VehicleCollisionDetect& d) { d.TPSPlayerPos = seat; });
        SceneObject* bay = child("ParkingBay", place->transform(), {});
        drawBox(*bay, {0, 0.01f, 0}, {kCarBody.x + 0.8f, 0.02f, kCarBody.z + 1.0f}, {0.95f, 0.95f, 0.95f, 1});
        out.root = root;
        out.car = car;
        out.tpsPlayerPos = seat;
        out.bay = bay;
        ctx.info.parkedCars.push_back(out);
    }
}

// What the city never moves is drawn from the renderer's still scenery: everything under `t` but
// what swings or drives (a door leaf on its animator, a body).
void markStill(Transform& t) {
    SceneObject& o = *t.sceneObject();
    if (o.component<Animator>() || o.component<RigidBody>()) return;
    for (MeshRenderer* r : o.componentsOf<MeshRenderer>()) r->isStatic = true;
    for (Transform* c : t.children()) markStill(*c);
}

}  // namespace

int CityInfo::nearestParkedCar(int level) const {
    if (level < 0 || level >= static_cast<int>(levelAreas.size())) return -1;
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < parkedCars.size(); ++i) {
        SceneObject* car = parkedCars[i].car.get();
        if (!car) continue;
        const glm::vec3 p = car->transform().position();
        const float d = glm::distance(glm::vec2(p.x, p.z), levelAreas[static_cast<size_t>(level)].centre);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

CityInfo buildCity(Scene& scene, const CityLayout& layout, const CityBuildOptions& options) {
    CityInfo info;
    const CityPlan plan = planCity(layout);
    SceneObject* root = scene.createObject("City");
    info.root = root;
    info.levelAreas = layout.levels;
    for (const CityLevelArea& a : layout.levels)
        info.spawnPoints.emplace_back(a.centre.x, layout.kerbHeight, a.centre.y);
    Context ctx{layout, info, Layers::index("Wall"), std::max(Layers::index("Vehicle"), 0)};

    Transform& r = root->transform();
    buildStreets(ctx, child("Streets", r, {})->transform());
    buildBlocks(ctx, child("Blocks", r, {})->transform(), plan);
    ctx.doors = &child("Doors", r, {})->transform();
    buildBuildings(ctx, child("Buildings", r, {})->transform(), plan);
    buildFurniture(ctx, child("Furniture", r, {})->transform(), plan);
    for (Transform* part : r.children()) markStill(*part);
    buildParkedCars(ctx, child("ParkedCars", r, {})->transform());
    buildTraffic(ctx, r, plan, options.traffic);

    auto* surface = child("Navigation", r, {})->add<NavSurface>();
    surface->settings.agentRadius = 0.4f;
    surface->settings.cellSize = 0.3f;
    info.navigation = surface;
    if (options.bakeNavMesh) surface->addBakeStep(scene);
    return info;
}

SceneObject* buildMinimap(Scene& scene, SceneObject& follow, const CityInfo& city) {
    SceneObject* cam = scene.createObject("MinimapCamera");
    const glm::vec3 p = follow.transform().position();
    cam->transform().setPosition({p.x, 120.0f, p.z});
    cam->transform().setRotation(euler(90, 0, 0));
    cam->add<Camera>();
    cam->add<minimap::MinimapView>([](minimap::MinimapView& v) {
        // The HUD's top right, under the pause button and the ammunition strip and clear of the
        // jump and crouch buttons: 200 x 200 of the 1280 x 720 layout, 24 from the right edge and
        // 156 from the top.
        v.rect = {1056.0f / 1280.0f, 364.0f / 720.0f, 200.0f / 1280.0f, 200.0f / 720.0f};
    });
    cam->add<MyMinimap>([&](MyMinimap& m) { m.Player = &follow; });
    minimap::addMarker(follow, {minimap::MarkerShape::Arrow, {1.0f, 0.85f, 0.1f, 1}, 5.0f, {}});
    for (const Ref<SceneObject>& car : city.trafficCars)
        if (car) minimap::addIcon(*car, {2.6f, 5.0f}, {0.95f, 0.95f, 0.95f, 1});
    for (const CityCar& car : city.parkedCars)
        if (car.car) minimap::addIcon(*car.car, {2.6f, 5.0f}, {0.2f, 0.9f, 1.0f, 1});
    return cam;
}

}  // namespace mb::game
