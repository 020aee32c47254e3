#pragma once
// Backend door to the Bullet objects behind a PhysicsWorld, for engine-side code that builds on
// Bullet itself (the car controller's raycast vehicle). Game code never includes this: it holds
// no Bullet header, but what it returns is only usable with Bullet's headers and libraries.

#include "engine/physics/PhysicsWorld.h"

namespace mb {

// The world's Bullet dynamics world. Objects added to it by the caller are the caller's to remove.
btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& world);
// The Bullet body behind `id`, or nullptr for an unknown id. Its user pointer and user index
// belong to PhysicsWorld: leave them alone.
btRigidBody* bulletBody(PhysicsWorld& world, BodyId id);

}  // namespace mb
