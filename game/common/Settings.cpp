/*
 * Answers typed reads of named values from two JSON trees held in one shared state, overrides
 * first and then the file. Each getter looks its value up, checks the JSON type and copies the
 * value out, or returns the caller's fallback. Loading replaces the file tree and leaves the
 * overrides alone.
 */
#include "game/common/Settings.h"

#include "engine/core/Log.h"
#include "game/common/JsonRead.h"

#include <fmt/format.h>

#include <set>

namespace mb::game {

namespace {

struct State {
    nlohmann::json file = nlohmann::json::object();
    nlohmann::json overrides = nlohmann::json::object();
    // Holds "section.key" names already reported, shared by the getters, so a key reported by one
    // of them stays quiet in the others.
    std::set<std::string> warned;
};

State& state() {
    static State s;
    return s;
}

// The result points into the tree itself, so it must be used before that tree is next changed. A
// root or section that is not an object counts as a missing value.
const nlohmann::json* lookup(const nlohmann::json& root, std::string_view section, std::string_view key) {
    if (!root.is_object()) return nullptr;
    auto s = root.find(section);
    if (s == root.end() || !s->is_object()) return nullptr;
    auto k = s->find(key);
    return k == s->end() ? nullptr : &*k;
}

const nlohmann::json* find(std::string_view section, std::string_view key) {
    // An override of the wrong type still hides the file's value: the getter then returns its
    // fallback, not what the file says.
    if (const auto* v = lookup(state().overrides, section, key)) return v;
    return lookup(state().file, section, key);
}

void warnType(std::string_view section, std::string_view key, const char* wanted) {
    if (state().warned.insert(fmt::format("{}.{}", section, key)).second)
        log::warn("settings: {}.{} is not {}; the default is used", section, key, wanted);
}

}  // namespace

std::string Settings::loadFile(const std::filesystem::path& file) {
    std::string text;
    nlohmann::json parsed;
    std::string problem = readTextFile(file, text);
    if (problem.empty()) problem = parseJson(text, parsed);
    if (problem.empty() && !parsed.is_object()) problem = "is not a JSON object of sections";
    if (!problem.empty()) return fmt::format("{}: {}", file.string(), problem);
    // Reached after every check has passed, so a failed load keeps the values already in place.
    use(std::move(parsed));
    return {};
}

void Settings::use(nlohmann::json values) {
    state().file = values.is_object() ? std::move(values) : nlohmann::json::object();
    // Forgetting past reports lets a reloaded file that is still wrong be logged again.
    state().warned.clear();
}

void Settings::setOverride(std::string_view section, std::string_view key, nlohmann::json value) {
    state().overrides[std::string(section)][std::string(key)] = std::move(value);
}

void Settings::clearOverrides() {
    state().overrides = nlohmann::json::object();
}

std::string Settings::getString(std::string_view section, std::string_view key, std::string_view fallback) {
    const auto* v = find(section, key);
    if (!v) return std::string(fallback);
    if (!v->is_string()) {
        warnType(section, key, "a text");
        return std::string(fallback);
    }
    return v->get<std::string>();
}

int Settings::getInt(std::string_view section, std::string_view key, int fallback) {
    const auto* v = find(section, key);
    if (!v) return fallback;
    // A value written as 3.0 is a floating-point number in JSON terms and is refused here, while
    // getDouble accepts both 3 and 3.0.
    if (!v->is_number_integer()) {
        warnType(section, key, "a whole number");
        return fallback;
    }
    const auto n = v->get<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) {
        warnType(section, key, "a whole number in range");
        return fallback;
    }
    return static_cast<int>(n);
}

double Settings::getDouble(std::string_view section, std::string_view key, double fallback) {
    const auto* v = find(section, key);
    if (!v) return fallback;
    if (!v->is_number()) {
        warnType(section, key, "a number");
        return fallback;
    }
    return v->get<double>();
}

bool Settings::getBool(std::string_view section, std::string_view key, bool fallback) {
    const auto* v = find(section, key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        warnType(section, key, "true or false");
        return fallback;
    }
    return v->get<bool>();
}

}  // namespace mb::game
