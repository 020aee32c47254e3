#include "engine/core/Object.h"

#include <cassert>

namespace mb {

namespace detail {
constinit std::vector<ObjectSlot> objectSlots;
}  // namespace detail

namespace {

using detail::objectSlots;
// Slots freed by destroyed objects, for the next ones to take (with the next generation).
constinit std::vector<uint32_t> freeSlots;

}  // namespace

Object::Object() {
    if (objectSlots.empty()) objectSlots.emplace_back();  // slot 0 stays empty
    uint32_t index;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(objectSlots.size());
        objectSlots.emplace_back();
    }
    objectSlots[index].object = this;
    id_ = {index, objectSlots[index].generation};
}

Object::~Object() {
    detail::ObjectSlot& slot = objectSlots[id_.index];
    assert(slot.object == this);
    slot.object = nullptr;
    ++slot.generation;  // every handle to the old generation now reads empty
    freeSlots.push_back(id_.index);
}

namespace detail {
size_t liveObjectCount() {
    return objectSlots.empty() ? 0 : objectSlots.size() - 1 - freeSlots.size();
}
}  // namespace detail

}  // namespace mb
