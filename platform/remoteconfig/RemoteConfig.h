#pragma once
// The remote configuration service's client: a connectivity test, the services core, anonymous
// sign-in and a fetch of the game's flags, over HTTP or HTTPS (as the address says).
//
// Every call returns at once with a Pending that completes on the main thread: the network work runs
// on the client's own worker thread and its result is posted through the engine's main-thread queue,
// so the fetch-completed event and the current configuration change only there. Each call has its
// timeouts (connect, whole call). A client without an address behaves as an unreachable service.
//
// The sign-in token is kept in the preferences store (so a later run is the same anonymous player)
// and never written to the log.

#include "engine/core/MainThreadQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace mb::remoteconfig {

struct ServiceSettings {
    std::string address;  // "http://host:port" or "https://host[:port]"; empty: no service
    int connectTimeoutMs = 2000;
    int fetchTimeoutMs = 5000;  // the whole call, however slowly the reply trickles in
};

// A reply larger than this is refused: it is outside input.
inline constexpr size_t kMaxReplyBytes = 64 * 1024;

// Where the token lives in the preferences store: four keys of 32 bits each.
inline constexpr std::string_view kTokenKeyPrefix = "remoteconfig.token.";

// The outcome of one call, read on the main thread.
class Pending {
  public:
    bool isDone() const { return state_ && state_->done; }
    bool succeeded() const { return state_ && state_->ok; }
    const std::string& error() const;

    struct State {
        bool done = false;
        bool ok = false;
        std::string error;
    };
    explicit Pending(std::shared_ptr<State> s) : state_(std::move(s)) {}

  private:
    std::shared_ptr<State> state_;
};

// The attributes sent with a fetch (the game sends empty sets).
using Attributes = std::map<std::string, std::string>;

// The configuration the last completed fetch brought.
class Configuration {
  public:
    bool getBool(std::string_view key, bool fallback) const;
    bool hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }
    size_t size() const { return values_.size(); }
    void set(std::string key, bool value) { values_[std::move(key)] = value; }

  private:
    std::map<std::string, bool, std::less<>> values_;
};

struct FetchResponse {
    size_t keys = 0;     // true/false values the reply held
    size_t ignored = 0;  // values of another type, left out
};

class Service {
  public:
    Service(ServiceSettings settings, MainThreadQueue& mainThread);
    ~Service();  // waits for the call in flight (bounded by its timeouts)
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Whether the service answers at all (a small request with the connect timeout).
    Pending checkConnection();
    // The services core with default options: checks the address. Fails without one.
    Pending initialize();
    bool isInitialized() const;

    // Signed in during this run. A token kept from an earlier run is sent with the sign-in so the
    // service knows the same anonymous player, and with a fetch that comes before any sign-in.
    bool isSignedIn() const;
    Pending signInAnonymously();

    // Fetches the flags; on success the current configuration is replaced and then every
    // fetch-completed handler runs, on the main thread. A failed fetch changes nothing and raises
    // no event.
    Pending fetchConfigs(const Attributes& user, const Attributes& app);
    using FetchCompleted = std::function<void(const FetchResponse&)>;
    int subscribeFetchCompleted(FetchCompleted handler);
    void unsubscribeFetchCompleted(int subscription);

    const Configuration& appConfig() const;

    // Work handed to the worker so far and not yet finished (tests and benchmarks wait on it).
    void waitIdle();

    struct Inner;  // the worker and the main thread's state, in the .cpp

  private:
    std::shared_ptr<Inner> inner_;
};

// The token form the service hands out: 32 lowercase hexadecimal digits.
bool isWellFormedToken(std::string_view token);

}  // namespace mb::remoteconfig
