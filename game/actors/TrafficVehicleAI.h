#pragma once
// A traffic car: drives a closed route of waypoints on its navigation agent, forwards or backwards,
// for ever. A contact with the player (on foot or in the car) stops it; it honks the first time and
// drives on at a fixed 5 units/s three seconds after the contact ends.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"

#include <vector>

namespace mb::game {

class TrafficVehicleAI : public Component {
    MB_COMPONENT(TrafficVehicleAI)
  public:
    std::vector<Ref<SceneObject>> targetsPatrol;  // the route's waypoints; may be empty
    float VehicleSpeed = 2.0f;                   // the agent's speed when the scene starts
    bool reverse = false;                        // drive from the last waypoint towards the first
    Ref<SceneObject> wayPointTarget;              // the waypoint being driven to
    Ref<NavAgent> agent;
    float wDistance = 0.0f;  // distance to wayPointTarget, measured every frame
    int increamental = 0;    // index of the waypoint taken on the next arrival
    bool hornPlay = false;   // the horn has sounded; never cleared

    static constexpr float kRestartSpeed = 5.0f;
    static constexpr float kRestartDelay = 3.0f;
    // The car's trigger (what stops it) is on only within this of the main camera, which is never
    // far from the player: elsewhere nothing the player drives or walks can touch it.
    static constexpr float kSensorRange = 60.0f;

    void StopVehicle();
    void StartVehicle();
    // The restart: 3 s of game time, then speed 5. Each contact end starts one of its own.
    Routine waitForStartVehicle();

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    int count() const { return static_cast<int>(targetsPatrol.size()); }
    void switchSensor();
    Ref<Collider> sensor_;  // the car's trigger, if it has one
    SceneObject* waypoint(int index) const;
};

}  // namespace mb::game
