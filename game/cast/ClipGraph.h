#pragma once
// Shorthands the cast's state machines are written in: a clip with its timed events, and a transition
// with its conditions (taken at the clip's end when `atEnd`).

#include "engine/anim/StateMachine.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mb::game::cast {

struct Timed {
    float time;
    const char* event;
};

inline std::shared_ptr<AnimationClip> clip(const char* name, float length, bool loop,
                                           std::initializer_list<Timed> events = {}) {
    auto c = std::make_shared<AnimationClip>(name, length, loop);
    for (const Timed& e : events) c->addEvent(e.time, e.event);
    return c;
}

inline void go(StateMachine& c, const std::string& from, const std::string& to,
               std::vector<TransitionCondition> conditions, bool atEnd = false) {
    TransitionDesc t;
    t.from = from;
    t.to = to;
    t.conditions = std::move(conditions);
    t.hasExitTime = atEnd;
    t.exitTime = 1.0f;
    c.addTransition(t);
}

}  // namespace mb::game::cast
