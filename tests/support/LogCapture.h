#pragma once
// Every line the program's "metrobrawl" logger writes while a LogCapture lives, so a test can
// assert on what was said and at which level. Unbounded: a test that counts lines sees them all.

#include "engine/core/Log.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mbtest {

class LogCapture {
  public:
    struct Line {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture() : sink_(std::make_shared<Sink>()) { mb::log::get().sinks().push_back(sink_); }
    ~LogCapture() {
        auto& sinks = mb::log::get().sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const { return sink_->lines(); }

    // Lines at `level` whose text contains every one of `parts`.
    int count(spdlog::level::level_enum level, std::initializer_list<std::string_view> parts) const {
        return countIf([&](const Line& l) {
            return l.level == level && std::all_of(parts.begin(), parts.end(), [&](std::string_view p) {
                       return l.text.find(p) != std::string::npos;
                   });
        });
    }
    // Lines at `level` whose text contains `text` (every line at `level` when it is empty).
    int count(spdlog::level::level_enum level, std::string_view text = {}) const {
        return countIf(
            [&](const Line& l) { return l.level == level && l.text.find(text) != std::string::npos; });
    }
    bool has(spdlog::level::level_enum level, std::string_view text) const { return count(level, text) > 0; }
    // Lines at `level` or more severe.
    int atLeast(spdlog::level::level_enum level) const {
        return countIf([&](const Line& l) { return l.level >= level; });
    }

  private:
    class Sink final : public spdlog::sinks::base_sink<std::mutex> {
      public:
        std::vector<Line> lines() {
            std::lock_guard lock(mutex_);
            return lines_;
        }

      protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            lines_.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
        }
        void flush_() override {}

      private:
        std::vector<Line> lines_;
    };

    template <class Pred>
    int countIf(Pred pred) const {
        const std::vector<Line> all = lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), pred));
    }

    std::shared_ptr<Sink> sink_;
};

}  // namespace mbtest
