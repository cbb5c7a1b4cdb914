// The port doctor: finds out where the COM1 and COM2 names of a station folder lead, whether
// the device is there, usable by this user and free, and (on request) whether a transceiver
// answers on the controller port. It only looks: nothing is created, changed or removed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "civ/civ.h"
#include "serial/serial.h"

namespace doctor {

// One line of the report: what was found, and what to do next.
struct Finding {
    bool problem = false;
    std::string text;
    std::string next;
};
std::string reportLine(const std::string& port, const Finding& finding);

// Where the machine's pieces are looked up; tests point these at temporary folders.
struct Places {
    std::string stationFolder = ".";
    std::string byIdFolder = "/dev/serial/by-id";
    std::string procFolder = "/proc";
    std::string deviceFolder = "/dev";  // the fallback /dev/ttyS<n-1> lives here
    pid_t ownPid = 0;                   // this process, left out of the holders
    // RIGDX.INI's share address as a client names it ("127.0.0.1:4532"); empty without one.
    std::string sharedPort;
};

// The symlink chain of a name: every path passed through, the path it ends at, and whether
// that path exists. A loop or an over-long chain ends the walk.
struct LinkChain {
    std::vector<std::string> steps;  // the name first, then each link target as written
    std::string end;                 // the last step, made absolute against the links
    bool endExists = false;
    bool loop = false;
};
LinkChain followLinks(const std::string& path);

// The path rigdx opens for port n: COMn in the station folder when that name exists there,
// else the fallback serial device.
std::string portPath(int port, const Places& places);

// Names in the by-id folder that lead to the same device as `device`.
std::vector<std::string> byIdNames(const std::string& device, const Places& places);

// Who may open a device for reading and writing, worked out from its mode and owners.
struct Ownership {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};
struct Identity {
    uid_t uid = 0;
    std::vector<gid_t> sessionGroups;  // the groups this process carries now
    std::vector<gid_t> listedGroups;   // the groups the user database lists for the user
};
enum class AccessVerdict {
    granted,       // read and write are allowed now
    joinGroup,     // the device's group may; the user is not in it
    newLogin,      // the user is listed in the device's group, but this session predates it
    noGroupHelps,  // neither joining its group nor anything short of an administrator helps
};
struct AccessAdvice {
    AccessVerdict verdict = AccessVerdict::granted;
    gid_t group = 0;  // the group to join (joinGroup, newLogin)
};
AccessAdvice accessAdvice(const Ownership& device, const Identity& user);
Identity currentIdentity();

// Processes other than this one that hold the device open.
struct Holder {
    pid_t pid = 0;
    std::string name;
};
struct HolderScan {
    std::vector<Holder> holders;
    // For a pseudo-terminal: holders that also hold its master side, the far end of the line
    // (a simulator such as rigdx-sim), not a second program on it.
    std::vector<Holder> farEnds;
    int unreadable = 0;  // processes whose open files could not be looked at
};
HolderScan holdersOf(const std::string& device, const Places& places);

// The report for one port name: chain, device, access and holders. For an optional port (the
// terminal port) a name and device that are both missing are a note, not a problem.
std::vector<Finding> examinePort(int port, const Places& places, const Identity& user,
                                 bool optional = false);

// What came back from the transceiver after the frequency question.
enum class ReplyKind { nothing, echoOnly, frequency, refused, otherAnswer, garbage, lineErrors };
struct Reply {
    ReplyKind kind = ReplyKind::nothing;
    std::string frequencyKHz;      // for `frequency`: "14250", "7040.5"
    std::uint8_t fromAddress = 0;  // the sender of an answer
    bool echoSeen = false;
};
// `received` as read from the line; `lineErrors` counts bytes that arrived with a framing or
// parity error or a break.
Reply classifyReply(const civ::RigProfile& profile, const std::vector<std::uint8_t>& question,
                    const std::vector<std::uint8_t>& received, int lineErrors);
// kHz text of four or five little-endian BCD bytes of a frequency in hertz; empty when a
// nibble is not a decimal digit.
std::string frequencyKHzOf(const std::vector<std::uint8_t>& bcd);

// The controller port's number from the settings file, or 1 when it cannot be read.
struct ControllerChoice {
    int port = 1;
    bool fromSettings = false;
    std::string settingsFault;  // what is wrong with a RIGDX.PIF that is there but unusable
};
ControllerChoice controllerPort(const Places& places);

// What the probe heard on a port: how far it got, and what came back after the question.
struct Heard {
    enum class What {
        missing,     // no such path
        notADevice,  // `fileKind` says what it is instead
        busy,        // another program holds it exclusively; `why`
        unopenable,  // `why`
        notATerminal,
        ownTerminal,      // the terminal the doctor itself runs in
        refusesSettings,  // the raw line at the profile's speed
        vanished,         // hang-up while listening
        notDrained,       // the question could not be sent in the window
        reply,            // `reply` says what came back
    };
    What what = What::missing;
    std::string fileKind;
    std::string why;
    std::vector<std::uint8_t> received;  // without the bytes that came with a line error
    int lineErrors = 0;
    Reply reply;
};
// The probe's I/O: opens `path` raw at the profile's speed, asks for the frequency, listens for
// up to `windowSeconds`. Writes only the question, only to a terminal, and puts the line's
// settings back as it found them.
Heard listenForFrequency(const std::string& path, const civ::RigProfile& profile,
                         double windowSeconds, serial::ModemLines lines = {});

// Which port was probed, for the report.
struct ProbeSubject {
    std::string name;    // COMn
    std::string path;    // where it leads
    std::string source;  // why this port
};
// What was heard, as one line of the report with its next step.
Finding probeFinding(const Heard& heard, const ProbeSubject& subject,
                     const civ::RigProfile& profile);

// A port that another program holds open is neither probed nor scanned (the open alone may
// move its DTR and RTS): the finding names the holder and the way round, or nullopt when the
// port is free. rigdx holding it is no problem: ask through its shared port, or stop it.
std::optional<Finding> heldElsewhere(const std::string& action, const std::string& name,
                                     const std::string& path, const Places& places);

// Probes the controller port of the settings file and reports in plain words.
std::vector<Finding> probeController(const Places& places, double windowSeconds,
                                     serial::ModemLines lines = {});

std::string hexText(const std::vector<std::uint8_t>& bytes, std::size_t most = 24);

// The speed and address scan on the controller port: every common speed, the ID question to
// everyone, the frequency question to each known address. Sends nothing but questions, holds
// DTR and RTS as `lines` says, and names the RIGDX.INI lines for the rig that answered.
std::vector<Finding> scanController(const Places& places, serial::ModemLines lines,
                                    void (*progress)(const std::string&) = nullptr);

}  // namespace doctor
