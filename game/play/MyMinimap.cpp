#include "game/play/MyMinimap.h"

#include "engine/core/Transform.h"

namespace mb::game {

MB_METHODS(MyMinimap, Component) {}

// After all other per-frame work, so it sees where the followed object ended the frame.
void MyMinimap::onLateFrame() {
    if (!Player) return;
    Transform& self = *transform();
    const glm::vec3 target = Player->transform().position();
    self.setPosition({target.x, self.position().y, target.z});  // the camera's height never changes
    const float heading = Player->transform().eulerAngles().y;
    self.setRotation(euler(90.0f, heading, 0.0f));
}

}  // namespace mb::game
