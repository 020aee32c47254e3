#pragma once
// Coins, diamonds, health packs and "ManPlace" markers as the levels place them.
//
// A pickup is a visible parent (spinning, named after its kind) with a trigger child that carries the
// tag the character tests ("Coin", "Diamond", "Health"); the character destroys the parent, which
// takes the whole pickup. A marker is one trigger tagged "ManPlace" with its column and ring under it;
// the character switches the whole marker off when it reaches it.

#include "engine/core/SceneObject.h"
#include "game/common/ContentKinds.h"

#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace mb::game {

// `position` is on the ground; the pickup floats above it. Each returns the visible parent.
SceneObject* buildCoin(Transform* parent, glm::vec3 position);
SceneObject* buildDiamond(Transform* parent, glm::vec3 position);
SceneObject* buildHealthPack(Transform* parent, glm::vec3 position);
// Returns the marker (the tagged trigger itself).
SceneObject* buildManPlace(Transform* parent, glm::vec3 position, const std::string& name = "ManPlace");

// Registers "marker" (a "ManPlace" marker named after the place), "coin", "diamond" and "health".
void registerPickupKinds();

}  // namespace mb::game
