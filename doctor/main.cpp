// rigdx-doctor: run in a station folder, it tells where COM1 and COM2 lead and whether rigdx
// can use them; with --probe it also asks the transceiver on the controller port for its
// frequency, and with --scan it looks for the rig at every speed and address. A port RIGDX.INI
// puts on the network is checked there. It never changes anything.
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "build_info.h"
#include "doctor/network_doctor.h"
#include "doctor/port_doctor.h"
#include "records/records.h"
#include "records/station_options.h"

namespace {

// One window for both probes, the local one and the one over the network, so either way the rig
// gets the same time to answer.
constexpr double probeWindowSeconds = 0.5;

constexpr const char* usageLines =
    "usage: rigdx-doctor [--probe [--scan]]\n"
    "       rigdx-doctor --help | --version\n";

void help() {
    std::cout << usageLines
              << "Checks the COM1 and COM2 names of the station folder (the current directory):\n"
                 "where they lead, whether this user may open them, who holds them.\n"
                 "  --probe      also ask the transceiver on the controller port for its\n"
                 "               frequency, with the port set up as RIGDX.INI says\n"
                 "  --scan       with --probe: try every common speed and known address\n"
                 "               instead, and print the RIGDX.INI lines that reach the rig\n"
                 "  -h, --help   show this text\n"
                 "  --version    show the version\n"
                 "Only questions are sent, and never to a port another program holds open.\n"
                 "Exit status 0: no problem found; 1: a line names a problem; 2: wrong usage.\n"
                 "See rigdx-doctor(1).\n";
}

// Writes to stderr, so the report on stdout stays free of it, and returns the exit status so that
// main can return the call directly.
int usageError(const std::string& why) {
    std::cerr << "rigdx-doctor: " << why << "\n" << usageLines;
    return 2;
}

// The station's RIGDX.INI, as rigdx would read it: its options, or a finding that says what
// is wrong with it (the probe then goes on with the first rig's facts).
std::optional<doctor::Finding> readStationOptions(records::StationOptions& options) {
    const auto result = records::readStationOptionsFile(records::stationOptionsFileName);
    // No result is no fault: `options` keeps the defaults it was built with and nothing is
    // reported.
    if (!result) return std::nullopt;
    // On a fault `options` is left untouched too, so the caller goes on with the defaults while it
    // holds the finding.
    if (const auto* fault = std::get_if<records::OptionsFault>(&*result))
        return doctor::Finding{true, records::faultMessage(*fault),
                               "mend RIGDX.INI: rigdx will not start with it"};
    options = std::get<records::StationOptions>(*result);
    return std::nullopt;
}

// The share address as rigctl's -r takes it: an IPv6 address in brackets.
std::string sharedPortText(const std::optional<records::ShareAddress>& share) {
    if (!share) return {};
    const bool ipv6 = share->host.find(':') != std::string::npos;
    return (ipv6 ? "[" + share->host + "]" : share->host) + ":" + std::to_string(share->port);
}

void showProgress(const std::string& line) {
    // std::endl flushes each line, so progress shows while the scan is still running, even through
    // a pipe.
    std::cout << "scan: " << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    bool probe = false;
    bool scan = false;
    // Arguments take effect from left to right: --help or --version ends the run at once, so an
    // unknown option after it goes unseen, while one before it is a usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--probe") {
            probe = true;
        } else if (argument == "--scan") {
            scan = true;
        } else if (argument == "--help" || argument == "-h") {
            help();
            return 0;
        } else if (argument == "--version") {
            std::cout << "rigdx-doctor (rigdx) " << build_info::version << "\n";
            return 0;
        } else {
            return usageError("unknown option \"" + argument + "\"");
        }
    }
    // Tested only after the loop, so --scan and --probe may come in either order.
    if (scan && !probe) return usageError("--scan needs --probe");
    try {
        doctor::Places places;
        places.ownPid = ::getpid();
        const doctor::Identity user = doctor::currentIdentity();
        bool problems = false;
        // Prints a finding and remembers whether one was a problem. The flag is only ever raised,
        // so a later note cannot clear it. A finding that should affect the exit status has to go
        // through here.
        const auto print = [&problems](const std::string& key, const doctor::Finding& finding) {
            std::cout << doctor::reportLine(key, finding) << "\n";
            problems = problems || finding.problem;
        };
        records::StationOptions options;
        // The options are needed before the ports are looked at, but the fault is held back and
        // printed after the port lines.
        const auto optionsFault = readStationOptions(options);
        // Assigns through the reference that rigProfile() returns. This comes before the local
        // probe and scan, which are not handed a profile, whereas examineNetworkPort gets it as an
        // argument.
        records::rigProfile() = options.profile;
        places.sharedPort = sharedPortText(options.share);
        const serial::ModemLines lines{options.dtr, options.rts};
        // The port that is not the controller port serves terminal mode only.
        const doctor::ControllerChoice choice = doctor::controllerPort(places);
        const int controller = choice.port;
        // The text names COM1 because the controller choice stays at port 1 when the settings
        // cannot be used.
        if (!choice.settingsFault.empty())
            print("RIGDX.PIF", {true, choice.settingsFault + ", so COM1 is checked",
                                "mend RIGDX.PIF (or copy the ready station folder's): "
                                "rigdx will not start with it"});
        // Empty when the controller port is a local one. The branches after the loop use this to
        // choose between network and local handling.
        const auto networkController = records::networkPortOf(options, controller);
        std::vector<doctor::Finding> networkProbe;
        for (int port = 1; port <= 2; ++port) {
            const std::string name = "COM" + std::to_string(port);
            if (const auto address = records::networkPortOf(options, port)) {
                // The question goes only to the controller port, and not when a scan was asked
                // for. With --probe and controller port 2, COM1 gets run = false and COM2 gets run
                // = true.
                const doctor::NetworkProbe asked{probe && !scan && port == controller,
                                                 probeWindowSeconds};
                auto report =
                    doctor::examineNetworkPort(name, *address, options.profile, lines, asked);
                for (const doctor::Finding& finding : report.port) print(name, finding);
                networkProbe = std::move(report.probe);
                continue;
            }
            // The last argument marks the port as optional when it is not the controller port, so
            // a missing terminal port is a note and does not raise the exit status.
            for (const doctor::Finding& finding :
                 doctor::examinePort(port, places, user, port != controller))
                print(name, finding);
        }
        if (optionsFault) print("RIGDX.INI", *optionsFault);
        // Scan is tested before probe because --scan is accepted only together with --probe: with
        // the order turned round, the scan branches would never be reached.
        if (scan && networkController) {
            print("scan", doctor::scanOverNetworkFinding(controller, *networkController));
        } else if (scan) {
            for (const doctor::Finding& finding :
                 doctor::scanController(places, lines, showProgress))
                print("scan", finding);
        } else if (probe && networkController) {
            for (const doctor::Finding& finding : networkProbe) print("probe", finding);
        } else if (probe) {
            for (const doctor::Finding& finding :
                 doctor::probeController(places, probeWindowSeconds, lines))
                print("probe", finding);
        } else if (const auto held =
                       networkController
                           ? std::nullopt
                           : doctor::heldElsewhere("probe", "COM" + std::to_string(controller),
                                                   doctor::portPath(controller, places), places)) {
            // --probe would leave a held port alone: the way to ask the rig is the holder's.
            std::cout << "probe: not run, and --probe would not run either while the port is "
                         "held. Next: "
                      << held->next << ".\n";
        } else {
            // Reached for a free local port and also for a network controller port, for which the
            // search for a local holder is skipped.
            std::cout << "probe: not run. Next: run rigdx-doctor --probe to ask the transceiver "
                         "for its frequency.\n";
        }
        // Only findings passed to print count here. The two "not run" lines above go straight to
        // std::cout and leave the status alone.
        return problems ? 1 : 0;
    } catch (const std::exception& failure) {
        // An exception from the checks ends with 2, so status 1 is returned only when the report
        // ran to its end.
        std::cerr << "rigdx-doctor: " << failure.what() << "\n";
        return 2;
    }
}
