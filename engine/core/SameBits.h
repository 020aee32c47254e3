#pragma once
// Equal to the bit: what a field holds after being set to the value, so a NaN equals itself and a -0
// differs from a +0. For "is this already what I would set?" checks, where == would answer wrongly.

#include <cstring>

namespace mb {

template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace mb
