#pragma once
// What a drivable car does for the player as it meets things: it takes the level's "Win" and
// "Finish" triggers, picks up coins and diamonds as the character does on foot, and stops the
// traffic cars it brushes, letting them go 3 s after it leaves them. It also holds the spot beside
// the car where the character reappears.
//
// Only the car's own body reacts: the get-in zone around it rides on a body of its own, so the zone
// never picks anything up. A traffic car counts as touched while any of its colliders (its body or
// its sensor) touches the car's body; it stops on the first and restarts when the last one is left.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

#include <cstdint>
#include <map>

namespace mb::game {

class VehicleCollisionDetect : public Component {
    MB_COMPONENT(VehicleCollisionDetect)
  public:
    Ref<SceneObject> TPSPlayerPos;  // where the character reappears, and which way it faces
    Ref<Component> gpc;             // the level controller (a SceneSignals), found at scene start

    static constexpr float kWinDelay = 4.0f;
    void WinDelay();

  protected:
    void onStart() override;
    void onTriggerBegin(Collider& other) override;
    void onTriggerEnd(Collider& other) override;

  private:
    void take(SceneObject& pickup);
    std::map<uint64_t, int> traffic_;  // colliders touching, per traffic car
};

}  // namespace mb::game
