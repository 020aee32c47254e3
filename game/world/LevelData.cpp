/*
 * Turns the text of a levels file into LevelDef records, or throws LevelDataError at the first
 * problem it meets. loadLevels reads the file and hands its text to parseLevels, which checks the
 * root and the length of the list and then builds each playable level through levelFrom, with
 * items reading its groups. A Reader travels along with the source name and the place being read,
 * so a message says which level or item is at fault. Kinds are looked up in ContentKinds during
 * the parse, so they have to be registered beforehand.
 */
#include "game/world/LevelData.h"

#include "engine/core/Log.h"
#include "game/common/SavedKeys.h"
#include "game/common/JsonRead.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace mb::game {

namespace {

using nlohmann::json;

// Raises the one message start-up prints: "<file>: <where>: <what>".
[[noreturn]] void fail(const std::string& source, const std::string& what) {
    throw LevelDataError(fmt::format("{}: {}", source, what));
}

struct Reader {
    // Held by reference: the string must outlive the Reader and the Readers made from it. The
    // caller's source string in parseLevels does.
    const std::string& source;
    std::string where;  // "level 3" or "level 3, content item 2"

    [[noreturn]] void fail(const std::string& what) const {
        // The game:: qualifier is needed, because plain fail inside Reader means this one-argument
        // member.
        game::fail(source, fmt::format("{}: {}", where, what));
    }

    // The result points into object, so it is valid only while the parsed tree lives and is
    // unchanged.
    const json& field(const json& object, const char* name) const {
        auto it = object.find(name);
        if (it == object.end()) fail(fmt::format("\"{}\" is missing", name));
        return *it;
    }
    // Whole numbers pass too, so 90 and 90.0 read alike; a number written as a text does not.
    float number(const json& object, const char* name) const {
        const json& v = field(object, name);
        if (!v.is_number()) fail(fmt::format("\"{}\" must be a number, not {}", name, jsonExcerpt(v)));
        const double d = v.get<double>();
        if (!std::isfinite(d)) fail(fmt::format("\"{}\" must be a finite number", name));
        return static_cast<float>(d);
    }
    // Only numbers written without a fraction or exponent pass: 5 is accepted, 5.0 is refused.
    int integer(const json& object, const char* name) const {
        const json& v = field(object, name);
        if (!v.is_number_integer())
            fail(fmt::format("\"{}\" must be a whole number, not {}", name, jsonExcerpt(v)));
        // Read as 64 bits first, so that 3000000000 is reported as out of range instead of being
        // changed by the cast to int.
        const int64_t i = v.get<int64_t>();
        if (i < INT32_MIN || i > INT32_MAX) fail(fmt::format("\"{}\" is out of range ({})", name, i));
        return static_cast<int>(i);
    }
    // The length is counted in bytes of UTF-8, so an accented letter takes more than one of the
    // maxLength.
    std::string text(const json& object, const char* name, size_t maxLength = kMaxTextLength) const {
        const json& v = field(object, name);
        if (!v.is_string()) fail(fmt::format("\"{}\" must be a text, not {}", name, jsonExcerpt(v)));
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() > maxLength)
            fail(fmt::format("\"{}\" is {} characters long; at most {} are allowed", name, s.size(), maxLength));
        return s;
    }
    glm::vec3 point(const json& object, const char* name) const {
        const json& v = field(object, name);
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            fail(fmt::format("\"{}\" must be a point [x, y, z], not {}", name, jsonExcerpt(v)));
        // The finite test runs on the narrowed floats, so a coordinate such as 1e39, which becomes
        // infinite as a float, is refused as well.
        glm::vec3 p{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            fail(fmt::format("\"{}\" must hold finite numbers", name));
        return p;
    }
};

// Returns the registry's own entry. An unknown name ends the load with a message that also lists
// the registered kinds.
const ContentKind& kindOf(const Reader& r, const std::string& name) {
    if (const ContentKind* kind = ContentKinds::find(name)) return *kind;
    r.fail(fmt::format("\"kind\" {} is unknown ({})", quotedExcerpt(name), ContentKinds::names()));
}

// Reads one group in file order. The group must be present, so a level without such items writes
// an empty list; only the caller can make a group optional, as levelFrom does for "enemies".
std::vector<LevelItem> items(const Reader& level, const json& object, const char* groupName) {
    const json& list = level.field(object, groupName);
    if (!list.is_array()) level.fail(fmt::format("\"{}\" must be a list", groupName));
    if (list.size() > kMaxGroupItems)
        level.fail(fmt::format("\"{}\" holds {} items; at most {} are allowed", groupName, list.size(),
                               kMaxGroupItems));
    std::vector<LevelItem> out;
    for (size_t i = 0; i < list.size(); ++i) {
        // Items are counted from 0: the third entry of "content" in level 3 is reported as "level
        // 3, content item 2".
        Reader r{level.source, fmt::format("{}, {} item {}", level.where, groupName, i)};
        const json& o = list[i];
        if (!o.is_object()) r.fail("must be an object");
        LevelItem item;
        const ContentKind& kind = kindOf(r, r.text(o, "kind"));
        item.kind = kind.name;
        // A kind that needs no name may still have one, and it then has to pass the same type and
        // length checks.
        if (kind.needsName || o.contains("name")) item.name = r.text(o, "name", kMaxNameLength);
        item.position = r.point(o, "at");
        // The item keeps its whole object, set before the check below, so a kind can look at
        // fields this loader does not read.
        item.fields = o;
        if (kind.check) {
            // A kind's check reports trouble by throwing and knows nothing of the file, so its
            // message is raised again with the item's place in front. JSON library exceptions are
            // not runtime_errors and pass on to the handler in parseLevels.
            try {
                kind.check(item);
            } catch (const std::runtime_error& e) {
                r.fail(e.what());
            }
        }
        out.push_back(std::move(item));
    }
    return out;
}

LevelDef levelFrom(const Reader& r, const json& o) {
    if (!o.is_object()) r.fail("must be an object");
    LevelDef d;
    // Without a name the level is called after its place, such as "level 3".
    d.name = o.contains("name") ? r.text(o, "name", kMaxNameLength) : r.where;
    d.timer = r.number(o, "timer");
    if (d.timer < 0.0f) r.fail(fmt::format("\"timer\" is {}; a countdown cannot be negative", d.timer));
    d.killTarget = r.integer(o, "killTarget");
    if (d.killTarget < 0) r.fail(fmt::format("\"killTarget\" is {}; it cannot be negative", d.killTarget));
    d.objective = r.text(o, "objective");
    d.easyObjective = r.text(o, "easyObjective");
    d.playerStart = r.point(o, "playerStart");
    d.content = items(r, o, "content");
    // Left out, the enemy list stays empty; the other two groups fail the load when missing.
    if (o.contains("enemies")) d.enemies = items(r, o, "enemies");
    d.easyTask = items(r, o, "easyTask");
    return d;
}

}  // namespace

LevelSet parseLevels(std::string_view text, const std::string& source) {
    json root;
    if (std::string problem = parseJson(text, root, kLevelsFileLimits); !problem.empty()) fail(source, problem);
    if (!root.is_object() || !root.contains("levels") || !root["levels"].is_array())
        fail(source, "expected an object with a \"levels\" list");
    const json& list = root["levels"];
    // With 11 playable levels, a list of 10 is refused, 12 loads with a warning and 33 is refused.
    if (list.size() < static_cast<size_t>(keys::kLevelCount))
        fail(source, fmt::format("holds {} levels; the game needs {}", list.size(), keys::kLevelCount));
    if (list.size() > kMaxLevels)
        fail(source, fmt::format("holds {} levels; at most {} are allowed", list.size(), kMaxLevels));
    if (list.size() > static_cast<size_t>(keys::kLevelCount))
        log::warn("{}: levels after the first {} cannot be chosen and are ignored", source,
                          keys::kLevelCount);

    LevelSet set;
    try {
        // Stops at the playable levels, so a mistake inside an ignored one does not prevent
        // start-up.
        for (size_t i = 0; i < static_cast<size_t>(keys::kLevelCount); ++i)
            set.levels.push_back(levelFrom(Reader{source, fmt::format("level {}", i)}, list[i]));
    } catch (const json::exception& e) {
        // The checks above leave the JSON library nothing to refuse; should one slip through, it is
        // still the one line naming the file.
        fail(source, fmt::format("cannot be read: {:.100}", e.what()));
    }
    return set;
}

// The size limit is passed to the read itself, and the file's path becomes the source name in
// messages from both steps.
LevelSet loadLevels(const std::filesystem::path& file) {
    std::string text;
    if (std::string problem = readTextFile(file, text, kLevelsFileLimits.maxBytes); !problem.empty())
        fail(file.string(), problem);
    return parseLevels(text, file.string());
}

}  // namespace mb::game
