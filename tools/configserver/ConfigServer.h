#pragma once
// The local remote configuration service: anonymous sign-in and a fetch of the flags in a JSON file,
// over HTTP on a loopback address. It is for development and tests; switches make it answer slowly,
// fail or leave keys out, so the game's handling of a bad service can be seen.
//
//   GET  /ping            -> 200 "ok"
//   POST /auth/anonymous  {"token": optional} -> {"token": "<32 hex digits>"} (a well-formed token
//                         is kept: the same anonymous player; anything else gets a new one)
//   POST /configs         Authorization: Bearer <token>, {"user": {}, "app": {}} -> {"configs": {...}}

#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace mb::configserver {

struct Switches {
    int delayMs = 0;            // every answer waits this long first
    bool fail = false;          // every answer is a 500
    std::set<std::string> dropKeys;  // left out of the fetched flags
    // Answered word for word with status 200 in place of the real reply: a broken or hostile service.
    std::optional<std::string> signInReply, fetchReply;
};

class ConfigServer {
  public:
    // Serves the flags of `flagsFile`, read again on every fetch so that it can be edited while the
    // game runs. A file that cannot be read as an object of true/false values makes the fetch fail.
    explicit ConfigServer(std::filesystem::path flagsFile);
    // Serves fixed flags (tests).
    explicit ConfigServer(nlohmann::json flags);
    ~ConfigServer();
    ConfigServer(const ConfigServer&) = delete;
    ConfigServer& operator=(const ConfigServer&) = delete;

    // Binds `host` (a loopback address unless told otherwise) on `port`, 0 for any free port, and serves
    // on a thread of its own. Returns the port, or -1 when it cannot bind.
    int start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    std::string address() const;

    void setSwitches(Switches switches);
    int signIns() const { return signIns_; }
    int fetches() const { return fetches_; }

    // The flags of a file: an object whose values are all true or false. "" or the problem.
    static std::string readFlags(const std::filesystem::path& file, nlohmann::json& out);

  private:
    void routes();
    Switches switches() const;
    bool flags(nlohmann::json& out, std::string& problem) const;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::filesystem::path file_;
    nlohmann::json fixed_;
    std::string host_;
    int port_ = -1;
    mutable std::mutex mutex_;
    Switches switches_;
    std::atomic<int> signIns_{0}, fetches_{0};
};

}  // namespace mb::configserver
