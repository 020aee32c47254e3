#pragma once
// The triggers a level places on the streets for the player's car: "win" (a chequered gate; the level
// is won 4 s after the car drives through it) and "finish" (a blue gate; the character reappears
// beside the car). Each is a trigger volume across the street, tagged "Win" or "Finish", that the
// car's VehicleCollisionDetect switches off on first contact.
//
// A level item may give "heading" (degrees about y; 0 spans the gate across a street running
// along z).

#include "engine/core/SceneObject.h"
#include "game/common/ContentKinds.h"

#include <glm/glm.hpp>

namespace mb::game {

SceneObject* buildWinTrigger(Transform* parent, glm::vec3 position, float heading = 0.0f);
SceneObject* buildFinishTrigger(Transform* parent, glm::vec3 position, float heading = 0.0f);

// Registers "win" and "finish".
void registerCarGoalKinds();

}  // namespace mb::game
