// configserver: the local remote configuration service for development. Serves the flags of a JSON
// file on a loopback port until it is stopped (SIGINT or SIGTERM).
//
//   configserver --flags tools/configserver/flags.json [--port 0] [--port-file FILE]
//                [--delay-ms N] [--fail] [--drop KEY]... [--sign-in-reply FILE] [--fetch-reply FILE]
#include "tools/configserver/ConfigServer.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace {
// The handler only sets a flag of the type the standard lets a signal handler write; the loop in
// main sees it within about 50 ms and does the stopping, which joins a thread and may not run in a
// handler.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::string flagsFile, portFile, host = "127.0.0.1";
    int port = 0;
    mb::configserver::Switches switches;
    std::vector<std::string> drop;
    CLI::App cli{"Metro Brawl's local remote configuration service", "configserver"};
    cli.add_option("--flags", flagsFile, "JSON object of true/false flags")->required()->check(CLI::ExistingFile);
    cli.add_option("--host", host, "Address to listen on (a loopback address)");
    cli.add_option("--port", port, "Port, 0 for any free one")->check(CLI::Range(0, 65535));
    cli.add_option("--port-file", portFile, "Write the port here once listening");
    cli.add_option("--delay-ms", switches.delayMs, "Answer every request this much later")->check(CLI::Range(0, 600000));
    cli.add_flag("--fail", switches.fail, "Answer every request with an error");
    cli.add_option("--drop", drop, "Leave this key out of the fetched flags");
    std::string signInReply, fetchReply;
    cli.add_option("--sign-in-reply", signInReply, "Answer every sign-in with the bytes of this file")->check(CLI::ExistingFile);
    cli.add_option("--fetch-reply", fetchReply, "Answer every fetch with the bytes of this file")->check(CLI::ExistingFile);
    // The macro returns from main on a bad command line or on --help, so nothing below runs then.
    CLI11_PARSE(cli, argc, argv);
    switches.dropKeys.insert(drop.begin(), drop.end());
    // Binary mode keeps the bytes exactly as they are, so a deliberately broken reply reaches the
    // game unchanged.
    const auto bytesOf = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // Without the option the optional stays unset and the real reply is sent. An empty file still
    // sets it, and gives an empty body.
    if (!signInReply.empty()) switches.signInReply = bytesOf(signInReply);
    if (!fetchReply.empty()) switches.fetchReply = bytesOf(fetchReply);

    nlohmann::json flags;
    // Read here only to stop early with a clear message. The values are not passed on, since the
    // server reads the file itself at each fetch.
    if (std::string problem = mb::configserver::ConfigServer::readFlags(flagsFile, flags); !problem.empty()) {
        std::fprintf(stderr, "configserver: %s\n", problem.c_str());
        return 1;
    }
    // A plain string could become either a path or a JSON value, so the path is spelled out to
    // pick the constructor.
    mb::configserver::ConfigServer server{std::filesystem::path(flagsFile)};
    // Set before start(), so that even the first request meets the switches.
    server.setSwitches(switches);
    const int bound = server.start(host, port);
    if (bound < 0) {
        std::fprintf(stderr, "configserver: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Written after binding, so whoever waits for this file finds the real port, even with --port
    // 0, already listening.
    if (!portFile.empty()) std::ofstream(portFile) << bound << "\n";
    std::printf("configserver: serving %s on %s\n", flagsFile.c_str(), server.address().c_str());
    // Output to a pipe is buffered, and without the flush this line could stay unseen while the
    // server runs.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}
