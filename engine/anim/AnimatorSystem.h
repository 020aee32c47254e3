#pragma once
// Advances the animators once a frame, after routines and delayed calls and before onLateFrame,
// in the order the animators woke. Made on first use by Engine::system<AnimatorSystem>().
//
// Only the animators that can change advance: one at rest (see Animator.h) leaves the frame, and
// one that cannot run (disabled, inactive) leaves it until it can; either takes its old place back
// when it wakes, and advances in the frame under way if its place is still ahead. So that a resting
// animator's clock can be counted later to the same bits, the system keeps the frames' durations
// since the oldest resting clock (one entry per run of equal durations).

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

#include <cstdint>
#include <vector>

namespace mb {

class Animator;

class AnimatorSystem final : public EngineSystem {
  public:
    static constexpr SystemPlace kPlace = SystemPlace::Animation;
    void add(Animator& animator);  // on wake: it joins the frame, last in the order
    void afterRoutines(float dt) override;
    size_t size() const { return awake_.size() + resting_.size(); }  // animators woken and not destroyed
    size_t resting() const { return resting_.size(); }

    // `count` times `time += step` (time >= 0, step > 0), to the bit, in a few steps for each power
    // of two the sum passes: a clock that rested for an hour of frames is counted at once.
    static double addRepeatedly(double time, double step, uint64_t count);

  private:
    friend class Animator;
    struct Entry {
        uint64_t order;
        Ref<Animator> animator;  // empty: a hole left during the frame (or destroyed), swept after it
    };
    struct Run {
        uint64_t first;  // the first frame of the run
        float dt;
    };
    // Past this many runs of frame durations (a wall clock gives every frame its own) the resting
    // clocks are counted up and the runs dropped.
    static constexpr size_t kMaxRuns = 256;

    void putBack(Animator& animator);     // into the frame at its place
    void rest(Animator& animator);        // out of the frame, its clock held from this frame on
    void stopResting(Animator& animator, bool countClock = true);
    // The last frame whose advance an animator at this place has had, or would have had.
    uint64_t framesDone(uint64_t order) const;
    // Adds the steps of frames (from, to] to `time` as advance would have, at `rate` x `stateSpeed`.
    void countFrames(uint64_t from, uint64_t to, float rate, float stateSpeed, double& time,
                     bool& justEntered) const;
    void settleAll();

    std::vector<Entry> awake_;            // by order
    std::vector<Ref<Animator>> resting_;  // any order: each knows its index
    std::vector<Run> runs_;
    uint64_t frame_ = 0;      // frames begun
    uint64_t nextOrder_ = 0;
    bool advancing_ = false;  // inside the frame's pass over the animators:
    uint64_t passedBelow_ = 0;  // the places below this have had their turn
    size_t next_ = 0;         // the entry the pass goes on with
};

}  // namespace mb
