#pragma once
// A bare dtCrowd set up and updated as the engine's crowd does it (its avoidance at the default
// quality, an agent's parameters from NavAgentParams, the look down the corridor taken in turns),
// for the navigation benchmarks' bare twins.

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

// One update, the agents taking turns to look down their corridors for a straighter way, one update
// in four each, as the engine's crowd has them.
inline void bareUpdate(dtCrowd& crowd, float dt, unsigned& updates) {
    for (int i = 0; i < crowd.getAgentCount(); ++i) {
        dtCrowdAgent* ag = crowd.getEditableAgent(i);
        if (!ag->active) continue;
        if ((updates + static_cast<unsigned>(i)) % 4 == 0)
            ag->params.updateFlags |= DT_CROWD_OPTIMIZE_VIS;
        else
            ag->params.updateFlags &= ~DT_CROWD_OPTIMIZE_VIS;
    }
    ++updates;
    crowd.update(dt, nullptr);
}

}  // namespace mbbench
