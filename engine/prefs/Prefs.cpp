/*
 * Forwards static calls to a backend picked on each call. The installed pointer and the fallback
 * are local to this file, so PlayerPrefs shares neither.
 */
#include "engine/prefs/Prefs.h"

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

int Prefs::getInt(std::string_view key, int defaultValue) {
    return backend().get(key).value_or(defaultValue);
}

void Prefs::setInt(std::string_view key, int value) {
    backend().set(key, value);
}

bool Prefs::hasKey(std::string_view key) {
    return backend().has(key);
}

void Prefs::save() {
    backend().flush();
}

// Drops this class's hold on the previous backend, so a reference got earlier from backend() may
// dangle afterwards.
void Prefs::setBackend(std::shared_ptr<PrefsBackend> backend) {
    installed() = std::move(backend);
}

PrefsBackend& Prefs::backend() {
    auto& current = installed();
    return current ? *current : fallback();
}

}  // namespace mb
