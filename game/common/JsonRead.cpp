#include "game/common/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace mb::game {

std::string readTextFile(const std::filesystem::path& file, std::string& out) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return "does not exist";
    if (!std::filesystem::is_regular_file(file, ec)) return "is not a file";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot be opened for reading";
    std::stringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return {};
}

std::string parseJson(std::string_view text, nlohmann::json& out) {
    try {
        out = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // nlohmann's text starts with its own tag; keep the part that says where and why.
        std::string what = e.what();
        if (auto at = what.find("parse error"); at != std::string::npos) what = what.substr(at);
        return fmt::format("not valid JSON ({})", what);
    }
    return {};
}

}  // namespace mb::game
