#pragma once
// Turns a pickup's visible part about the vertical and bobs it, so coins, gems and health packs
// catch the eye from down the street. Cosmetic: its trigger child rides along.

#include "engine/core/Component.h"

#include <glm/glm.hpp>

namespace mb::game {

class PickupSpin : public Component {
    MB_COMPONENT(PickupSpin)
  public:
    float degreesPerSecond = 90.0f;
    float bobHeight = 0.15f;  // metres up and down from where it was placed
    float bobPeriod = 1.6f;   // seconds

  protected:
    void onStart() override;
    void onFrame() override;

  private:
    glm::vec3 rest_{0.0f};
    float yaw_ = 0.0f;
    float clock_ = 0.0f;
};

}  // namespace mb::game
