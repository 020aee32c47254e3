#pragma once
// One piece of input as it reaches the engine from outside a frame: the devices, the on-screen controls'
// pointers, a replay. The input and UI systems report each one to the engine's observer, which is how a
// run is recorded and played back.

#include <cstdint>
#include <string>

namespace mb {

struct InputEvent {
    enum class Kind {
        Axis,          // name, source, x
        Button,        // name, source, held
        Key,           // code, held
        MousePosition, // x, y
        ReleaseAll,
        PointerDown,   // code = pointer, x, y (canvas point)
        PointerUp,     // code = pointer, x, y
        PointerMove,   // code = pointer, x, y
        FocusMove,     // code = step
        SubmitDown,
        SubmitUp,
        Back,          // the controller's back button on the topmost panel
        CanvasSize,    // x, y
    };
    Kind kind = Kind::Axis;
    uint64_t frame = 0;  // the frame it arrived before
    std::string name, source;
    int code = 0;
    bool held = false;
    float x = 0.0f, y = 0.0f;
};

}  // namespace mb
