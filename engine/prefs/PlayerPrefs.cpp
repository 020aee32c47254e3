/*
 * Static calls forwarded to the installed backend, or to an in-memory one while none is installed;
 * the choice is made anew on each call.
 */
#include "engine/prefs/PlayerPrefs.h"

#include "engine/prefs/MemoryPrefs.h"

namespace mb {
namespace {

std::shared_ptr<PrefsBackend>& installed() {
    static std::shared_ptr<PrefsBackend> backend;
    return backend;
}

PrefsBackend& fallback() {
    static MemoryPrefs memory;
    return memory;
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    return backend().get(key).value_or(defaultValue);
}

void PlayerPrefs::SetInt(std::string_view key, int value) {
    backend().set(key, value);
}

bool PlayerPrefs::HasKey(std::string_view key) {
    return backend().has(key);
}

void PlayerPrefs::Save() {
    backend().flush();
}

// Values already written to the fallback are not copied into the new backend; they show again once
// null is installed.
void PlayerPrefs::setBackend(std::shared_ptr<PrefsBackend> backend) {
    installed() = std::move(backend);
}

PrefsBackend& PlayerPrefs::backend() {
    auto& current = installed();
    return current ? *current : fallback();
}

}  // namespace mb
