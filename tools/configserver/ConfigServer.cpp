/*
 * Serves a small HTTP API that hands out anonymous tokens and returns boolean flags, either fixed
 * in memory or read from a file at each fetch. start() makes a new server, registers the handlers,
 * binds and then runs the serving loop on its own thread; stop() ends the loop, joins the thread
 * and drops the server. A request passes the pre-routing handler, which applies the delay and the
 * forced failure, before it reaches its route. Handlers run on other threads than the caller of
 * setSwitches(), so the switches are copied under the mutex and the counters are atomic.
 */
#include "tools/configserver/ConfigServer.h"

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace mb::configserver {

namespace {

constexpr size_t kMaxRequestBytes = 16 * 1024;

// Only the form is checked, lower-case hex and exactly 32 characters. No list of issued tokens is
// kept, so a player's token still works after a restart.
bool wellFormedToken(const std::string& t) {
    if (t.size() != 32) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string newToken() {
    // The random device is shared by all calls, so the lock keeps sign-ins on different threads
    // from drawing from it at once.
    static std::mutex m;
    static std::random_device device;
    std::lock_guard lock(m);
    std::uniform_int_distribution<int> digit(0, 15);
    std::string t;
    for (int i = 0; i < 32; ++i) t += "0123456789abcdef"[digit(device)];
    return t;
}

void json(httplib::Response& res, const nlohmann::json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

}  // namespace

ConfigServer::ConfigServer(std::filesystem::path flagsFile) : file_(std::move(flagsFile)) {}
ConfigServer::ConfigServer(nlohmann::json flags) : fixed_(std::move(flags)) {}

// A std::thread destroyed while joinable ends the program, and the handlers hold this, so the loop
// must be over before the members go.
ConfigServer::~ConfigServer() {
    stop();
}

std::string ConfigServer::readFlags(const std::filesystem::path& file, nlohmann::json& out) {
    std::ifstream in(file);
    if (!in) return file.string() + ": cannot be opened for reading";
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad text gives a discarded value, which is not an object, so the next
    // check catches it as well.
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_object()) return file.string() + ": not a JSON object of flags";
    for (const auto& [key, value] : parsed.items())
        if (!value.is_boolean()) return file.string() + ": the flag " + key + " is not true or false";
    // Written only after every value has passed, so on failure the caller's out keeps what it had.
    out = std::move(parsed);
    return {};
}

bool ConfigServer::flags(nlohmann::json& out, std::string& problem) const {
    // An empty path means the server was built from fixed flags.
    if (file_.empty()) {
        out = fixed_;
        return true;
    }
    problem = readFlags(file_, out);
    return problem.empty();
}

// Returns a copy, so the lock is not held while a handler sleeps or builds its reply.
Switches ConfigServer::switches() const {
    std::lock_guard lock(mutex_);
    return switches_;
}

void ConfigServer::setSwitches(Switches s) {
    std::lock_guard lock(mutex_);
    switches_ = std::move(s);
}

void ConfigServer::routes() {
    server_->set_payload_max_length(kMaxRequestBytes);
    // Switches apply before any route: a slow or failing service is slow or failing everywhere.
    server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
        const Switches s = switches();
        if (s.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.delayMs));
        if (s.fail) {
            json(res, {{"error", "the service is failing on purpose"}}, 500);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server_->Post("/auth/anonymous", [this](const httplib::Request& req, httplib::Response& res) {
        // A canned reply returns before the counter goes up, so signIns() counts only real
        // sign-ins; fetches work the same way.
        if (const Switches s = switches(); s.signInReply) {
            res.set_content(*s.signInReply, "application/json");
            return;
        }
        const auto body = nlohmann::json::parse(req.body, nullptr, false);
        std::string token;
        if (body.is_object() && body.contains("token") && body["token"].is_string())
            token = body["token"].get<std::string>();
        if (!wellFormedToken(token)) token = newToken();
        ++signIns_;
        json(res, {{"token", token}});
    });
    server_->Post("/configs", [this](const httplib::Request& req, httplib::Response& res) {
        if (const Switches s = switches(); s.fetchReply) {
            res.set_content(*s.fetchReply, "application/json");
            return;
        }
        const std::string auth = req.get_header_value("Authorization");
        // "Bearer " is 7 characters, so substr(7) is the token. The prefix test comes first
        // because substr throws when the header is shorter than that.
        if (!auth.starts_with("Bearer ") || !wellFormedToken(auth.substr(7))) {
            json(res, {{"error", "sign in first"}}, 401);
            return;
        }
        nlohmann::json values;
        std::string problem;
        if (!flags(values, problem)) {
            json(res, {{"error", problem}}, 500);
            return;
        }
        // Works on this request's own copy of the flags; a key that is not there is ignored. The
        // loop keeps the temporary Switches alive until it ends.
        for (const std::string& key : switches().dropKeys) values.erase(key);
        ++fetches_;
        json(res, {{"configs", values}});
    });
}

int ConfigServer::start(const std::string& host, int port) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    routes();
    host_ = host;
    if (port == 0)
        port_ = server_->bind_to_any_port(host);
    else
        port_ = server_->bind_to_port(host, port) ? port : -1;
    // Either way of binding gives a negative number on failure. Dropping the server then leaves
    // stop() nothing to wait for.
    if (port_ < 0) {
        server_.reset();
        return -1;
    }
    // The socket already listens: a client that connects before the loop runs waits in the backlog.
    thread_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
    return port_;
}

// Does nothing when no server exists, so start() and the destructor call it without asking. The
// wait is capped at 2000 rounds of 1 ms, about two seconds. The join must come before the reset,
// because the thread uses the server through a raw pointer.
void ConfigServer::stop() {
    // A stop before the serving loop began would be lost and the loop would never end.
    for (int i = 0; server_ && thread_.joinable() && !server_->is_running() && i < 2000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

// Useful only after start() has returned a port; after a failed bind port_ is -1.
std::string ConfigServer::address() const {
    return "http://" + host_ + ":" + std::to_string(port_);
}

}  // namespace mb::configserver
