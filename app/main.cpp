// metrobrawl: the desktop program. Parses the command line, opens the preferences store, registers
// the scenes and runs them, in a window or headless on the virtual clock.
//
// Exit codes: 0 done, 1 runtime failure (with one clear message), 2 bad arguments.
#include "app/AppOptions.h"
#include "app/Program.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    mb::AppOptions o;
    CLI::App cli{"Metro Brawl: a third-person open-city action game", "metrobrawl"};
    cli.add_flag("--headless", o.headless, "Run without a window, on the virtual clock");
    cli.add_option("--autoplay", o.autoplay,
                   "Let a scripted player play: win (the default) through every level, lose (the clock runs out) "
                   "or lose-by-health")
        ->expected(0, 1)
        ->default_str("win")
        ->check(CLI::IsMember({"win", "lose", "lose-by-health"}));
    cli.add_option("--scene", o.scene, "Start in the scene with this name");
    cli.add_option("--level", o.level, "Play this level (0 to 10)")->check(CLI::Range(0, 10));
    cli.add_option("--data-dir", o.dataDir,
                   "Keep saved progress in this directory (in DIR/metrobrawl when DIR holds other files)")
        ->check(CLI::Validator([](const std::string& dir) { return dir.empty() ? "an empty path is no directory" : ""; },
                               "DIR"));
    cli.add_flag("--offline", o.offline, "Behave as if the device had no network");
    cli.add_option("--device-memory", o.deviceMemoryMB, "Play as a device with this much memory (MB)")
        ->check(CLI::Range(256, 65536));
    cli.add_option("--remote-config", o.remoteConfig, "Fetch the ad flags from the service at this http(s) address");
    cli.add_option("--screenshot", o.screenshot, "Write a PNG of the last frame to FILE, then exit");
    cli.add_option("--frames", o.frames, "Run this many frames, then exit")->check(CLI::Range(1, 100000000));
    cli.add_option("--record", o.record, "Record the run's input and states into FILE");
    cli.add_option("--replay", o.replay, "Play a recorded run back from FILE and check it ends the same");
    cli.set_version_flag("--version", std::string("metrobrawl ") + MB_VERSION);
    cli.add_option("--log-level", o.logLevel, "What the terminal shows: trace, debug, info, warn (the default), error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "off"}));
    cli.add_flag("--fullscreen", o.fullscreen, "Start in fullscreen");
    cli.add_option("--width", o.width, "Window width")->check(CLI::Range(320, 7680));
    cli.add_option("--height", o.height, "Window height")->check(CLI::Range(240, 4320));
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli.exit(e);  // --help
        cli.exit(e);
        std::fputs(cli.help().c_str(), stderr);
        return 2;
    }
    if (o.headless && o.screenshot) {
        // A headless run draws nothing, so there would be no picture to write.
        std::fputs("--screenshot needs a window: leave out --headless (under Xvfb if there is no display)\n", stderr);
        std::fputs(cli.help().c_str(), stderr);
        return 2;
    }
    if (o.replay && (o.record || o.scene || o.level || o.autoplay || o.frames)) {
        // The recording says where it starts and how long it runs.
        std::fputs("--replay plays a recording as it was made: leave out --record, --scene, --level, --autoplay "
                   "and --frames\n",
                   stderr);
        std::fputs(cli.help().c_str(), stderr);
        return 2;
    }
    const int rc = mb::runProgram(o);
    // Arguments only the program can check (a scene name against the build list) are bad arguments too.
    if (rc == 2) std::fputs(cli.help().c_str(), stderr);
    return rc;
}
