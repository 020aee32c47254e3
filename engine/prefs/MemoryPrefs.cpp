/*
 * Plain map lookups and inserts; nothing here reaches a disk.
 */
#include "engine/prefs/MemoryPrefs.h"

namespace mb {

std::optional<int32_t> MemoryPrefs::get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryPrefs::set(std::string_view key, int32_t value) {
    // The map's transparent comparator lets find() take the view directly, so a std::string is
    // built only for a new key.
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
}

bool MemoryPrefs::has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

}  // namespace mb
