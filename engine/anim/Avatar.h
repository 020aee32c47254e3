#pragma once
// The rig an animator drives: which body its pose applies to. One animator with one set of clips
// can drive any of several bodies by taking the avatar of the body that is shown.

#include "engine/core/SceneObject.h"
#include "engine/core/Object.h"

#include <string>

namespace mb {

struct Avatar {
    std::string name;      // the rig's name, e.g. the character body it was made for
    Ref<SceneObject> body;  // the body whose limbs the pose moves; empty: the animator's own object

    bool isValid() const { return !name.empty(); }
    friend bool operator==(const Avatar& a, const Avatar& b) { return a.name == b.name && a.body == b.body; }
};

}  // namespace mb
