#pragma once
// The driving camera (the level's VehicleCam): behind and above the car being driven, looking a
// little ahead of it, easing after it so turns and bumps read as motion. It follows the active object
// tagged "Player" (the driven car) and is there at once whenever it is switched on.

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

#include <glm/glm.hpp>

namespace mb::game {

class VehicleCamera : public Component {
    MB_COMPONENT(VehicleCamera)
  public:
    Ref<SceneObject> target;  // taken afresh every time the camera is switched on
    float distance = 8.0f;    // behind the car
    float height = 3.5f;      // above its ground point
    float lookAhead = 4.0f;   // the point looked at, in front of the car
    float followSpeed = 6.0f;  // the share of the gap closed per second, capped at all of it

  protected:
    void onActivate() override;
    void onLateFrame() override;

  private:
    glm::vec3 wanted() const;
    bool snap_ = true;
};

}  // namespace mb::game
