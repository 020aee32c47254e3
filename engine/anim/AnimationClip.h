#pragma once
// A clip of fixed length and the animation events it raises at set times. Clips carry no key
// frames: the renderer poses primitive limbs from the state name and the phase, so the clip's job
// is its timing and its events.

#include "engine/core/MethodTable.h"

#include <string>
#include <vector>

namespace mb {

// At `time` seconds into the clip, call `functionName` on the animator's object (every component
// that binds that name), passing `argument`.
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
    MethodArg argument;
};

class AnimationClip {
  public:
    static constexpr float kMinLength = 1.0f / 1000.0f;

    // A length that is not a positive finite number is an error; the clip gets kMinLength so it
    // still plays.
    AnimationClip(std::string name, float length, bool loop = false);

    const std::string& name() const { return name_; }
    float length() const { return length_; }
    bool loop() const { return loop_; }

    // Events are kept ordered by time; events at the same time keep the order they were added in.
    // A time outside 0..length is moved to the nearer end with a warning.
    void addEvent(AnimationEvent event);
    void addEvent(float time, std::string functionName, MethodArg argument = {});
    const std::vector<AnimationEvent>& events() const { return events_; }

  private:
    std::string name_;
    float length_;
    bool loop_;
    std::vector<AnimationEvent> events_;
};

}  // namespace mb
