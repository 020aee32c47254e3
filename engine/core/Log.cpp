#include "engine/core/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace mb::log {

spdlog::logger& get() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto existing = spdlog::get("metrobrawl");
        if (existing) return existing;
        auto made = spdlog::stderr_color_mt("metrobrawl");
        made->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        return made;
    }();
    return *logger;
}

bool setLevel(std::string_view name) {
    auto level = spdlog::level::from_str(std::string(name));
    // from_str maps unknown names to "off"; only accept "off" when it was asked for.
    if (level == spdlog::level::off && name != "off") return false;
    get().set_level(level);
    return true;
}

}  // namespace mb::log
