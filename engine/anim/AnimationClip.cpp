/*
 * Turns bad input into something playable instead of refusing it: a clip ends up with a finite
 * length of at least kMinLength and with its events sorted by time inside that length.
 */
#include "engine/anim/AnimationClip.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace mb {

AnimationClip::AnimationClip(std::string name, float length, bool loop)
    : name_(std::move(name)), length_(length), loop_(loop) {
    if (!(length_ > 0.0f) || !std::isfinite(length_)) {
        log::error("animation clip '{}': length {} must be a positive number of seconds; using {}",
                        name_, length, kMinLength);
        length_ = kMinLength;
    }
    // A positive but tiny length, such as 0.0002 s, is raised here without a log line.
    length_ = std::max(length_, kMinLength);
}

void AnimationClip::addEvent(AnimationEvent event) {
    if (!std::isfinite(event.time) || event.time < 0.0f || event.time > length_) {
        const float moved = event.time > length_ ? length_ : 0.0f;  // NaN goes to the start
        log::warn("animation clip '{}': event '{}' at {} s lies outside 0..{} s; moved to {} s",
                          name_, event.functionName, event.time, length_, moved);
        event.time = moved;
    }
    // Finds the first event strictly later than the new one: among 0.2, 0.5 and 0.5, another 0.5
    // goes last.
    auto after = std::upper_bound(events_.begin(), events_.end(), event.time,
                                  [](float t, const AnimationEvent& e) { return t < e.time; });
    events_.insert(after, std::move(event));
}

void AnimationClip::addEvent(float time, std::string functionName, MethodArg argument) {
    addEvent(AnimationEvent{time, std::move(functionName), std::move(argument)});
}

}  // namespace mb
