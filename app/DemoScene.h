#pragma once
// A small scene of primitives and one labelled button. The program runs it until the game's own
// scenes are registered, and the desktop tests render it.

#include "engine/core/Engine.h"

namespace mb {

inline constexpr const char* kDemoSceneName = "Demo";
// The label's colour: tests look for it in the screenshot.
inline constexpr glm::vec4 kDemoLabelColour{1.0f, 0.85f, 0.1f, 1.0f};

void buildDemoScene(Scene& scene);

}  // namespace mb
