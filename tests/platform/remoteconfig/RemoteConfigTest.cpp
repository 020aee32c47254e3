/*
 * Runs the real remote configuration client against a configuration server started in the same
 * process. Each call returns a Pending that is done only after the client's worker has finished
 * and an engine step has delivered the result, so the tests alternate between waiting and
 * stepping. Signing in leaves a token in the preferences store, split over four integers, which
 * lets a later client continue as the same player. Failures come from the server's switches, from
 * a port that refuses connections, and from a plain HTTP server that sends malformed replies.
 */
#include "platform/remoteconfig/RemoteConfig.h"

#include "engine/core/Engine.h"
#include "engine/prefs/MemoryPrefs.h"
#include "engine/prefs/Prefs.h"
#include "support/LogCapture.h"
#include "tools/configserver/ConfigServer.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace mb::remoteconfig;
using mb::configserver::ConfigServer;

// A list made up only of pairs that start with a string becomes a JSON object, here with three
// keys; the fetch event is checked against that count.
const nlohmann::json kFlags = {{"HideAllAds", false}, {"UseBannerAd", true}, {"UseInterstitial", true}};

// A local port that refuses connections for as long as this lives: bound but never listening, so no
// other test's server can be handed it (a port just closed could be).
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // Zeroed, so the port is 0 and the system picks a free one.
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        // getsockname reads back the port that was picked. If any step fails, port_ stays 0, which
        // the test checks before using it.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&at), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
            port_ = ntohs(at.sin_port);
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

class RemoteConfigTest : public ::testing::Test {
  protected:
    RemoteConfigTest() { mb::Prefs::setBackend(store); }
    ~RemoteConfigTest() override { mb::Prefs::setBackend(nullptr); }

    // Results are delivered through this engine's main thread queue, so nothing completes until
    // the engine steps. The clients are locals of the tests and are therefore gone before the
    // fixture's engine.
    std::unique_ptr<Service> client(std::string address, int fetchTimeoutMs = 5000) {
        return std::make_unique<Service>(ServiceSettings{std::move(address), 2000, fetchTimeoutMs},
                                         engine.mainThread());
    }
    // Waits for the worker, then lets the frame loop deliver the result on this thread.
    void await(Service& s, const Pending& p) {
        // The number of rounds is bounded so that a call which never ends fails the test instead
        // of hanging it. ASSERT_TRUE leaves only this helper, not the calling test.
        for (int i = 0; i < 100 && !p.isDone(); ++i) {
            s.waitIdle();
            engine.step();
        }
        ASSERT_TRUE(p.isDone());
    }
    // Reports the outcome of the fetch alone. The results of initializing and signing in are not
    // looked at here, so tests that care ask isSignedIn().
    bool signInAndFetch(Service& s) {
        Pending init = s.initialize();
        await(s, init);
        Pending in = s.signInAnonymously();
        await(s, in);
        Pending fetch = s.fetchConfigs({}, {});
        await(s, fetch);
        lastError = fetch.error();
        return fetch.succeeded();
    }

    std::shared_ptr<mb::MemoryPrefs> store = std::make_shared<mb::MemoryPrefs>();
    mb::Engine engine;
    ConfigServer server{kFlags};
    std::string lastError;
};

TEST_F(RemoteConfigTest, AFetchFromTheLocalServiceRaisesItsEventOnTheMainThread) {
    ASSERT_GT(server.start(), 0);
    auto s = client(server.address());
    mbtest::LogCapture log;
    std::vector<std::thread::id> eventThreads;
    s->subscribeFetchCompleted([&](const FetchResponse& r) {
        eventThreads.push_back(std::this_thread::get_id());
        EXPECT_EQ(r.keys, 3u);
        EXPECT_TRUE(s->appConfig().getBool("UseBannerAd", false)) << "the configuration is current in the event";
    });

    // Checking the connection must work without signing in, and must not sign in by itself.
    Pending connection = s->checkConnection();
    await(*s, connection);
    EXPECT_TRUE(connection.succeeded()) << connection.error();
    EXPECT_FALSE(s->isSignedIn());
    ASSERT_TRUE(signInAndFetch(*s)) << lastError;

    EXPECT_TRUE(s->isSignedIn());
    ASSERT_EQ(eventThreads.size(), 1u);
    EXPECT_EQ(eventThreads[0], std::this_thread::get_id());
    // The default is the opposite of the value sent, so a missing key could not pass as a fetched
    // one.
    EXPECT_FALSE(s->appConfig().getBool("HideAllAds", true));
    EXPECT_FALSE(s->appConfig().getBool("LastLoading", false)) << "a key the service lacks reads as the default";
    EXPECT_EQ(server.signIns(), 1);
    EXPECT_EQ(server.fetches(), 1);

    // The token is in the store, in four parts, and in no log line.
    std::string token;
    for (int i = 0; i < 4; ++i) {
        const std::string key = std::string(kTokenKeyPrefix) + std::to_string(i);
        ASSERT_TRUE(mb::Prefs::hasKey(key));
        // Each integer holds eight hex digits of the token. The cast to unsigned keeps negative
        // ones intact: -1 becomes ffffffff. The zero padding keeps every part at eight digits, 32
        // in all.
        token += fmt::format("{:08x}", static_cast<uint32_t>(mb::Prefs::getInt(key)));
    }
    EXPECT_TRUE(isWellFormedToken(token));
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
}

TEST_F(RemoteConfigTest, ALaterRunSignsInAsTheSameAnonymousPlayer) {
    ASSERT_GT(server.start(), 0);
    std::vector<int> first;
    {
        // The inner scope ends the first client before the second starts, as between two runs of
        // the game; only the store carries over.
        auto s = client(server.address());
        ASSERT_TRUE(signInAndFetch(*s)) << lastError;
        for (int i = 0; i < 4; ++i) first.push_back(mb::Prefs::getInt(std::string(kTokenKeyPrefix) + std::to_string(i)));
    }
    auto again = client(server.address());
    ASSERT_TRUE(signInAndFetch(*again)) << lastError;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mb::Prefs::getInt(std::string(kTokenKeyPrefix) + std::to_string(i)), first[static_cast<size_t>(i)]);
}

TEST_F(RemoteConfigTest, ASlowServicePastTheTimeoutFailsTheFetchAndKeepsTheConfiguration) {
    ASSERT_GT(server.start(), 0);
    auto s = client(server.address(), 250);
    ASSERT_TRUE(signInAndFetch(*s)) << lastError;
    int events = 0;
    // Subscribed after the good fetch, so the count covers only the slow one.
    s->subscribeFetchCompleted([&](const FetchResponse&) { ++events; });
    server.setSwitches({.delayMs = 800});

    const auto started = std::chrono::steady_clock::now();
    Pending fetch = s->fetchConfigs({}, {});
    await(*s, fetch);
    // The bound lies between the client's timeout of 250 ms and the server's delay of 800 ms, so
    // it holds only if the client gave up by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(750));
    EXPECT_FALSE(fetch.succeeded());
    EXPECT_NE(fetch.error().find("within 250 ms"), std::string::npos) << fetch.error();
    EXPECT_EQ(events, 0);
    EXPECT_TRUE(s->appConfig().getBool("UseBannerAd", false)) << "the last good configuration stays";
}

TEST_F(RemoteConfigTest, AServiceThatIsDownOrNotConfiguredFailsEveryCall) {
    const RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port());
    struct Case {
        const char* name;
        std::string address;
        const char* error;
    };
    // An address that is not a web address is turned down with the same message as an empty one,
    // while a refused connection has its own.
    for (const Case& c : {Case{"down", closed, "cannot be reached"}, Case{"none", "", "no service address"},
                          Case{"not a web address", "file:///etc/passwd", "no service address"}}) {
        auto s = client(c.address);
        int events = 0;
        s->subscribeFetchCompleted([&](const FetchResponse&) { ++events; });
        Pending connection = s->checkConnection();
        await(*s, connection);
        EXPECT_FALSE(connection.succeeded()) << c.name;
        Pending fetch = s->fetchConfigs({}, {});
        await(*s, fetch);
        EXPECT_FALSE(fetch.succeeded()) << c.name;
        EXPECT_NE(fetch.error().find(c.error), std::string::npos) << c.name << ": " << fetch.error();
        EXPECT_EQ(events, 0) << c.name;
    }
}

TEST_F(RemoteConfigTest, AFailingServiceOrOneThatDropsKeys) {
    ASSERT_GT(server.start(), 0);
    auto s = client(server.address());
    // The switch fails the sign-in as well as the fetch, so the client must stay signed out.
    server.setSwitches({.fail = true});
    EXPECT_FALSE(signInAndFetch(*s));
    EXPECT_FALSE(s->isSignedIn());

    // A new set of switches, with fail back at its default; the same client then recovers without
    // being rebuilt.
    server.setSwitches({.dropKeys = {"UseBannerAd"}});
    ASSERT_TRUE(signInAndFetch(*s)) << lastError;
    EXPECT_FALSE(s->appConfig().hasKey("UseBannerAd"));
    EXPECT_TRUE(s->appConfig().getBool("UseInterstitial", false));
}

// A reply is outside input: too large or too deep is refused whole, values that are not true/false are
// left out.
TEST_F(RemoteConfigTest, RepliesAreBoundedAndTypeChecked) {
    httplib::Server rogue;
    // The handler reads this by reference on the server's thread. It is changed only between
    // fetches, when no request is under way.
    std::string configs;
    rogue.Post("/configs", [&](const httplib::Request&, httplib::Response& res) { res.set_content(configs, "application/json"); });
    // Bound before the thread starts, so the port is known here; the loop below then waits until
    // the server accepts requests.
    const int port = rogue.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { rogue.listen_after_bind(); });
    while (!rogue.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto s = client("http://127.0.0.1:" + std::to_string(port));

    struct Case {
        std::string reply;
        bool ok;
        size_t keys;
    };
    // Well-formed JSON whose padding alone fills the limit, so size is the only ground for
    // refusing it.
    const std::string huge = R"({"configs": {"a": true, "pad": ")" + std::string(kMaxReplyBytes, 'x') + R"("}})";
    // Well within the size bound, but far deeper than any reply: refused whole, not one value taken.
    const std::string deep =
        R"({"configs": {"a": true, "deep": )" + std::string(2000, '[') + std::string(2000, ']') + "}}";
    // Of the five values in the first reply only a and e are true or false, so two keys are taken
    // and the call still succeeds. The last three replies parse to the wrong shape or not at all,
    // and each fails as a whole.
    for (const Case& c : {Case{R"({"configs": {"a": true, "b": "yes", "c": 1, "d": null, "e": false}})", true, 2},
                          Case{huge, false, 0}, Case{deep, false, 0}, Case{R"([true])", false, 0},
                          Case{R"({"configs": [1]})", false, 0}, Case{"not json", false, 0}}) {
        configs = c.reply;
        size_t keys = 0;
        const int sub = s->subscribeFetchCompleted([&](const FetchResponse& r) { keys = r.keys; });
        Pending fetch = s->fetchConfigs({}, {});
        await(*s, fetch);
        EXPECT_EQ(fetch.succeeded(), c.ok) << c.reply.substr(0, 60) << ": " << fetch.error();
        EXPECT_EQ(keys, c.keys) << c.reply.substr(0, 60);
        // The callback refers to this round's keys, so it has to go before the variable does.
        s->unsubscribeFetchCompleted(sub);
    }
    // Still here from the first reply: the five refused ones after it left the configuration
    // alone.
    EXPECT_TRUE(s->appConfig().getBool("a", false));
    EXPECT_FALSE(s->appConfig().hasKey("b"));
    // Stopping comes first because join would otherwise wait forever on the listening loop, and a
    // thread destroyed without being joined ends the program.
    rogue.stop();
    serving.join();
}

}  // namespace
