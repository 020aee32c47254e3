#pragma once
// Reading the game's JSON files (levels, city layout). Each loader throws its own error type with
// "<file>: <problem>", so these hand the problem back instead of throwing.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace mb::game {

// Reads the whole of `file` into `out`. Returns "" on success, else the problem: "does not exist",
// "is not a file" or "cannot be opened for reading".
std::string readTextFile(const std::filesystem::path& file, std::string& out);

// Parses `text` into `out`. Returns "" on success, else "not valid JSON (<where and why>)".
std::string parseJson(std::string_view text, nlohmann::json& out);

}  // namespace mb::game
