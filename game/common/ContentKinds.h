#pragma once
// What a level can hold, by kind name ("coin", "marker", "enemy", ...). Each room that owns a kind
// registers its builder once, before the levels file is read; the loader refuses a kind nobody
// registered, and a level's group is filled by looking each item's kind up here. A new kind is one
// registration, not a case in every switch.

#include "engine/core/Transform.h"

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mb::game {

// Something placed in a level, as the levels file gives it.
struct LevelItem {
    std::string kind;           // a registered kind
    std::string name;           // the item's own name ("name" in the file), or empty
    glm::vec3 position{0.0f};   // on the ground
    nlohmann::json fields;      // the whole object from the file, for the kind's own settings
};

struct ContentKind {
    std::string name;
    bool needsName = false;  // the file must give the item a "name"
    std::string tag;         // the tag its trigger carries, if any ("Coin"); readers find items by it
    // Builds the item under `group`. Throws std::runtime_error with a message for a bad field.
    std::function<void(Transform& group, const LevelItem& item)> build;
    // Checks the kind's own fields when the levels file is read, so a bad one stops start-up with
    // the file's message rather than the scene's build. Throws std::runtime_error naming the field.
    // Optional.
    std::function<void(const LevelItem& item)> check;
};

class ContentKinds {
  public:
    ContentKinds() = delete;

    // Registers or replaces a kind.
    static void add(ContentKind kind);
    // Null when no room registered that name.
    static const ContentKind* find(std::string_view name);
    // The registered names in order of registration, for messages.
    static std::string names();
    // Builds every item under `group`; an unregistered kind is logged and skipped.
    static void place(Transform& group, const std::vector<LevelItem>& items);
};

}  // namespace mb::game
