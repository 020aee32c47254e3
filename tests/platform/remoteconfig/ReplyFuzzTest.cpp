// The remote configuration service's replies under a mutation fuzzer, through the real client: the
// local service is switched to answer every sign-in or fetch with the fuzzed bytes, and the client reads
// them as it reads any reply. Whatever comes back, each call ends (success or one short line saying what
// was wrong), a failed call changes nothing and raises no event, and only a well-formed token or true/false
// values get in. Fixed seed and bounded rounds, as the file readers' fuzzing.

#include "platform/remoteconfig/RemoteConfig.h"

#include "engine/core/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "support/Fuzz.h"
#include "tools/configserver/ConfigServer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace mb::remoteconfig;
using mb::configserver::ConfigServer;
using mbtest::fuzz::repeated;
using mbtest::fuzz::replaced;

nlohmann::json shippedFlags() {
    std::ifstream in(std::filesystem::path(MB_SOURCE_ASSET_DIR) / ".." / "tools" / "configserver" / "flags.json");
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str());
}

// "" when an error is one short line.
std::string notOneShortLine(const std::string& error) {
    if (error.empty()) return "a failed call says nothing";
    if (error.find_first_of("\n\r") != std::string::npos) return "the error spans lines: " + error.substr(0, 300);
    if (error.size() >= 200) return "the error is " + std::to_string(error.size()) + " characters: " + error.substr(0, 300);
    return {};
}

std::string storedToken() {
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::string key = std::string(kTokenKeyPrefix) + std::to_string(i);
        if (!mb::Prefs::hasKey(key)) return {};
        token += fmt::format("{:08x}", static_cast<uint32_t>(mb::Prefs::getInt(key)));
    }
    return token;
}

class ReplyFuzz : public ::testing::Test {
  protected:
    ReplyFuzz() {
        mb::Prefs::setBackend(store);
        EXPECT_GT(server.start(), 0);
        service = std::make_unique<Service>(ServiceSettings{server.address(), 2000, 2000}, engine.mainThread());
        service->subscribeFetchCompleted([this](const FetchResponse&) { ++events; });
        Pending init = service->initialize();
        await(init);
    }
    ~ReplyFuzz() override {
        service.reset();
        server.stop();
        mb::Prefs::setBackend(nullptr);
    }
    // Waits for the worker, then lets the frame loop deliver the result on this thread.
    bool await(const Pending& p) {
        for (int i = 0; i < 100 && !p.isDone(); ++i) {
            service->waitIdle();
            engine.step();
        }
        return p.isDone();
    }

    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
    ConfigServer server{shippedFlags()};
    std::unique_ptr<Service> service;
    int events = 0;
    mbtest::fuzz::QuietLog quiet;
};

// What a hostile service might send besides a broken copy of the real reply.
std::vector<std::string> hostile(const std::string& real, const std::string& field) {
    const std::string at = "\"" + field + "\":";
    return {
        real,
        repeated("[", 60000),
        repeated("{\"a\":", 12000),
        replaced(real, at, at + repeated("[", 30000) + repeated("]", 30000) + ",\"x\":"),
        replaced(real, at, at + "1e999,\"x\":"),
        replaced(real, at, at + "\"" + std::string(60000, 'x') + "\",\"x\":"),
        real + std::string(kMaxReplyBytes, ' '),
        "",
        "null",
        "\xff\xfe\x00\x01",
    };
}

TEST_F(ReplyFuzz, TheSwitchAnswersWithItsBytes) {
    server.setSwitches({.fetchReply = R"({"configs": {"FromTheSwitch": true}})"});
    Pending fetch = service->fetchConfigs({}, {});
    ASSERT_TRUE(await(fetch));
    ASSERT_TRUE(fetch.succeeded()) << fetch.error();
    EXPECT_EQ(service->appConfig().size(), 1u);
    EXPECT_TRUE(service->appConfig().getBool("FromTheSwitch", false));

    server.setSwitches({.signInReply = R"({"token": "not one of ours"})"});
    Pending in = service->signInAnonymously();
    ASSERT_TRUE(await(in));
    EXPECT_FALSE(in.succeeded());
    EXPECT_EQ(storedToken(), "");
}

TEST_F(ReplyFuzz, SignInRepliesLetInOnlyAWellFormedToken) {
    const std::string real = R"({"token":"0123456789abcdef0123456789abcdef"})";
    const auto check = [&](const std::string& reply) -> std::string {
        store = std::make_shared<mb::MemoryPrefs>();
        mb::Prefs::setBackend(store);
        server.setSwitches({.signInReply = reply});
        Pending in = service->signInAnonymously();
        if (!await(in)) return "the sign-in never ended";
        const std::string token = storedToken();
        if (in.succeeded()) return isWellFormedToken(token) && service->isSignedIn() ? "" : "a bad token got in: " + token;
        if (!token.empty()) return "a failed sign-in stored a token";
        return notOneShortLine(in.error());
    };
    mbtest::fuzz::run(hostile(real, "token"), check, "sign-in reply", {.rounds = 1500, .seconds = 3});
}

TEST_F(ReplyFuzz, FetchRepliesChangeTheConfigurationOnlyWhenWhole) {
    const std::string real = nlohmann::json{{"configs", shippedFlags()}}.dump();
    const auto check = [&](const std::string& reply) -> std::string {
        // A known configuration first, so that a failed fetch can be seen to leave it.
        server.setSwitches({.fetchReply = R"({"configs": {"Known": true}})"});
        Pending good = service->fetchConfigs({}, {});
        if (!await(good) || !good.succeeded()) return "the known configuration did not arrive";
        const int before = events;
        server.setSwitches({.fetchReply = reply});
        Pending fetch = service->fetchConfigs({}, {});
        if (!await(fetch)) return "the fetch never ended";
        const Configuration& now = service->appConfig();
        if (fetch.succeeded()) {
            if (events != before + 1) return "a completed fetch raised " + std::to_string(events - before) + " events";
            if (now.size() > reply.size() / 6) return "more values than the reply could hold";
            return {};
        }
        if (events != before) return "a failed fetch raised an event";
        if (now.size() != 1 || !now.getBool("Known", false)) return "a failed fetch changed the configuration";
        return notOneShortLine(fetch.error());
    };
    mbtest::fuzz::run(hostile(real, "configs"), check, "fetch reply", {.rounds = 1000, .seconds = 3});
}

// A service below HTTP: it reads whatever the client sends, then writes its pieces with a pause before
// each, and hangs up.
class RawService {
  public:
    struct Piece {
        int pauseMs;
        std::string bytes;
    };
    explicit RawService(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), size);
        listen(listener_, 8);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawService() {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    void serve() {
        while (!stopping_) {
            const int c = accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            timeval wait{0, 100000};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            while (recv(c, buf, sizeof buf, 0) == static_cast<ssize_t>(sizeof buf)) {
            }
            for (const Piece& p : pieces_) {
                for (int waited = 0; waited < p.pauseMs && !stopping_; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (stopping_ || send(c, p.bytes.data(), p.bytes.size(), MSG_NOSIGNAL) < 0) break;
            }
            close(c);
        }
    }
    std::vector<Piece> pieces_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

std::vector<RawService::Piece> trickled(const std::string& head, const std::string& slow, int everyMs) {
    std::vector<RawService::Piece> out{{0, head}};
    for (char c : slow) out.push_back({everyMs, std::string(1, c)});
    return out;
}

struct Wire {
    const char* name;
    std::vector<RawService::Piece> pieces;
};

// Below the reply's body: bytes that are not HTTP, a length that never comes, and a service that
// trickles its headers or its body a byte at a time (each byte well inside the read timeout). Every
// fetch ends by its whole-call deadline with one short line, and the client can be closed at once.
TEST(ReplyWire, EveryCallEndsByItsDeadlineWhateverComesOverTheWire) {
    auto store = std::make_shared<mb::MemoryPrefs>();
    mb::Prefs::setBackend(store);
    mbtest::fuzz::QuietLog quiet;
    const std::string body = R"({"configs": {"UseBannerAd": true}})";
    const std::vector<Wire> wires = {
        {"not HTTP", {{0, "\x16\x03\x01 hello, this is not a web service\r\n\r\n"}}},
        {"a length that never comes", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n{\"configs\""}, {3000, "}"}}},
        {"a header line without end", {{0, "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(200000, 'x')}}},
        {"headers trickled", trickled("HTTP/1.1 200 OK\r\n", "X-Slow: " + std::string(40, 'y') + "\r\n\r\n" + body, 100)},
        {"body trickled", trickled("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n", body, 100)},
    };
    for (const Wire& w : wires) {
        RawService raw(w.pieces);
        mb::Engine engine;
        auto service = std::make_unique<Service>(ServiceSettings{raw.address(), 500, 800}, engine.mainThread());
        const auto started = std::chrono::steady_clock::now();
        Pending fetch = service->fetchConfigs({}, {});
        for (int i = 0; i < 100 && !fetch.isDone(); ++i) {
            service->waitIdle();
            engine.step();
        }
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(fetch.isDone()) << w.name;
        EXPECT_LT(took, std::chrono::milliseconds(1500)) << w.name << ": past the 800 ms deadline";
        EXPECT_FALSE(fetch.succeeded()) << w.name;
        EXPECT_EQ(notOneShortLine(fetch.error()), "") << w.name;
        EXPECT_EQ(service->appConfig().size(), 0u) << w.name;
    }
    mb::Prefs::setBackend(nullptr);
}

}  // namespace
