// rigdx-sim: the simulated transceiver served on a pseudo-terminal behind a COMn symlink, for
// tests and demos. Options set up the rig and the line; front-panel actions come on standard
// input, one a line; every frame on the line is logged to standard output.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "build_info.h"
#include "sim/model/front_panel.h"
#include "sim/model/rig_model.h"
#include "sim/pty_server.h"

namespace {

constexpr const char* usage =
    "usage: rigdx-sim [--folder DIR] [--port N] [--no-echo] [--no-ack] [--delay MS] [--silent]\n"
    "                 [--corrupt] [--cut-short] [--transceive] [--baud-pacing|--no-baud-pacing]\n"
    "                 [--frequency HZ] [--mode NAME] [--exit-on-eof]\n"
    "       rigdx-sim --help | --version\n"
    "Serves a simulated CI-V transceiver (address 04h) on a pty linked as DIR/COMn.\n"
    "Front panel on standard input: dial KHZ|HZ, mode NAME, vfo A|B, memory N, silent on|off,\n"
    "echo on|off, ack on|off, transceive on|off, break, status, quit.\n";

std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

int badUsage(const std::string& why) {
    std::fprintf(stderr, "rigdx-sim: %s\n%s", why.c_str(), usage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    simserver::ServerConfig config;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("rigdx-sim (rigdx) %s\n", std::string(build_info::version).c_str());
            return 0;
        }
        if (arg == "--folder") {
            const auto v = value();
            if (!v || v->empty()) return badUsage("--folder needs a folder");
            config.folder = std::string(*v);
        } else if (arg == "--port") {
            const auto v = value();
            const auto n = v ? wholeNumber(*v, 1, 9) : std::nullopt;
            if (!n) return badUsage("--port needs a number from 1 to 9");
            config.port = *n;
        } else if (arg == "--delay") {
            const auto v = value();
            const auto n = v ? wholeNumber(*v, 0, 60000) : std::nullopt;
            if (!n) return badUsage("--delay needs milliseconds, 0 to 60000");
            config.rig.replyDelaySeconds = *n / 1000.0;
        } else if (arg == "--frequency") {
            const auto v = value();
            const auto hertz = v ? sim::parseDialHz(*v) : std::nullopt;
            if (!hertz || !sim::inCoverage(*hertz))
                return badUsage("--frequency needs hertz from 30000 to 30000000");
            config.frequencyHz = *hertz;
        } else if (arg == "--mode") {
            const auto v = value();
            const auto code = v ? sim::modeCode(*v) : std::nullopt;
            if (!code) return badUsage("--mode needs one of LSB USB AM CW RTTY FM");
            config.mode = *code;
        } else if (arg == "--no-echo") {
            config.rig.echo = false;
        } else if (arg == "--no-ack") {
            config.rig.acknowledge = false;
        } else if (arg == "--silent") {
            config.rig.silent = true;
        } else if (arg == "--corrupt") {
            config.rig.damage = sim::Damage::corrupt;
        } else if (arg == "--cut-short") {
            config.rig.damage = sim::Damage::cutShort;
        } else if (arg == "--transceive") {
            config.rig.transceive = true;
        } else if (arg == "--baud-pacing") {
            config.baudPacing = true;
        } else if (arg == "--no-baud-pacing") {
            config.baudPacing = false;
        } else if (arg == "--exit-on-eof") {
            config.exitOnEof = true;
        } else {
            return badUsage("unknown option " + std::string(arg));
        }
    }
    try {
        return simserver::serve(config, stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rigdx-sim: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "rigdx-sim: unexpected failure\n");
        return 1;
    }
}
