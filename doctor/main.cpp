// rigdx-doctor: run in a station folder, it tells where COM1 and COM2 lead and whether rigdx
// can use them; with --probe it also asks the transceiver on the controller port for its
// frequency. It never changes anything.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "build_info.h"
#include "doctor/port_doctor.h"

namespace {

constexpr double probeWindowSeconds = 0.5;

int usage(std::ostream& out) {
    out << "usage: rigdx-doctor [--probe]\n"
           "       rigdx-doctor --help | --version\n"
           "Checks the COM1 and COM2 names of the station folder (the current directory);\n"
           "--probe also asks the transceiver on the controller port for its frequency.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool probe = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--probe") {
            probe = true;
        } else if (argument == "--help" || argument == "-h") {
            usage(std::cout);
            return 0;
        } else if (argument == "--version") {
            std::cout << "rigdx-doctor (rigdx) " << build_info::version << "\n";
            return 0;
        } else {
            return usage(std::cerr);
        }
    }
    try {
        doctor::Places places;
        places.ownPid = ::getpid();
        const doctor::Identity user = doctor::currentIdentity();
        bool problems = false;
        // The port that is not the controller port serves terminal mode only.
        const int controller = doctor::controllerPort(places).port;
        for (int port = 1; port <= 2; ++port) {
            for (const doctor::Finding& finding :
                 doctor::examinePort(port, places, user, port != controller)) {
                std::cout << doctor::reportLine("COM" + std::to_string(port), finding) << "\n";
                problems = problems || finding.problem;
            }
        }
        if (probe) {
            for (const doctor::Finding& finding :
                 doctor::probeController(places, probeWindowSeconds)) {
                std::cout << doctor::reportLine("probe", finding) << "\n";
                problems = problems || finding.problem;
            }
        } else {
            std::cout << "probe: not run. Next: run rigdx-doctor --probe to ask the transceiver "
                         "for its frequency.\n";
        }
        return problems ? 1 : 0;
    } catch (const std::exception& failure) {
        std::cerr << "rigdx-doctor: " << failure.what() << "\n";
        return 2;
    }
}
