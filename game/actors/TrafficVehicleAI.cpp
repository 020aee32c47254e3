#include "game/actors/TrafficVehicleAI.h"

#include "engine/core/Time.h"
#include "engine/render/Render.h"
#include "game/actors/Steering.h"
#include "game/common/SoundPlayer.h"

namespace mb::game {

MB_METHODS(TrafficVehicleAI, Component) {
    table.add("StopVehicle", &TrafficVehicleAI::StopVehicle);
    table.add("StartVehicle", &TrafficVehicleAI::StartVehicle);
}

SceneObject* TrafficVehicleAI::waypoint(int index) const {
    return index >= 0 && index < count() ? targetsPatrol[static_cast<size_t>(index)].get() : nullptr;
}

void TrafficVehicleAI::onStart() {
    agent = component<NavAgent>();
    if (agent) avoids_ = agent->obstacleAvoidance;
    for (Collider* c : sceneObject()->componentsOf<Collider>())
        if (c->isTrigger) {
            sensor_ = c;
            break;
        }
    fitToView();
    if (targetsPatrol.empty()) return;  // no destination ever: the car stays where it was placed
    const int n = count();
    increamental = reverse ? n - 1 : 0;
    wayPointTarget = waypoint(increamental);
    if (agent) agent->speed = VehicleSpeed;
}

// A city's worth of cars each had its trigger placed and tested against the road at every physics
// step, its way round the others looked for and its path followed at every frame: together well over
// a third of a level's frame, for contacts only the player's side listens for and steering and
// motion nobody near would see (a far car advances in the crowd's coarse pass).
void TrafficVehicleAI::fitToView() {
    const Camera* view = Camera::main();
    const bool near = !view || glm::distance(view->transform()->position(), transform()->position()) <= kNearView;
    if (Collider* sensor = sensor_.get(); sensor && sensor->enabled() != near) sensor->setEnabled(near);
    if (NavAgent* a = agent.get()) {
        a->obstacleAvoidance = avoids_ && near;
        a->coarse = !near;
    }
}

void TrafficVehicleAI::onFrame() {
    fitToView();
    if (targetsPatrol.empty()) return;
    const int n = count();
    Transform& self = *transform();
    // A waypoint destroyed under the route leaves the car driving on to wherever it was heading.
    SceneObject* target = wayPointTarget.get();
    if (!target) return;
    wDistance = glm::distance(self.position(), target->transform().position());
    if (wDistance < kWaypointReachedDistance) {
        if (increamental < n) {
            wayPointTarget = waypoint(increamental);
            if (reverse)
                increamental = increamental == 0 ? n - 1 : increamental - 1;
            else
                increamental += 1;
        } else {
            // Only reached driving forwards: back to the start of the loop.
            increamental = reverse ? n - 1 : 0;
            wayPointTarget = waypoint(increamental);
        }
        target = wayPointTarget.get();
        if (!target) return;
    }
    const glm::vec3 goal = target->transform().position();
    if (agent) agent->setDestination(goal);
    self.setRotation(TurnTowardPoint(self.rotation(), self.position(), goal, Time::frameDuration()));
}

void TrafficVehicleAI::StopVehicle() {
    if (agent) agent->speed = 0.0f;
    if (SoundPlayer::instance_ && !hornPlay) {
        hornPlay = true;
        SoundPlayer::instance_->HornPlay();
    }
}

void TrafficVehicleAI::StartVehicle() {
    startRoutine(waitForStartVehicle());
}

Routine TrafficVehicleAI::waitForStartVehicle() {
    co_await WaitSeconds(kRestartDelay);
    if (agent) agent->speed = kRestartSpeed;
    hornPlay = true;
}

}  // namespace mb::game
