#pragma once
// Reading the game's JSON data (levels, city layout, settings, a remote configuration reply) within
// limits that no real file reaches, so a hostile or broken file is one clear error instead of a crash,
// gigabytes of memory or a megabyte of message. Each loader throws its own error type with
// "<file>: <place>: <problem>", so these hand the problem back instead of throwing: "" means success.
//
// Every problem is one line that quotes at most a short excerpt of the file, so that a loader's
// "<file>: <problem>" stays under 200 characters for any file name of sane length.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mb::game {

struct JsonLimits {
    size_t maxBytes = 1024 * 1024;  // the whole file or reply
    int maxDepth = 64;              // lists and objects inside each other; real files use under 8
    size_t maxTextBytes = 4096;     // one text or key, as written in the file
};

// Reads the whole of `file` into `out`. Returns "" on success, else the problem: "does not exist",
// "is not a file", "cannot be opened for reading" or "is N bytes; at most M are allowed".
std::string readTextFile(const std::filesystem::path& file, std::string& out,
                         size_t maxBytes = JsonLimits{}.maxBytes);

// Parses `text` into `out` within `limits`. Returns "" on success, else the problem and its place:
// "line 3, column 14: not valid JSON: ...", "line 9, column 2: nested deeper than 64 levels",
// "line 1, column 9: the number 1e999 is too large". Every error of the JSON library ends up here,
// never as an exception.
std::string parseJson(std::string_view text, nlohmann::json& out, const JsonLimits& limits = {});

// readTextFile then parseJson, with the limits of both.
std::string readJsonFile(const std::filesystem::path& file, nlohmann::json& out, const JsonLimits& limits = {});

// A value as the file would write it, cut to about `maxChars` with "..." when longer: what a message
// quotes of a wrong value. Cheap for any size: it stops writing once it has enough.
std::string jsonExcerpt(const nlohmann::json& value, size_t maxChars = 40);
// A text from the file (a key, a kind name) quoted for a message, cut the same way.
std::string quotedExcerpt(std::string_view text, size_t maxChars = 40);

}  // namespace mb::game
