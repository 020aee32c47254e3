#pragma once
// Logging for engine and game. Everything goes through spdlog so levels and sinks are configured
// in one place; `Debug` gives the game the three levels its diagnostics need.

#include <spdlog/spdlog.h>

#include <string_view>

namespace mb {

namespace log {
// Sets the level from a name ("trace", "debug", "info", "warn", "error", "off"); false if unknown.
bool setLevel(std::string_view name);
// The logger every part of the program writes to ("metrobrawl").
spdlog::logger& get();
}  // namespace log

struct Debug {
    template <class... A>
    static void Log(fmt::format_string<A...> f, A&&... a) {
        log::get().info(f, std::forward<A>(a)...);
    }
    template <class... A>
    static void LogWarning(fmt::format_string<A...> f, A&&... a) {
        log::get().warn(f, std::forward<A>(a)...);
    }
    template <class... A>
    static void LogError(fmt::format_string<A...> f, A&&... a) {
        log::get().error(f, std::forward<A>(a)...);
    }
};

}  // namespace mb
