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
    // Within this of the main camera (never far from the player) the car's trigger, what stops it,
    // is on and the car steers round others; farther off nothing the player drives or walks can
    // touch it, and the crowd's own pushing apart keeps cars from running through each other.
    static constexpr float kNearView = 100.0f;

    void StopVehicle();
    void StartVehicle();
    // The restart: 3 s of game time, then speed 5. Each contact end starts one of its own.
    Routine waitForStartVehicle();

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    int count() const { return static_cast<int>(targetsPatrol.size()); }
    void fitToView();
    Ref<Collider> sensor_;  // the car's trigger, if it has one
    bool avoids_ = true;    // whether the agent was set up to steer round others
    SceneObject* waypoint(int index) const;
};

}  // namespace mb::game
