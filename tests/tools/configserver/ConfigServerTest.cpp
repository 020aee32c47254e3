/*
 * Runs the service in this process on a loopback port and talks to it with a real HTTP client, so
 * sign-in, the token check, the flag file and the switches are exercised over the wire. The server
 * tests start the server, sign in for a token and send that token with their fetches. The last
 * test calls the flag reader directly, with no server.
 */
#include "tools/configserver/ConfigServer.h"

#include "support/TempDir.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using mb::configserver::ConfigServer;

// Returns an empty string when there is no reply or it is not a 200, so a failed sign-in shows up
// in the checks on the token.
std::string signIn(httplib::Client& c, const std::string& body = "{}") {
    auto r = c.Post("/auth/anonymous", body, "application/json");
    if (!r || r->status != 200) return {};
    return nlohmann::json::parse(r->body)["token"].get<std::string>();
}

TEST(ConfigServerTest, SignsInAndServesTheFileAsItIsNow) {
    mbtest::TempDir dir;
    std::ofstream(dir / "flags.json") << R"({"UseBannerAd": true})";
    ConfigServer server{dir / "flags.json"};
    const int port = server.start();
    ASSERT_GT(port, 0);
    httplib::Client c("127.0.0.1", port);

    EXPECT_EQ(c.Post("/configs", "{}", "application/json")->status, 401) << "a fetch needs a token";
    const std::string token = signIn(c);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(signIn(c, nlohmann::json{{"token", token}}.dump()), token) << "the same player again";
    // This text is not 32 hex digits, so the server must hand out a new token instead of echoing
    // it.
    EXPECT_NE(signIn(c, R"({"token": "../../etc"})"), "../../etc");

    httplib::Headers auth{{"Authorization", "Bearer " + token}};
    auto r = c.Post("/configs", auth, "{}", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(nlohmann::json::parse(r->body)["configs"], nlohmann::json({{"UseBannerAd", true}}));

    // The temporary stream closes at the end of the statement, so the new text is on disk before
    // the next fetch reads it.
    std::ofstream(dir / "flags.json") << R"({"UseBannerAd": false, "HideAllAds": true})";
    r = c.Post("/configs", auth, "{}", "application/json");
    EXPECT_EQ(nlohmann::json::parse(r->body)["configs"]["HideAllAds"], true) << "the file is read on every fetch";

    std::ofstream(dir / "flags.json") << R"({"UseBannerAd": "on"})";
    EXPECT_EQ(c.Post("/configs", auth, "{}", "application/json")->status, 500) << "a bad file is not served";
}

TEST(ConfigServerTest, SwitchesFailOrDropKeys) {
    ConfigServer server{nlohmann::json{{"A", true}, {"B", false}}};
    ASSERT_GT(server.start(), 0);
    httplib::Client c(server.address());
    const std::string token = signIn(c);
    httplib::Headers auth{{"Authorization", "Bearer " + token}};

    server.setSwitches({.dropKeys = {"A"}});
    EXPECT_EQ(nlohmann::json::parse(c.Post("/configs", auth, "{}", "application/json")->body)["configs"],
              nlohmann::json({{"B", false}}));
    // A call replaces the whole set of switches, so this one also empties dropKeys.
    server.setSwitches({.fail = true});
    EXPECT_EQ(c.Get("/ping")->status, 500);
    EXPECT_EQ(server.fetches(), 1);
}

TEST(ConfigServerTest, ReadFlagsRefusesAnythingButAnObjectOfFlags) {
    mbtest::TempDir dir;
    nlohmann::json out;
    for (const char* text : {"[true]", R"({"A": 1})", "nope"}) {
        std::ofstream(dir / "f.json") << text;
        EXPECT_FALSE(ConfigServer::readFlags(dir / "f.json", out).empty()) << text;
    }
    EXPECT_FALSE(ConfigServer::readFlags(dir / "missing.json", out).empty());
}

}  // namespace
