#pragma once
// Advances every animator once a frame, after routines and delayed calls and before onLateFrame,
// in the order the animators woke. Made on first use by Engine::system<AnimatorSystem>().

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

#include <vector>

namespace mb {

class Animator;

class AnimatorSystem final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Animation;
    void add(Animator& animator);
    void afterRoutines(float dt) override;
    size_t size() const { return animators_.size(); }

  private:
    std::vector<Ref<Animator>> animators_;  // weak: destroyed animators drop out at the next frame
};

}  // namespace mb
