#pragma once
// Named layers (0..31) and masks over them. The game tests "Wall" (rope) and "Enemy" (pistol).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mb {

struct Layers {
    static constexpr int kCount = 32;
    // -1 when no layer has that name.
    static int index(std::string_view name);
    static std::string name(int layer);
    static uint32_t mask(std::initializer_list<std::string_view> names);
    // Names a free layer; false if the index is out of range or taken by another name.
    static bool define(int layer, std::string_view name);
    static constexpr uint32_t everything = 0xFFFFFFFFu;
};

}  // namespace mb
