#include "engine/anim/AnimatorSystem.h"

#include "engine/anim/Animator.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>

namespace mb {

void AnimatorSystem::add(Animator& animator) {
    animator.system_ = this;
    animator.order_ = nextOrder_++;
    animator.inFrame_ = true;
    awake_.push_back({animator.order_, Ref<Animator>(animator)});  // the highest place: last
}

void AnimatorSystem::putBack(Animator& animator) {
    animator.inFrame_ = true;
    auto at = std::lower_bound(awake_.begin(), awake_.end(), animator.order_,
                               [](const Entry& e, uint64_t o) { return e.order < o; });
    if (at != awake_.end() && at->order == animator.order_) {
        at->animator = Ref<Animator>(animator);  // its hole is still there (it left in this frame)
        return;
    }
    const size_t index = static_cast<size_t>(at - awake_.begin());
    awake_.insert(at, Entry{animator.order_, Ref<Animator>(animator)});
    // The pass under way keeps its place: one put back behind it has had its turn.
    if (advancing_ && index < next_) ++next_;
}

void AnimatorSystem::rest(Animator& animator) {
    animator.resting_ = true;
    animator.restCounts_ = true;
    animator.restFrame_ = frame_;  // its turn in this frame has been taken
    animator.restIndex_ = resting_.size();
    resting_.emplace_back(animator);
}

void AnimatorSystem::stopResting(Animator& animator, bool countClock) {
    if (countClock) animator.settle();
    animator.resting_ = false;
    animator.restCounts_ = false;
    const size_t i = animator.restIndex_;
    assert(i < resting_.size());
    if (i + 1 != resting_.size()) {
        resting_[i] = resting_.back();
        if (Animator* moved = resting_[i].get()) moved->restIndex_ = i;
    }
    resting_.pop_back();
}

uint64_t AnimatorSystem::framesDone(uint64_t order) const {
    return advancing_ && order >= passedBelow_ ? frame_ - 1 : frame_;
}

void AnimatorSystem::countFrames(uint64_t from, uint64_t to, float rate, float stateSpeed, double& time,
                                 bool& justEntered) const {
    if (to <= from || runs_.empty()) return;
    // The run that holds frame from + 1.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), from + 1,
                                [](uint64_t f, const Run& r) { return f < r.first; });
    assert(run != runs_.begin() && "a resting clock reaches back before the kept frame durations");
    if (run != runs_.begin()) --run;
    for (uint64_t f = from + 1; f <= to && run != runs_.end(); ++run) {
        const uint64_t last = run + 1 == runs_.end() ? to : std::min(to, (run + 1)->first - 1);
        // The very sum advance makes, a frame at a time, so the rested clock agrees to the bit.
        const double step = static_cast<double>(run->dt) * rate * stateSpeed;
        if (step > 0.0) {
            time = addRepeatedly(time, step, last - f + 1);
            justEntered = false;
        }
        f = last + 1;
    }
}

// Between two powers of two, 2^(e-1) <= x < 2^e, the doubles are the multiples of one unit
// u = 2^(e-53), so an addition whose operand and sum both lie there adds the step rounded to a
// multiple of u: the same amount each time, but for a step that falls half way between two
// multiples, which rounds to the even one; once a sum is even such a step keeps it even, so from
// the second addition inside the range on, the amount is the same too.
double AnimatorSystem::addRepeatedly(double time, double step, uint64_t count) {
    if (count <= 16) {  // a clock read every frame: plain additions are quicker
        for (; count > 0; --count) time += step;
        return time;
    }
    while (count > 0) {
        int e = 0, after = 0;
        std::frexp(time, &e);
        const double next = time + step;
        std::frexp(next, &after);
        const bool inside = time > 0.0 && after == e;
        time = next;
        if (--count == 0 || !inside) continue;
        const double again = time + step;
        std::frexp(again, &after);
        if (after != e) continue;  // it leaves the range: one addition at a time
        const double amount = again - time;  // exact: two multiples of u, closer than time
        if (amount == 0.0) return time;      // a step under half a unit changes nothing, ever
        const uint64_t units = static_cast<uint64_t>(std::ldexp(time, 53 - e));
        const uint64_t each = static_cast<uint64_t>(std::ldexp(amount, 53 - e));
        const uint64_t room = ((uint64_t{1} << 53) - 1 - units) / each;  // additions below 2^e
        const uint64_t k = std::min(room, count);
        time = std::ldexp(static_cast<double>(units + k * each), e - 53);
        count -= k;
    }
    return time;
}

void AnimatorSystem::settleAll() {
    std::erase_if(resting_, [](const Ref<Animator>& a) { return !a; });
    for (size_t i = 0; i < resting_.size(); ++i) {
        Animator* a = resting_[i].get();
        a->restIndex_ = i;
        a->settle();
    }
}

void AnimatorSystem::afterRoutines(float dt) {
    if (runs_.empty() || runs_.back().dt != dt) {
        if (runs_.size() >= kMaxRuns) {
            settleAll();
            runs_.clear();
        }
        runs_.push_back({frame_ + 1, dt});
    }
    if (resting_.empty() && runs_.size() > 1) runs_.erase(runs_.begin(), runs_.end() - 1);
    ++frame_;

    // Over the places taken when the frame began: an animator woken in it joins the next frame.
    advancing_ = true;
    passedBelow_ = 0;
    const uint64_t limit = nextOrder_;  // animators woken during the pass join the next frame
    bool holes = false;
    for (next_ = 0; next_ < awake_.size();) {
        const size_t i = next_++;
        if (awake_[i].order >= limit) break;
        Animator* a = awake_[i].animator.get();
        if (!a) {
            holes = true;
            continue;
        }
        passedBelow_ = awake_[i].order + 1;
        if (a->isLive()) {
            a->advance(dt);
            if (a->isLive()) {
                const bool stirred = std::exchange(a->stirred_, false);
                if (stirred || !a->canRest()) continue;
                rest(*a);
            }
        }
        // Out of the frame, at rest or until it can run. Its entry may have moved on while it
        // advanced: animators put back ahead of it.
        a->inFrame_ = false;
        awake_[next_ - 1].animator.reset();
        holes = true;
    }
    advancing_ = false;
    if (holes) std::erase_if(awake_, [](const Entry& e) { return !e.animator; });
}

}  // namespace mb
