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
#include "civ/rig_profiles.h"
#include "sim/model/front_panel.h"
#include "sim/model/rig_model.h"
#include "sim/pty_server.h"

namespace {

// Turns the command line into one server configuration and hands it to simserver::serve, whose
// result becomes the exit status. The configuration starts with the facts of its default rig, and
// the options are then applied from left to right. The frequency check and the effect of a given
// speed on the followed speeds wait until the loop is over, since both depend on the whole line. A
// usage error returns 2 before anything is served, and an exception while serving returns 1.
constexpr const char* usage =
    "usage: rigdx-sim [OPTION]...\n"
    "       rigdx-sim --help | --version\n"
    "Serves a simulated CI-V transceiver on a pty linked as DIR/COMn: by default an IC-735\n"
    "(address 04h, 1200 baud, 4-byte frequencies, 100 to 29999.99 kHz), refusing with FA\n"
    "what the rig lacks.\n"
    "Options:\n"
    "  --folder DIR       the station folder to make the COMn link in (default: here)\n"
    "  --port N           the link's number, COM1 to COM9 (default 1)\n"
    "  --rig NAME         answer as that row of rigdx --list-rigs (address, speed, frequency\n"
    "                     bytes, coverage, memories and the newer commands it has)\n"
    "  --speed BAUD       the one speed the rig listens at (default: the rig's, and every\n"
    "                     speed it follows where its rate is Auto)\n"
    "  --frequency HZ     VFO A's frequency at start\n"
    "  --mode NAME        VFO A's mode at start: LSB USB AM CW RTTY FM\n"
    "  --delay MS         the rig's time before each answer (default 20; 5 for a newer rig)\n"
    "  --no-echo          no bus echo of the frames it receives\n"
    "  --no-ack           no FB/FA acknowledgements\n"
    "  --silent           switched off: answers nothing\n"
    "  --corrupt          damaged answers\n"
    "  --cut-short        answers cut short\n"
    "  --transceive       unsolicited frequency and mode frames on front-panel changes\n"
    "  --baud-pacing      its bytes go out at the line's speed (the default)\n"
    "  --no-baud-pacing   its bytes go out at once\n"
    "  --exit-on-eof      end when standard input ends\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "Exit status: 0 after quit, SIGTERM, SIGINT or SIGHUP, or the end of input with\n"
    "--exit-on-eof; 1 when the pty or the COMn link cannot be made; 2 for a usage error.\n"
    "Runs in a terminal of its own, beside rigdx. See also rigdx-sim(1), rigdx(1).\n"
    "Front panel on standard input: dial KHZ|HZ, mode NAME, vfo A|B, memory N, smeter 0-255,\n"
    "ptt on|off, split on|off, silent on|off, echo on|off, ack on|off, transceive on|off, break,\n"
    "status, quit; collide: the rig starts a broadcast as the next question arrives, so the two\n"
    "collide and it sends its jammer (FC FC FC).\n";

// One line for what was refused and one that says where the options are.
int badUsage(const std::string& why) {
    // Goes to standard error because standard output carries the frame log.
    std::fprintf(stderr,
                 "rigdx-sim: %s\nusage: rigdx-sim [OPTION]... (rigdx-sim --help lists them)\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    simserver::ServerConfig config;
    // Without --rig the rig its name says, its coverage included.
    config.facts = sim::factsOf(*civ::findRigProfile(config.rigName));
    // Kept as typed until the loop ends, so --frequency may stand before or after the --rig whose
    // coverage it must fit.
    std::optional<std::string_view> frequency;
    // Empty until --speed is accepted; --rig looks at it to decide whether it may set the line
    // speed.
    std::optional<int> speed;
    bool delayGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again as an option. A leading dash is not looked at: in "--folder --silent" the
        // folder is "--silent". The result is empty when nothing follows.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // Answered as soon as it is reached, so order matters: "--help --port 0" prints the text
        // and returns 0, while "--port 0 --help" is a usage error.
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
            const auto n = v ? sim::wholeNumber(*v, 1, 9) : std::nullopt;
            if (!n) return badUsage("--port needs a number from 1 to 9");
            config.port = *n;
        } else if (arg == "--delay") {
            const auto v = value();
            const auto n = v ? sim::wholeNumber(*v, 0, 60000) : std::nullopt;
            if (!n) return badUsage("--delay needs milliseconds, 0 to 60000");
            // The divisor is floating point so that the fraction survives: 20 ms becomes 0.02 s,
            // where whole-number division would give 0.
            config.rig.replyDelaySeconds = *n / 1000.0;
            // Lets a given delay win whichever side of --rig it stands on; without it, a later
            // --rig for an acknowledging rig would replace it with 0.005 s.
            delayGiven = true;
        } else if (arg == "--frequency") {
            frequency = value();
            if (!frequency) return badUsage("--frequency needs a frequency");
        } else if (arg == "--rig") {
            const auto v = value();
            // Null both when the value is absent and when no profile has that name, so one test
            // covers the two.
            const civ::RigProfile* profile = v ? civ::findRigProfile(*v) : nullptr;
            if (!profile) return badUsage("--rig needs a name from rigdx --list-rigs");
            config.facts = sim::factsOf(*profile);
            config.rigName = profile->name;
            // A rig of the generation that acknowledges its commands answers within a few
            // milliseconds; the older ones take the model's 20.
            if (!delayGiven && profile->commands.acknowledges) config.rig.replyDelaySeconds = 0.005;
            // A speed already given stays. The followed speeds below are copied regardless, since
            // they are cleared after the loop when a speed was given.
            if (!speed) config.baud = profile->baud;
            config.followedSpeeds = profile->followedSpeeds;
        } else if (arg == "--speed") {
            const auto v = value();
            const auto n = v ? sim::wholeNumber(*v, 300, 115200) : std::nullopt;
            // The range alone is not enough: 1000 lies between 300 and 115200 but is not one of
            // the speeds the message lists.
            if (!n || !civ::isLineSpeed(*n))
                return badUsage(
                    "--speed needs one of 300 600 1200 2400 4800 9600 19200 38400 "
                    "57600 115200");
            speed = *n;
            config.baud = *n;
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
            // Shares one field with --cut-short, so the two do not combine: the later one on the
            // line decides.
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
            // Stray words end here too, such as a rig name typed without --rig before it.
            return badUsage("unknown option " + std::string(arg));
        }
    }
    // A speed given is the one the rig's menu is set to: it follows no other.
    if (speed) config.followedSpeeds = 0;
    // The frequency is checked against the coverage of the rig finally chosen.
    if (frequency) {
        // Text that does not parse gives no value, and the test below then stops before it reads
        // one; both cases get the same message, which names the chosen rig's coverage.
        const auto hertz = sim::parseDialHz(*frequency);
        if (!hertz || !sim::inCoverage(config.facts, *hertz))
            return badUsage("--frequency needs a frequency within " +
                            sim::coverageText(config.facts));
        config.frequencyHz = *hertz;
    }
    try {
        return simserver::serve(config, stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rigdx-sim: %s\n", e.what());
        return 1;
    } catch (...) {
        // Catches what is not derived from std::exception, which would otherwise leave main and
        // terminate the program without this line or status 1.
        std::fprintf(stderr, "rigdx-sim: unexpected failure\n");
        return 1;
    }
}
