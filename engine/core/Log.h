#pragma once
// Logging for engine and game. Everything goes through spdlog so levels and sinks are configured
// in one place; `log::info`, `log::warn` and `log::error` are the three levels the game's
// diagnostics need.

#include <spdlog/spdlog.h>

#include <string_view>

namespace mb {

namespace log {
// Sets the level from a name ("trace", "debug", "info", "warn", "error", "off"); false if unknown.
bool setLevel(std::string_view name);
// The logger every part of the program writes to ("metrobrawl").
spdlog::logger& get();
}  // namespace log

namespace log {
template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
    get().info(f, std::forward<A>(a)...);
}
template <class... A>
void warn(fmt::format_string<A...> f, A&&... a) {
    get().warn(f, std::forward<A>(a)...);
}
template <class... A>
void error(fmt::format_string<A...> f, A&&... a) {
    get().error(f, std::forward<A>(a)...);
}
}  // namespace log

}  // namespace mb
