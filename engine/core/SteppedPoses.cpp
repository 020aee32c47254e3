/*
 * Keeps the start and end pose of each body reported for a physics step and blends them for
 * drawing, as long as the transform's world revision is unchanged.
 */
#include "engine/core/SteppedPoses.h"

#include <algorithm>

namespace mb {

void SteppedPoses::moved(const Transform& t, const Pose& before) {
    // Call only once the step's pose is written: both the end pose and the revision are read from
    // `t` here.
    entries_.push_back({Ref<SceneObject>(t.sceneObject()), before, {t.position(), t.rotation()}, t.worldRevision()});
}

float SteppedPoses::blend() const {
    return std::clamp(Engine::current().time().physicsBlend, 0.0f, 1.0f);
}

std::optional<Pose> SteppedPoses::drawn(const Entry& e) const {
    SceneObject* o = e.object.get();
    if (!o || o->transform().worldRevision() != e.revision) return std::nullopt;
    const float a = blend();
    // With before.x = 2, after.x = 4 and a blend of 0.25, x is drawn at 2.5.
    return Pose{glm::mix(e.before.position, e.after.position, a), glm::slerp(e.before.rotation, e.after.rotation, a)};
}

std::optional<Pose> SteppedPoses::drawn(const Transform& t) const {
    for (const Entry& e : entries_)
        if (e.object.get() == t.sceneObject()) return drawn(e);
    return std::nullopt;
}

glm::vec3 SteppedPoses::drawnPosition(const Transform& t) {
    if (const SteppedPoses* poses = Engine::exists() ? Engine::current().findSystem<SteppedPoses>() : nullptr)
        if (std::optional<Pose> p = poses->drawn(t)) return p->position;
    return t.position();
}

}  // namespace mb
