#include "game/common/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace mb::game {

namespace {

using nlohmann::json;

// Longest part of the JSON library's own explanation a message keeps.
constexpr size_t kReasonChars = 100;

// Cuts `text` to at most `maxChars` bytes without splitting a UTF-8 sequence, marking the cut.
std::string cut(std::string_view text, size_t maxChars) {
    if (text.size() <= maxChars) return std::string(text);
    size_t end = maxChars;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

std::string dumpScalar(const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes `v` compactly, as dump() would, until `out` holds `budget` bytes.
void writeExcerpt(const json& v, std::string& out, size_t budget, int depth) {
    if (out.size() >= budget) return;
    if (v.is_array() || v.is_object()) {
        const bool object = v.is_object();
        out += object ? '{' : '[';
        // Deeper than a message could show anyway; also keeps a value built in code from recursing far.
        if (depth >= 16 && !v.empty()) {
            out += "...";
        } else {
            bool first = true;
            for (auto it = v.begin(); it != v.end() && out.size() < budget; ++it) {
                if (!first) out += ',';
                first = false;
                if (object) out += cut(dumpScalar(json(it.key())), budget) + ':';
                writeExcerpt(*it, out, budget, depth + 1);
            }
        }
        out += object ? '}' : ']';
        return;
    }
    // One scalar may be a long text: cut it before it lands.
    out += cut(dumpScalar(v), budget);
}

struct Place {
    size_t line = 1, column = 1;
    std::string text() const { return fmt::format("line {}, column {}", line, column); }
};

// One pass over the text for what the JSON library does not limit: nesting (its value destructor,
// copies and dump() recurse, and our messages quote values), the length of texts, and numbers too
// large for a double (which the library reports without a place). Anything else that is wrong is
// left to the parser, which says where.
std::string scan(std::string_view text, const JsonLimits& limits) {
    int depth = 0;
    Place at;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++at.line;
            at.column = 1;
            continue;
        }
        const Place start = at;
        if (c == '"') {
            size_t j = i + 1;
            size_t lines = 0, lastBreak = 0;
            while (j < text.size() && text[j] != '"') {
                if (text[j] == '\n') ++lines, lastBreak = j;
                j += text[j] == '\\' ? 2 : 1;
            }
            const size_t length = std::min(j, text.size()) - (i + 1);
            if (length > limits.maxTextBytes)
                return fmt::format("{}: a text of {} bytes; at most {} are allowed", start.text(), length,
                                   limits.maxTextBytes);
            if (lines > 0) {
                at.line += lines;
                at.column = j - lastBreak + 1;
            } else {
                at.column += j - i + 1;
            }
            i = j;
            continue;
        }
        if (c == '[' || c == '{') {
            if (++depth > limits.maxDepth)
                return fmt::format("{}: nested deeper than {} levels", start.text(), limits.maxDepth);
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            size_t j = i + 1;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                                       text[j] == 'e' || text[j] == 'E' || text[j] == '+' || text[j] == '-'))
                ++j;
            const std::string number(text.substr(i, j - i));
            if (std::isinf(std::strtod(number.c_str(), nullptr)))
                return fmt::format("{}: the number {} is too large", start.text(), cut(number, 24));
            at.column += j - i;
            i = j - 1;
            continue;
        }
        ++at.column;
    }
    return {};
}

// The JSON library's message without its tag and position prefix, cut short: "syntax error while
// parsing object key - invalid literal; last read: '{ n'; expected string literal".
std::string reasonOf(const json::exception& e) {
    std::string what = e.what();
    if (auto tag = what.find("] "); tag != std::string::npos) what = what.substr(tag + 2);
    if (what.rfind("parse error", 0) == 0) {
        if (auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
    }
    return cut(what, kReasonChars);
}

// "line L, column C" as the parser counts for the byte it stopped at.
Place placeOf(std::string_view text, size_t byte) {
    Place at;
    const size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return at;
}

}  // namespace

std::string readTextFile(const std::filesystem::path& file, std::string& out, size_t maxBytes) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return "does not exist";
    if (!std::filesystem::is_regular_file(file, ec)) return "is not a file";
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return "cannot be opened for reading";
    if (size > maxBytes) return fmt::format("is {} bytes; at most {} are allowed", size, maxBytes);
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot be opened for reading";
    // The file may have grown since its size was read: never take more than the limit.
    out.assign(maxBytes + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    if (in.bad()) return "cannot be read";
    out.resize(static_cast<size_t>(in.gcount()));
    if (out.size() > maxBytes) return fmt::format("is over {} bytes, the most allowed", maxBytes);
    return {};
}

std::string parseJson(std::string_view text, json& out, const JsonLimits& limits) {
    if (text.size() > limits.maxBytes)
        return fmt::format("is {} bytes; at most {} are allowed", text.size(), limits.maxBytes);
    if (std::string problem = scan(text, limits); !problem.empty()) return problem;
    try {
        out = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        return fmt::format("{}: not valid JSON: {}", placeOf(text, e.byte).text(), reasonOf(e));
    } catch (const json::exception& e) {
        return fmt::format("not valid JSON: {}", reasonOf(e));
    }
    return {};
}

std::string readJsonFile(const std::filesystem::path& file, json& out, const JsonLimits& limits) {
    std::string text;
    if (std::string problem = readTextFile(file, text, limits.maxBytes); !problem.empty()) return problem;
    return parseJson(text, out, limits);
}

std::string jsonExcerpt(const json& value, size_t maxChars) {
    std::string out;
    writeExcerpt(value, out, maxChars, 0);
    return cut(out, maxChars);
}

std::string quotedExcerpt(std::string_view text, size_t maxChars) {
    return dumpScalar(json(cut(text, maxChars)));
}

}  // namespace mb::game
