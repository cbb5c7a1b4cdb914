// The rigdx program: builds the real devices, hands them to the console and runs the station
// controller; a failure before error recovery ends it with one line on standard error.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/civ_ports.h"
#include "app/flrig_server.h"
#include "app/shared_port.h"
#include "app/state_reports.h"
#include "console/console.h"
#include "console/devices.h"
#include "console/failure.h"
#include "directory/store.h"
#include "link/transmit.h"
#include "platform/alsa_speaker.h"
#include "platform/curses_keyboard.h"
#include "platform/curses_screen.h"
#include "platform/event_loop.h"
#include "platform/last_words.h"
#include "platform/posix_clock.h"
#include "platform/posix_files.h"
#include "platform/posix_serial.h"
#include "platform/ready_station.h"
#include "platform/station_lock.h"
#include "platform/terminal_guard.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "records/station_options.h"
#include "shell/emergency_key.h"
#include "shell/error_recovery.h"
#include "shell/program_entry.h"
#include "shell/startup.h"

namespace {

// Everything that lives while the terminal is in curses mode.
int runStation() {
    platform::TerminalGuard guard;
    platform::CursesScreen screen;
    platform::CursesKeyboard keyboard(STDIN_FILENO);
    platform::PosixClock clock;
    platform::PosixFiles files;
    platform::PosixSerialPorts serial;
    // com1 and com2 of RIGDX.INI, read at every open: the options change at a restart.
    serial.setNetworkPorts([](int portNumber) -> std::optional<platform::NetworkAddress> {
        const auto port = records::networkPortOf(records::stationOptions(), portNumber);
        if (!port) return std::nullopt;
        return platform::NetworkAddress{port->protocol == records::NetworkProtocol::rfc2217,
                                        port->host, port->port};
    });
    // The port whose line keys the transmitter (ptt = rts or dtr): hung up whenever the program
    // dies, and held open for the whole run where it is the controller port, which every poll
    // closes and opens again.
    serial.setKeyingPorts([](int portNumber) {
        const records::StationOptions& options = records::stationOptions();
        const bool keys = riglink::keysByLine() && options.pttPort == portNumber;
        const int controller = records::portNumberOf(records::settings().controllerPort);
        const bool rts = options.ptt == records::PttMethod::rts;
        return platform::KeyingPort{keys, keys && portNumber == controller, keys && !rts,
                                    keys && rts};
    });
    // The bell fallbacks reach the terminal through the screen, between its updates.
    platform::SpeakerOptions speakerOptions;
    speakerOptions.writeTerminal = [&screen](std::string_view bytes) {
        screen.queueTerminalBytes(bytes);
    };
    platform::AlsaSpeaker speaker(speakerOptions);

    platform::EventLoop& loop = platform::eventLoop();
    // The watch wakes the wait and takes the keys in for readKey. A terminal that hangs up ends
    // the program as SIGHUP does.
    keyboard.watch(loop);
    // Ctrl-C on the too-small notice ends the run the way E then Y does: the port closed, 0.
    keyboard.dropKeysWhile([&screen] { return screen.tooSmall(); }, platform::quitWhileTooSmallKey,
                           [] {
                               throw shell::ProgramEnd{0, {}};
                           });
    const int resizeWatch = loop.add(screen.resizeFd(), POLLIN, [&](short) { screen.onResize(); });

    // F12 drops a keyed transmitter wherever the program is; the shared port, made below,
    // forgets its keying client too.
    std::optional<app::SharedPort> sharedPort;
    std::optional<app::FlrigServer> flrigServer;
    std::optional<app::CivPortsService> civPorts;
    shell::EmergencyKeyboard keys(keyboard, [&sharedPort, &flrigServer] {
        if (flrigServer) flrigServer->forgetTransmit();
        if (sharedPort) return sharedPort->dropTransmit();
        riglink::unkeyTransmit(riglink::UnkeyCause::emergency);
    });
    console::Devices& devices = console::devices();
    devices = {&screen, &keys, &speaker, &clock, &files, &serial};
    struct Uninstall {
        platform::EventLoop& loop;
        int resizeWatch;
        ~Uninstall() {
            loop.remove(resizeWatch);
            console::devices() = {};
        }
    } uninstall{loop, resizeWatch};
    // However the run ends (E and Y, a failure, an exception), a transmitter a client keyed
    // is dropped while the line is still open.
    struct DropTransmit {
        ~DropTransmit() {
            riglink::unkeyTransmit(riglink::UnkeyCause::leaving);
            riglink::setLastWordsSink(nullptr);
        }
    } dropTransmit;
    // The signal path's last words follow the transmit state: set whenever it is not off.
    riglink::setLastWordsSink([](const riglink::LastWords& words) {
        platform::setLastWords(words.portNumber, words.frame);
        platform::setLastLineDrop(words.linePort, words.dtr, words.rts);
    });

    // RIGDX.INI says whether the rig is shared; a fault in it ends the start-up here, before
    // anything is sent. Without a share line, no socket at all.
    records::loadStationOptions();
    if (const auto& share = records::stationOptions().share) sharedPort.emplace(*share);
    if (const auto& flrig = records::stationOptions().flrig) flrigServer.emplace(*flrig);
    if (!records::stationOptions().civPorts.empty())
        civPorts.emplace(records::stationOptions().civPorts);
    std::optional<app::StateReports> stateReports;
    if (records::stationOptions().radioinfo || records::stationOptions().stateJson)
        stateReports.emplace(records::stationOptions());

    const int status = shell::runProgram();
    // The last picture (a cleared screen after exit) reaches the terminal before it is handed back.
    screen.present(console::state());
    return status;
}

// The folder the program was started in, empty when it cannot be told.
std::string startFolder() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

}  // namespace

int main(int argc, char** argv) {
    // Without arguments the station runs; --help, --version or a usage error end here.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (argc > 1) {
        if (const auto answer =
                shell::answerCommandLine(arguments, platform::readyStationFolder())) {
            std::fputs(answer->text.c_str(), answer->status == 0 ? stdout : stderr);
            return answer->status;
        }
    }
    // Without a terminal on both ends there is nothing to draw on or read keys from.
    for (const auto& [fd, name] : {std::pair{STDIN_FILENO, "input"}, {STDOUT_FILENO, "output"}}) {
        if (::isatty(fd) == 0) {
            std::fprintf(stderr, "rigdx: standard %s is not a terminal\n", name);
            return 1;
        }
    }
    // NO_COLOR (set and not empty): the monochrome pictures and colours, RIGDX.PIF untouched.
    const char* noColor = std::getenv("NO_COLOR");
    records::refuseColour(noColor != nullptr && *noColor != '\0');
    // One rigdx per station folder, held for the whole run.
    const platform::StationLock folderLock(".");
    if (folderLock.busy()) {
        std::fprintf(stderr, "rigdx: %s\n", folderLock.refusal().c_str());
        return 1;
    }
    platform::PosixFiles::removeLeftoverSaves(
        {directory::directoryFileName, records::settingsFileName});
    std::optional<std::string> message;
    int status = 1;
    try {
        status = runStation();
        // A quit at a recovery prompt names what failed.
        if (!shell::endMessage().empty()) message = shell::endMessage();
    } catch (const console::Failure& failure) {
        message = shell::failureLine(failure);
        // A first run outside a station folder also learns where the ready one is.
        const std::string advice = shell::firstRunAdvice(
            failure, platform::readyStationFolder(), shell::programCommand(argv[0], startFolder()));
        if (!advice.empty()) message->append("\n").append(advice);
    } catch (const std::exception& error) {
        message = std::string("rigdx: ") + error.what();
    } catch (...) {
        message = "rigdx: unexpected failure";
    }
    // The guard has restored the terminal by now, so the message lands on a normal screen.
    if (message) std::fprintf(stderr, "%s\n", message->c_str());
    return status;
}
