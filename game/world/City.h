#pragma once
// The city of the "GamePlay" scene, built from its layout (CityLayout.h) through the plan
// (CityPlan.h): streets, sidewalks, buildings whose walls are on the layer "Wall" and climbable,
// doors that open, parks, street furniture, the navigation mesh baked from the walkable ground,
// traffic cars driving their routes, and parked cars the player can drive.
//
//     const CityLayout layout = loadCityLayout(assetDir / kCityFileName);  // throws CityLayoutError
//     CityInfo city = buildCity(scene, layout);
//     SceneObject* map = buildMinimap(scene, *player, city);
//
// buildCity adds the navmesh bake as a load step of `scene` (a worker thread during an
// asynchronous load), so call it while the scene is being built and after anything else that should
// cut the navmesh has been placed, or pass bakeNavMesh = false and bake later.

#include "engine/core/Scene.h"
#include "engine/nav/NavSurface.h"
#include "game/world/CityLayout.h"
#include "game/world/CityPlan.h"

#include <vector>

namespace mb::game {

struct CityBuildOptions {
    bool bakeNavMesh = true;  // add the bake step to the scene's load
    bool traffic = true;      // traffic cars (the routes' waypoints are placed either way)
};

// A car the player can drive, as the level controller and the car's own components need it.
// Hierarchy: root (what the civilians' detector looks for) > spot > [0] car, [1] parking bay
// marker (the "second child" that getting out shows again).
struct CityCar {
    Ref<SceneObject> root;
    Ref<SceneObject> car;  // tag "Drive"; RigidBody (kinematic), CarController, InputSystem (disabled)
    Ref<SceneObject> tpsPlayerPos;  // beside the driver's door: where the player reappears
    Ref<SceneObject> bay;
};

struct CityInfo {
    Ref<SceneObject> root;  // everything the city made hangs under it
    std::vector<CityLevelArea> levelAreas;
    // Per level: the ground point at the middle of its area (a start or spawn point).
    std::vector<glm::vec3> spawnPoints;
    std::vector<CityCar> parkedCars;
    std::vector<Ref<SceneObject>> trafficCars;          // tag "AI", with TrafficVehicleAI
    std::vector<std::vector<Ref<SceneObject>>> routes;  // each route's waypoints, in the layout's order
    std::vector<Ref<SceneObject>> doorTriggers;         // tag "DoorInside", with DoorOpen
    Ref<NavSurface> navigation;
    int buildingCount = 0;

    // The parked car nearest to a level's area (for a level that wants its own), or -1.
    int nearestParkedCar(int level) const;
};

CityInfo buildCity(Scene& scene, const CityLayout& layout, const CityBuildOptions& options = {});

// The minimap: a top-down camera (MinimapView of the minimap package, MyMinimap following
// `follow`) in the HUD's top right corner, with icons for `follow` and for every car of the city.
SceneObject* buildMinimap(Scene& scene, SceneObject& follow, const CityInfo& city);

}  // namespace mb::game
