#include "engine/anim/AnimatorSystem.h"

#include "engine/anim/Animator.h"

#include <algorithm>

namespace mb {

void AnimatorSystem::add(Animator& animator) {
    animators_.emplace_back(animator);
}

void AnimatorSystem::afterRoutines(float dt) {
    // By index over the frame's starting count: an event may wake a new animator (it joins next frame).
    for (size_t i = 0, n = animators_.size(); i < n; ++i)
        if (Animator* a = animators_[i].get(); a && a->isLive()) a->advance(dt);
    std::erase_if(animators_, [](const Ref<Animator>& a) { return !a; });
}

}  // namespace mb
