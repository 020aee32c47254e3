#pragma once
// The benchmarks' own driver at a car's controls in the "GamePlay" scene, pressing the on-screen
// steering and pedal buttons as a player's thumbs would.

#include "engine/core/SceneObject.h"
#include "engine/ui/UI.h"

#include <fmt/format.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace mbbench {

// The benchmark's own driver at the car's controls: round the traffic route whose lane passes
// nearest the car, steering for the next waypoint with the steering buttons and holding about
// 10 m/s on the throttle, as a player keeping to the streets would.
class RouteDriver {
  public:
    RouteDriver(mb::UISystem& ui, mb::SceneObject& car) : ui_(ui), car_(car) {
        const glm::vec3 at = car.transform().position();
        float best = std::numeric_limits<float>::max();
        for (int r = 0;; ++r) {
            std::vector<glm::vec3> points;
            for (int i = 0;; ++i) {
                mb::SceneObject* w = mb::SceneObject::find(fmt::format("Waypoint_{}_{}", r, i));
                if (!w) break;
                points.push_back(w->transform().position());
            }
            if (points.empty()) break;
            for (size_t i = 0; i < points.size(); ++i)
                if (const float d = glm::distance(points[i], at); d < best) {
                    best = d;
                    route_ = points;
                    next_ = (i + 1) % points.size();
                }
        }
        last_ = at;
    }
    bool ready() const { return !route_.empty(); }

    // Once a frame: `dt` seconds since the last.
    void drive(double dt) {
        const glm::vec3 at = car_.transform().position();
        const double speed = glm::distance(at, last_) / dt;
        travelled_ += glm::distance(at, last_);
        last_ = at;
        glm::vec3 to = route_[next_] - at;
        to.y = 0;
        if (glm::length(to) < 8.0f) {
            next_ = (next_ + 1) % route_.size();
            to = route_[next_] - at;
            to.y = 0;
        }
        glm::vec3 ahead = car_.transform().forward();
        ahead.y = 0;
        // Positive: the waypoint lies to the right (y up, +Z ahead, +X right).
        float side = glm::cross(glm::normalize(ahead), glm::normalize(to)).y;
        if (glm::dot(ahead, to) < 0) side = side < 0 ? -1.0f : 1.0f;  // behind: a full turn
        // Held up (by a car ahead, a wall, a crowd): back off for a second, wheels the other way,
        // then on again.
        stuckFor_ = speed < 1.0 && backing_ <= 0 ? stuckFor_ + dt : 0.0;
        if (stuckFor_ > 1.5) {
            backing_ = 1.0;
            stuckFor_ = 0;
            ++holdUps_;
        }
        const bool back = backing_ > 0;
        if (back) {
            backing_ -= dt;
            side = -side;
        }
        // Releases first: the gas and the brake both write the one throttle input, so a pedal let
        // go after the other was pressed would leave the car coasting.
        const std::pair<const char*, bool> controls[] = {{"SteerRightBtn", side > 0.12f},
                                                         {"SteerLeftBtn", side < -0.12f},
                                                         {"GasBtn", !back && speed < 10.0},
                                                         {"BrakeBtn", back || speed > 13.0}};
        for (bool pressing : {false, true})
            for (size_t i = 0; i < std::size(controls); ++i)
                if (controls[i].second == pressing) press(controls[i].first, down_[i], pressing);
    }
    int holdUps() const { return holdUps_; }
    double travelled() const { return travelled_; }

  private:
    void press(const char* name, bool& down, bool want) {
        if (want == down) return;
        down = want;
        if (want)
            ui_.findButton(name)->pointerDown();
        else
            ui_.findButton(name)->pointerUp(true);
    }
    mb::UISystem& ui_;
    mb::SceneObject& car_;
    std::vector<glm::vec3> route_;
    size_t next_ = 0;
    glm::vec3 last_{0.0f};
    double travelled_ = 0;
    double stuckFor_ = 0, backing_ = 0;
    int holdUps_ = 0;
    bool down_[4] = {};
};

}  // namespace mbbench
