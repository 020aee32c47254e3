#include "engine/core/Log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <algorithm>

namespace mb::log {

namespace {
std::shared_ptr<spdlog::sinks::sink> g_file;
spdlog::level::level_enum g_terminal = spdlog::level::info;

// The logger passes what either sink wants; each sink keeps to its own level.
void applyLevels() {
    spdlog::logger& l = get();
    l.sinks().front()->set_level(g_terminal);
    if (!g_file) {
        l.set_level(g_terminal);
        return;
    }
    const auto fileLevel = std::min(g_terminal, spdlog::level::info);
    g_file->set_level(fileLevel);
    l.set_level(std::min(g_terminal, fileLevel));
}
}  // namespace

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
    g_terminal = level;
    applyLevels();
    return true;
}

std::string logToFile(const std::filesystem::path& file, int keep) {
    closeFile();
    try {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // A new file each run, the older runs shifted along; no size limit within a run beyond 20 MB.
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            file.string(), 20 * 1024 * 1024, static_cast<size_t>(std::max(keep - 1, 0)), true);
        sink->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        g_file = sink;
        get().sinks().push_back(sink);
        get().flush_on(spdlog::level::warn);  // what went wrong is on disk even if the program dies
        applyLevels();
        return {};
    } catch (const spdlog::spdlog_ex& e) {
        return e.what();
    }
}

void closeFile() {
    if (!g_file) return;
    get().flush();
    auto& sinks = get().sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), g_file), sinks.end());
    g_file.reset();
    applyLevels();
}

}  // namespace mb::log
