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

#include <fstream>
#include <sstream>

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

}  // namespace
