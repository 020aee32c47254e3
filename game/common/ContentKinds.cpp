/*
 * Keeps a registry of content builders by name and uses it to turn a level's items into objects
 * under a group. Kinds have to be added before place runs, because an item without a builder is
 * logged and skipped.
 */
#include "game/common/ContentKinds.h"

#include "engine/core/Log.h"

#include <algorithm>

namespace mb::game {

namespace {
// Created on first use, so kinds can be added even during static initialisation.
std::vector<ContentKind>& registry() {
    static std::vector<ContentKind> kinds;
    return kinds;
}
}  // namespace

void ContentKinds::add(ContentKind kind) {
    auto& kinds = registry();
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const ContentKind& k) { return k.name == kind.name; });
    if (it != kinds.end())
        *it = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

// The pointer leads into the vector, so a later add may invalidate it.
const ContentKind* ContentKinds::find(std::string_view name) {
    for (const ContentKind& k : registry())
        if (k.name == name) return &k;
    return nullptr;
}

std::string ContentKinds::names() {
    std::string out;
    for (const ContentKind& k : registry()) out += (out.empty() ? "" : ", ") + k.name;
    return out.empty() ? "none registered" : out;
}

void ContentKinds::place(Transform& group, const std::vector<LevelItem>& items) {
    for (const LevelItem& item : items) {
        if (const ContentKind* kind = find(item.kind); kind && kind->build)
            kind->build(group, item);
        else
            log::error("level content: no builder for kind \"{}\" (known: {})", item.kind, names());
    }
}

}  // namespace mb::game
