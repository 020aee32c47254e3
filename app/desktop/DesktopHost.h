#pragma once
// The desktop program's entry point for a windowed run: opens the window, runs the frame loop on
// the wall clock, draws each frame and, when asked, writes a screenshot after the Nth frame.
//
// Exit codes: 0 when the window is closed or the requested frames are done, 1 on a runtime
// failure (no display, no OpenGL 3.3, a screenshot that cannot be written), with one logged line.

#include "app/AppOptions.h"
#include "engine/render/RenderFrame.h"

#include <functional>

namespace mb {

// Gives the frame to draw; `seconds` is wall-clock time since the loop started.
using RenderFrameSource = std::function<RenderFrame(double seconds)>;

int runDesktop(const AppOptions& options, const RenderFrameSource& source);

}  // namespace mb
