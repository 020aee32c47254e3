#pragma once
// Where the bodies moved by the last physics step stood before it and after it, so that they are
// drawn (and followed by a camera) at the pose between the two that the frame's time stands for.
// Physics steps 50 times a second under 60 frames: drawn at their step poses, bodies would move a
// step on most frames and not at all on others, and judder.
//
// The physics system reports each body it moves; the render gather and the camera rig read the
// drawn pose. A body that something else moved after the step (a teleport) is drawn where it is.

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <optional>
#include <vector>

namespace mb {

struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class SteppedPoses final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Physics;

    struct Entry {
        Ref<SceneObject> object;
        Pose before, after;
        uint64_t revision = 0;  // the transform's world revision right after the step
    };

    // A physics step is about to write its poses: the last step's entries go.
    void beginStep() { entries_.clear(); }
    // `t` has just taken its pose from the step; `before` is where it stood until then.
    void moved(const Transform& t, const Pose& before);

    // Between the last two steps: 0 at the last step, towards 1 at the next (Engine time).
    float blend() const;
    // The pose to draw `t` at this frame, when the last step moved it and nothing has since.
    std::optional<Pose> drawn(const Transform& t) const;
    std::optional<Pose> drawn(const Entry& e) const;
    const std::vector<Entry>& entries() const { return entries_; }

    // The position to draw or follow `t` at in the running engine: its drawn pose, else where it is.
    static glm::vec3 drawnPosition(const Transform& t);

  private:
    std::vector<Entry> entries_;
};

}  // namespace mb
