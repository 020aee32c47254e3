#pragma once
// Logging for engine and game. Everything goes through spdlog so levels and sinks are configured
// in one place; `log::info`, `log::warn` and `log::error` are the three levels the game's
// diagnostics need.

#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace mb {

namespace log {
// Sets the level from a name ("trace", "debug", "info", "warn", "error", "off"); false if unknown.
// With a log file open it is the terminal's level; the file keeps information lines and up (or
// more, when the level asks for more).
bool setLevel(std::string_view name);
// Also writes the log to `file`, keeping the last `keep` runs beside it (name.1.log, name.2.log, ...);
// the newest run is always `file`. Returns an empty string, or why the file cannot be written.
std::string logToFile(const std::filesystem::path& file, int keep);
// Closes the log file (the program's end, or a test's).
void closeFile();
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
