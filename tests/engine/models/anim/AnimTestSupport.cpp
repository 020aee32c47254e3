/*
 * Binds the names that clip events carry to the EventRecorder methods, so an event named "Ping"
 * ends as a call to Ping(), which records it.
 */
#include "AnimTestSupport.h"

namespace mb::animtest {

MB_METHODS(EventRecorder, Component) {
    table.add("Ping", &EventRecorder::Ping);
    table.add("Count", &EventRecorder::Count);
    table.add("Amount", &EventRecorder::Amount);
    table.add("Say", &EventRecorder::Say);
    table.add("ClearShoot", &EventRecorder::ClearShoot);
    table.add("Hide", &EventRecorder::Hide);
    table.add("StopAnimator", &EventRecorder::StopAnimator);
    table.add("JumpToOther", &EventRecorder::JumpToOther);
}

}  // namespace mb::animtest
