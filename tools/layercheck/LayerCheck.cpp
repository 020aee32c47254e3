/*
 * Tests the #include lines of the source folders as plain text, without preprocessing, so a line
 * inside an #if counts too. checkLayers() reads the room list, gathers and sorts the files, and
 * passes each to checkFile(), which adds its findings to one list. Quoted includes go through the
 * layer and room rules, angle-bracket includes through the library rules. Layers and rooms are
 * compared as numbers, and a higher number is the one further up.
 */
#include "LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace mbtools {

namespace fs = std::filesystem;

namespace {

// Lowest first. Tools are programs of ours beside the app.
int tierOf(const std::string& top) {
    // App and tools share the top tier, so either may include the other. -1 marks a path that
    // starts with no known layer.
    if (top == "engine") return 0;
    if (top == "platform") return 1;
    if (top == "game") return 2;
    if (top == "app" || top == "tools") return 3;
    return -1;
}

// A library and where it may be used. The pattern must match the whole header path. The homes end
// in a slash because they are compared as text prefixes: "app/" does not match a folder named
// "apple".
struct Backend {
    const char* what;
    std::regex header;
    std::vector<std::string> homes;  // folder prefixes allowed to include it
};

const std::vector<Backend>& backends() {
    // Static, so the patterns are compiled once and not for each include.
    static const std::vector<Backend> list = {
        {"SQLite", std::regex(R"(^sqlite3\.h$)"), {"engine/prefs/"}},
        {"Bullet", std::regex(R"(^(bt\w+\.h|Bullet\w*/.*|LinearMath/.*)$)"), {"engine/physics/", "platform/vehicle/"}},
        {"Recast/Detour", std::regex(R"(^(Recast|Detour|DebugUtils)\w*\.h$)"), {"engine/nav/"}},
        {"SDL", std::regex(R"(^SDL\w*\.h$)"), {"app/"}},
        {"OpenGL", std::regex(R"(^(epoxy/.*|GL/.*|GLES\w*/.*)$)"), {"app/"}},
        {"ImGui", std::regex(R"(^(imgui\w*\.h|backends/imgui\w*\.h)$)"), {"app/"}},
        {"stb", std::regex(R"(^stb_\w+\.h$)"), {"app/"}},
        {"cpp-httplib", std::regex(R"(^httplib\.h$)"), {"platform/remoteconfig/", "tools/"}},
    };
    return list;
}

// The position in the result is the room's rank. Lines that are not purely lower-case letters,
// such as blank ones or ones with a trailing space, are skipped, and a missing file gives an empty
// list.
std::vector<std::string> readRooms(const fs::path& file) {
    std::vector<std::string> rooms;
    std::ifstream in(file);
    std::string line;
    static const std::regex name(R"(^[a-z]+$)");
    while (std::getline(in, line))
        if (std::regex_match(line, name)) rooms.push_back(line);
    return rooms;
}

// Without a slash find() gives npos, and the whole path comes back.
std::string topOf(const std::string& path) { return path.substr(0, path.find('/')); }

std::string roomOf(const std::string& path) {
    // game/<room>/...
    const size_t a = path.find('/');
    // For "game/play/A.cpp" a is 4 and b is 9, so the 4 characters from 5 on are "play".
    // "game/A.cpp" has no second slash and so no room.
    const size_t b = path.find('/', a + 1);
    return b == std::string::npos ? std::string{} : path.substr(a + 1, b - a - 1);
}

int indexIn(const std::vector<std::string>& rooms, const std::string& room) {
    auto it = std::find(rooms.begin(), rooms.end(), room);
    return it == rooms.end() ? -1 : static_cast<int>(it - rooms.begin());
}

void checkFile(const fs::path& root, const std::string& rel, const std::vector<std::string>& rooms,
               std::vector<LayerViolation>& out) {
    // Group 1 is the opening mark, which tells the two kinds of include apart, and group 2 the
    // path. A line that starts with // does not match.
    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(root / rel);
    std::string line;
    const std::string top = topOf(rel);
    const int tier = tierOf(top);
    const std::string room = top == "game" ? roomOf(rel) : std::string{};
    const int roomIndex = indexIn(rooms, room);
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, includeLine)) continue;
        const std::string inc = m[2];
        auto report = [&](std::string why) { out.push_back({rel, number, inc, std::move(why)}); };
        if (m[1] == "\"") {
            const std::string incTop = topOf(inc);
            const int incTier = tierOf(incTop);
            if (incTier < 0 || inc.find('/') == std::string::npos) continue;  // a neighbour file
            // For example, game/play/A.cpp including app/desktop/X.h compares 3 with 2 and is
            // reported.
            if (incTier > tier && !(incTop == "tools"))
                report(top + " may not include " + incTop + " (layers run app -> game -> platform -> engine)");
            // Unlisted rooms are caught before the order is compared, since their -1 would pass as
            // the lowest rank. With common, play and scenes listed, common including play compares
            // 1 with 0 and is reported.
            if (top == "game" && incTop == "game") {
                const std::string incRoom = roomOf(inc);
                const int incIndex = indexIn(rooms, incRoom);
                if (roomIndex < 0)
                    report("room \"" + room + "\" is not listed in game/ROOMS");
                else if (incIndex < 0)
                    report("room \"" + incRoom + "\" is not listed in game/ROOMS");
                else if (incIndex > roomIndex)
                    report("game room \"" + room + "\" may not include room \"" + incRoom +
                           "\", which game/ROOMS lists above it");
            }
        } else {
            for (const Backend& b : backends()) {
                if (!std::regex_match(inc, b.header)) continue;
                // rfind(h, 0) looks only at position 0, which makes it a prefix test.
                const bool home = std::any_of(b.homes.begin(), b.homes.end(),
                                              [&](const std::string& h) { return rel.rfind(h, 0) == 0; });
                if (!home) {
                    std::string homes;
                    for (const std::string& h : b.homes) homes += (homes.empty() ? "" : ", ") + h;
                    report(std::string(b.what) + " headers belong only in " + homes);
                }
            }
        }
    }
}

}  // namespace

std::vector<LayerViolation> checkLayers(const fs::path& root) {
    std::vector<LayerViolation> out;
    const std::vector<std::string> rooms = readRooms(root / "game" / "ROOMS");
    if (rooms.empty()) out.push_back({"game/ROOMS", 0, "", "lists no rooms (one lowercase name a line)"});
    std::vector<std::string> files;
    for (const char* top : {"engine", "platform", "game", "app", "tools"}) {
        // The error code keeps a missing folder from throwing; it is skipped, so a tree with only
        // some of the layers can be checked.
        std::error_code ec;
        if (!fs::is_directory(root / top, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root / top, ec); it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (ec) break;
            const fs::path& p = it->path();
            if (!it->is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
            // generic_string() gives '/' on every platform, which topOf(), roomOf() and the home
            // prefixes rely on.
            files.push_back(fs::relative(p, root).generic_string());
        }
    }
    // Directory order is unspecified; sorting gives the same report on every run.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) checkFile(root, f, rooms, out);
    return out;
}

}  // namespace mbtools
