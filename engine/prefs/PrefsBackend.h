#pragma once
// The preferences store: integers under text keys, the one place the game keeps anything from one run
// to the next. A key never written reads as the caller's default; nothing is ever deleted.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mb {

class PrefsBackend {
  public:
    virtual ~PrefsBackend() = default;
    // The stored value, or nothing when the key was never written.
    virtual std::optional<int32_t> get(std::string_view key) const = 0;
    // Visible to every later read at once; a durable backend also keeps it across a crash.
    virtual void set(std::string_view key, int32_t value) = 0;
    virtual bool has(std::string_view key) const = 0;
    // Pushes everything written so far to persistent storage (the game calls this rarely).
    virtual void flush() = 0;
};

}  // namespace mb
