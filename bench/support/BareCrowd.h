#pragma once
// A bare dtCrowd set up as the engine's crowd sets it up (its avoidance at the default quality, an
// agent's parameters from NavAgentParams), for the navigation benchmarks' bare twins.

#include "engine/nav/NavCrowd.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

namespace mbbench {

inline dtCrowd* bareCrowd(int capacity, const dtNavMesh& mesh) {
    dtCrowd* crowd = dtAllocCrowd();
    crowd->init(capacity, 2.0f, const_cast<dtNavMesh*>(&mesh));
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 7;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    return crowd;
}

inline dtCrowdAgentParams bareAgent(const mb::NavAgentParams& a) {
    dtCrowdAgentParams p{};
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.acceleration;
    p.maxSpeed = a.speed;
    p.collisionQueryRange = a.radius * 12.0f;
    p.pathOptimizationRange = a.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    return p;
}

}  // namespace mbbench
