#pragma once
// A preferences store that lives only as long as the process: for tests, and the fallback when no
// durable store has been opened.

#include <map>
#include <string>

#include "engine/prefs/PrefsBackend.h"

namespace mb {

class MemoryPrefs final : public PrefsBackend {
  public:
    std::optional<int32_t> get(std::string_view key) const override;
    void set(std::string_view key, int32_t value) override;
    bool has(std::string_view key) const override;
    void flush() override { ++flushCount_; }

    // How often flush() was asked for, so tests can check who flushes.
    int flushCount() const { return flushCount_; }
    const std::map<std::string, int32_t, std::less<>>& values() const { return values_; }

  private:
    std::map<std::string, int32_t, std::less<>> values_;
    int flushCount_ = 0;
};

}  // namespace mb
