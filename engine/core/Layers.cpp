/*
 * Maps layer names to indices and bit masks through one process-wide table. The table is built
 * with its starting names on first use, and define can fill the free slots later.
 */
#include "engine/core/Layers.h"

#include "engine/core/Log.h"

#include <array>

namespace mb {

namespace {
std::array<std::string, Layers::kCount>& names() {
    static std::array<std::string, Layers::kCount> table = [] {
        std::array<std::string, Layers::kCount> t;
        // Only the layers the game tests; the indices stay where scenes and stored masks expect them.
        t[0] = "Default";
        t[8] = "Wall";
        t[9] = "Enemy";
        t[10] = "Player";
        t[12] = "Vehicle";
        t[13] = "Civilian";
        return t;
    }();
    return table;
}
}  // namespace

int Layers::index(std::string_view name) {
    const auto& t = names();
    for (int i = 0; i < kCount; ++i)
        if (!t[static_cast<size_t>(i)].empty() && t[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string Layers::name(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return names()[static_cast<size_t>(layer)];
}

// Sets one bit per known name: "Wall" and "Enemy" are layers 8 and 9, so together they give 0x300.
// Unknown names add no bit, so a list of nothing else gives 0.
uint32_t Layers::mask(std::initializer_list<std::string_view> layerNames) {
    uint32_t mask = 0;
    for (std::string_view n : layerNames) {
        int l = index(n);
        if (l < 0)
            log::warn("no layer is named '{}'", n);
        else
            mask |= 1u << l;
    }
    return mask;
}

bool Layers::define(int layer, std::string_view name) {
    if (layer < 0 || layer >= kCount) return false;
    auto& slot = names()[static_cast<size_t>(layer)];
    // Giving a layer the name it already has succeeds, so the same definition can be repeated.
    if (!slot.empty() && slot != name) return false;
    slot = std::string(name);
    return true;
}

}  // namespace mb
