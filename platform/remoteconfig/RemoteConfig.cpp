#include "platform/remoteconfig/RemoteConfig.h"

#include "engine/core/Log.h"
#include "engine/prefs/Prefs.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fmt/format.h>
#include <mutex>
#include <thread>
#include <vector>

namespace mb::remoteconfig {

namespace {

using Clock = std::chrono::steady_clock;

const std::string kNoError;

// The address as the service client accepts it: http or https, a host, nothing after the port.
bool isServiceAddress(std::string_view a) {
    std::string_view rest;
    if (a.starts_with("http://"))
        rest = a.substr(7);
    else if (a.starts_with("https://"))
        rest = a.substr(8);
    else
        return false;
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return false;
    for (char c : rest)
        if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == 0x7f) return false;
    return true;
}

// A reply read as JSON, or the problem with it. A real reply nests two levels; a deeper one is refused
// whole, as the game's own JSON readers refuse their files: the JSON library's copies and dump()
// recurse, and 64 KiB of brackets would take them thousands of calls deep.
constexpr int kMaxReplyDepth = 64;
std::string parseReply(const std::string& body, nlohmann::json& out) {
    bool tooDeep = false;
    out = nlohmann::json::parse(
        body,
        [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            tooDeep = tooDeep || depth > kMaxReplyDepth;
            return !tooDeep;  // from there on nothing is kept
        },
        false);
    if (tooDeep) return fmt::format("the reply is nested deeper than {} levels", kMaxReplyDepth);
    return {};
}

struct Reply {
    int status = 0;
    std::string body;
    std::string error;  // empty when the service answered in time with a body within bounds
};

// Holds a call to its deadline. The client's own timeouts count per read, so a service that trickles
// its headers a byte at a time would keep the call (and the program's exit, which waits for it) for as
// long as it liked; at the deadline the watchdog closes the call's socket.
class Watchdog {
  public:
    Watchdog(httplib::Client& client, Clock::time_point deadline)
        : thread_([this, &client, deadline] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_until(lock, deadline, [&] { return done_; })) {
                  fired_ = true;
                  client.stop();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool fired() const { return fired_; }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;  // last: it starts once the rest is ready
};

// One call to the service, with the connect timeout and a deadline for the whole call; the reply
// is read only up to its size limit.
Reply call(const ServiceSettings& s, const std::string& method, const std::string& path, std::string body,
           const std::string& token) {
    Reply out;
    const auto deadline = Clock::now() + std::chrono::milliseconds(s.fetchTimeoutMs);
    httplib::Client client(s.address);
    client.set_connection_timeout(std::chrono::milliseconds(s.connectTimeoutMs));
    client.set_read_timeout(std::chrono::milliseconds(s.fetchTimeoutMs));
    client.set_write_timeout(std::chrono::milliseconds(s.fetchTimeoutMs));
    client.enable_server_certificate_verification(true);
    client.set_follow_location(false);

    httplib::Request req;
    req.method = method;
    req.path = path;
    if (!token.empty()) req.headers.emplace("Authorization", "Bearer " + token);
    if (!body.empty()) {
        req.body = std::move(body);
        req.headers.emplace("Content-Type", "application/json");
    }
    bool tooBig = false, late = false;
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
        if (Clock::now() > deadline) return !(late = true);
        if (out.body.size() + length > kMaxReplyBytes) return !(tooBig = true);
        out.body.append(data, length);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    bool sent = false;
    {
        Watchdog watchdog(client, deadline);
        sent = client.send(req, res, error);
        late = late || watchdog.fired();
    }
    if (tooBig)
        out.error = fmt::format("the reply is larger than {} bytes", kMaxReplyBytes);
    else if (late || (sent && Clock::now() > deadline))
        out.error = fmt::format("no complete reply within {} ms", s.fetchTimeoutMs);
    else if (!sent)
        out.error = error == httplib::Error::Read
                        ? fmt::format("no complete reply within {} ms", s.fetchTimeoutMs)
                        : "the service cannot be reached (" + httplib::to_string(error) + ")";
    out.status = sent ? res.status : 0;
    return out;
}

}  // namespace

const std::string& Pending::error() const {
    return state_ ? state_->error : kNoError;
}

bool Configuration::getBool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

bool isWellFormedToken(std::string_view token) {
    if (token.size() != 32) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

namespace {

std::string tokenKey(int part) {
    return fmt::format("{}{}", kTokenKeyPrefix, part);
}

// The store holds integers only: the token's 128 bits are four 32-bit parts.
std::string loadToken() {
    std::string token;
    for (int i = 0; i < 4; ++i) {
        if (!Prefs::hasKey(tokenKey(i))) return {};
        token += fmt::format("{:08x}", static_cast<uint32_t>(Prefs::getInt(tokenKey(i))));
    }
    return isWellFormedToken(token) ? token : std::string{};
}

void storeToken(const std::string& token) {
    for (int i = 0; i < 4; ++i) {
        const auto part = static_cast<uint32_t>(std::stoul(token.substr(static_cast<size_t>(i) * 8, 8), nullptr, 16));
        Prefs::setInt(tokenKey(i), static_cast<int32_t>(part));
    }
}

}  // namespace

struct Service::Inner {
    ServiceSettings settings;
    MainThreadQueue* mainThread;

    // Main thread only.
    bool initialized = false;
    bool signedIn = false;
    std::string token;
    Configuration config;
    std::vector<std::pair<int, FetchCompleted>> handlers;
    int nextSubscription = 1;

    // The worker and its queue.
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> jobs;
    bool busy = false;
    bool stopping = false;
    std::thread worker;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (stopping) return;  // calls not yet started are dropped; the one in flight has finished
            auto job = std::move(jobs.front());
            jobs.pop_front();
            busy = true;
            lock.unlock();
            job();
            lock.lock();
            busy = false;
            if (jobs.empty()) idle.notify_all();
        }
    }
    void enqueue(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
    }
};

Service::Service(ServiceSettings settings, MainThreadQueue& mainThread) : inner_(std::make_shared<Inner>()) {
    inner_->settings = std::move(settings);
    inner_->mainThread = &mainThread;
    inner_->worker = std::thread([raw = inner_.get()] { raw->run(); });
}

Service::~Service() {
    {
        std::lock_guard lock(inner_->mutex);
        inner_->stopping = true;
    }
    inner_->wake.notify_all();
    if (inner_->worker.joinable()) inner_->worker.join();
}

void Service::waitIdle() {
    std::unique_lock lock(inner_->mutex);
    inner_->idle.wait(lock, [&] { return inner_->jobs.empty() && !inner_->busy; });
}

namespace {

// Runs `work` on the worker and `finish` with its result on the main thread, unless the service is
// gone by then.
template <class Result>
Pending runCall(const std::shared_ptr<Service::Inner>& inner, std::function<Result()> work,
                std::function<std::string(Service::Inner&, Result&)> finish) {
    auto state = std::make_shared<Pending::State>();
    std::weak_ptr<Service::Inner> weak = inner;
    MainThreadQueue* queue = inner->mainThread;
    inner->enqueue([weak, queue, state, work = std::move(work), finish = std::move(finish)]() mutable {
        auto result = std::make_shared<Result>(work());
        queue->post([weak, state, result, finish = std::move(finish)] {
            auto live = weak.lock();
            state->error = live ? finish(*live, *result) : "the client was closed";
            // Errors name the call and the reason, never a token.
            if (live && !state->error.empty()) log::info("remote configuration: {}", state->error);
            state->ok = state->error.empty();
            state->done = true;
        });
    });
    return Pending(state);
}

}  // namespace

Pending Service::checkConnection() {
    const ServiceSettings s = inner_->settings;
    return runCall<Reply>(
        inner_,
        [s] {
            if (!isServiceAddress(s.address)) return Reply{0, {}, "no service address is configured"};
            ServiceSettings quick = s;
            quick.fetchTimeoutMs = s.connectTimeoutMs;
            return call(quick, "GET", "/ping", {}, {});
        },
        [](Inner&, Reply& r) -> std::string {
            if (!r.error.empty()) return r.error;
            return r.status == 200 ? "" : fmt::format("the service answered {}", r.status);
        });
}

Pending Service::initialize() {
    const bool valid = isServiceAddress(inner_->settings.address);
    return runCall<bool>(
        inner_, [valid] { return valid; },
        [](Inner& in, bool& ok) -> std::string {
            if (!ok) return "no usable service address is configured";
            in.initialized = true;
            return {};
        });
}

bool Service::isInitialized() const {
    return inner_->initialized;
}

bool Service::isSignedIn() const {
    return inner_->signedIn;
}

Pending Service::signInAnonymously() {
    const ServiceSettings s = inner_->settings;
    const bool ready = inner_->initialized;
    nlohmann::json body = nlohmann::json::object();
    if (std::string kept = loadToken(); !kept.empty()) body["token"] = kept;
    return runCall<Reply>(
        inner_,
        [s, ready, text = body.dump()] {
            if (!ready) return Reply{0, {}, "the services core is not initialised"};
            return call(s, "POST", "/auth/anonymous", text, {});
        },
        [](Inner& in, Reply& r) -> std::string {
            if (!r.error.empty()) return r.error;
            if (r.status != 200) return fmt::format("sign-in refused ({})", r.status);
            nlohmann::json reply;
            if (std::string problem = parseReply(r.body, reply); !problem.empty()) return problem;
            if (!reply.is_object() || !reply.contains("token") || !reply["token"].is_string() ||
                !isWellFormedToken(reply["token"].get<std::string>()))
                return "the sign-in reply holds no well-formed token";
            in.token = reply["token"].get<std::string>();
            storeToken(in.token);
            in.signedIn = true;
            return {};
        });
}

Pending Service::fetchConfigs(const Attributes& user, const Attributes& app) {
    const ServiceSettings s = inner_->settings;
    const std::string token = inner_->signedIn ? inner_->token : loadToken();
    const std::string body = nlohmann::json{{"user", user}, {"app", app}}.dump();
    return runCall<Reply>(
        inner_,
        [s, token, body] {
            if (!isServiceAddress(s.address)) return Reply{0, {}, "no service address is configured"};
            return call(s, "POST", "/configs", body, token);
        },
        [](Inner& in, Reply& r) -> std::string {
            if (!r.error.empty()) return r.error;
            if (r.status != 200) return fmt::format("the fetch was refused ({})", r.status);
            nlohmann::json reply;
            if (std::string problem = parseReply(r.body, reply); !problem.empty()) return problem;
            if (!reply.is_object() || !reply.contains("configs") || !reply["configs"].is_object())
                return "the reply holds no configuration object";
            Configuration fresh;
            FetchResponse response;
            for (const auto& [key, value] : reply["configs"].items()) {
                if (value.is_boolean() && key.size() <= 64) {
                    fresh.set(key, value.get<bool>());
                    ++response.keys;
                } else {
                    ++response.ignored;
                }
            }
            if (response.ignored)
                log::warn("remote configuration: {} values were not true or false and were left out", response.ignored);
            in.config = std::move(fresh);
            // A handler may unsubscribe while the event runs: walk a copy.
            auto handlers = in.handlers;
            for (auto& [id, fn] : handlers) fn(response);
            return {};
        });
}

int Service::subscribeFetchCompleted(FetchCompleted handler) {
    const int id = inner_->nextSubscription++;
    inner_->handlers.emplace_back(id, std::move(handler));
    return id;
}

void Service::unsubscribeFetchCompleted(int subscription) {
    std::erase_if(inner_->handlers, [&](const auto& h) { return h.first == subscription; });
}

const Configuration& Service::appConfig() const {
    return inner_->config;
}

}  // namespace mb::remoteconfig
