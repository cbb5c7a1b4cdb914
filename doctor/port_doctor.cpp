// The port doctor's examinations. Everything here only reads the file system and /proc, except
// the probe, which writes the one frequency question to a port that is a terminal device and
// puts the port's line settings back as it found them.
#include "doctor/port_doctor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string_view>

#include "civ/bcd.h"
#include "civ/civ.h"
#include "console/failure.h"
#include "doctor/rig_scan.h"
#include "records/records.h"
#include "records/settings_file.h"
#include "serial/serial.h"
#include "serial/unique_fd.h"

namespace doctor {

namespace {

// Finds out what stands behind a COM name and turns it into findings with a next step.
// examinePort() follows the links, then looks at the file's type, access and holders, stopping at
// the first obstacle that makes later checks pointless. The probe and the scan take their port
// from controllerPort(), stand back when heldElsewhere() finds a holder, and put the line settings
// back on leaving. Received bytes go through classifyReply(), whose verdict picks a row of the
// probeAdvice table. A Places value carries the folders to look in, so the functions share no
// changing state.
constexpr int longestChain = 40;
constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
constexpr mode_t groupReadWrite = S_IRGRP | S_IWGRP;
constexpr mode_t otherReadWrite = S_IROTH | S_IWOTH;

// Gives "." for COM1, "/" for /COM1 and "/dev" for /dev/ttyUSB0, so that a relative link target
// can be joined to the result.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::optional<std::string> readLink(const std::string& path) {
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink cuts a long target without saying so. A full buffer may hold only part of it and is
    // therefore treated as unreadable.
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// N of a pseudo-terminal's slave /dev/pts/N.
std::optional<int> ptyIndex(const std::string& device) {
    const std::string folder = "/dev/pts/";
    // /dev/pts/3 gives 3, while /dev/pts/ptmx gives nothing. The limit of nine digits keeps
    // std::stoi in range, the largest value being 999999999.
    if (device.compare(0, folder.size(), folder) != 0) return std::nullopt;
    const std::string digits = device.substr(folder.size());
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(digits);
}

bool isPtyMaster(const std::string& opened) {
    // Each master is opened through the same multiplexer file, so the path alone does not tell
    // which slave it belongs to; masterIndex() finds that out.
    return opened == "/dev/ptmx" || opened == "/dev/pts/ptmx";
}

// The slave a master descriptor belongs to, from its "tty-index:" line in /proc/PID/fdinfo.
std::optional<int> masterIndex(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    for (std::string line; std::getline(in, line);) {
        const std::string key = "tty-index:";
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::string value = line.substr(key.size());
        const std::size_t digit = value.find_first_not_of(" \t");
        // The same nine-digit limit as in ptyIndex(). A missing file or line also ends in no
        // value, which holdersOf() takes as no match.
        if (digit == std::string::npos || value.size() - digit > 9 ||
            !std::all_of(value.begin() + static_cast<long>(digit), value.end(),
                         [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoi(value.substr(digit));
    }
    return std::nullopt;
}

std::string realPath(const std::string& path) {
    // With a null second argument realpath allocates the result, which must be freed here. An
    // empty return means that the path does not resolve, and callers test for that before
    // comparing.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// Closes a directory stream when the scope ends.
class Directory {
  public:
    explicit Directory(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~Directory() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    // A copy would close the same stream twice.
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    // Must be true before next() is called, since readdir needs an open stream.
    bool open() const { return dir_ != nullptr; }
    // The next entry's name other than "." and ".."; empty at the end.
    std::string next() {
        while (dirent* entry = ::readdir(dir_)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") return name;
        }
        return {};
    }

  private:
    DIR* dir_;
};

// Puts a terminal's line settings back as they were when the probe opened it.
class TerminalSettingsGuard {
  public:
    // The descriptor is borrowed and must still be open when the guard ends. Callers therefore
    // declare the guard after the UniqueFd, as locals are destroyed in reverse order.
    TerminalSettingsGuard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    ~TerminalSettingsGuard() { ::tcsetattr(fd_, TCSANOW, &saved_); }
    TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
    TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

  private:
    int fd_;
    termios saved_;
};

double monotonicSeconds() {
    // Monotonic, so that setting the system clock does not stretch or cut a listening window.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string groupName(gid_t gid) {
    // A group without an entry in the group database is shown by number, as in "gid 1234".
    if (const struct group* entry = ::getgrgid(gid)) return entry->gr_name;
    return "gid " + std::to_string(gid);
}

bool contains(const std::vector<gid_t>& groups, gid_t group) {
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Joins the steps as in "COM1 -> /dev/ttyUSB0".
std::string chainText(const LinkChain& chain) {
    std::string text;
    for (const std::string& step : chain.steps) {
        if (!text.empty()) text += " -> ";
        text += step;
    }
    return text;
}

// Meant for files already known not to be character devices; one of those would fall through to
// the last line.
std::string kindOfFile(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISBLK(mode)) return "a block device (a disk, not a serial port)";
    return "not a serial device";
}

std::string linkAdvice(const std::string& name, const std::vector<std::string>& byIdEntries,
                       const Places& places) {
    // With exactly one adapter the command can be given whole. With several, or none, NAME stands
    // where the user must fill in the choice. The -n in ln -sfn makes it replace an existing link
    // even if that leads to a folder.
    if (byIdEntries.size() == 1) {
        return "link it to the serial adapter: ln -sfn " + places.byIdFolder + "/" +
               byIdEntries.front() + " " + name;
    }
    if (!byIdEntries.empty()) {
        return "link it to the right one of the adapters in " + places.byIdFolder + ": ln -sfn " +
               places.byIdFolder + "/NAME " + name;
    }
    // The by-id name appears only while the adapter is plugged in.
    return "plug the serial adapter in; ls -l " + places.byIdFolder +
           "/ then shows its name, which stays the same across replugging; link it: ln -sfn " +
           places.byIdFolder + "/NAME " + name;
}

std::vector<std::string> allByIdNames(const Places& places) {
    std::vector<std::string> names;
    Directory folder(places.byIdFolder);
    // The folder can be absent when no adapter is plugged in; the empty list then leads
    // linkAdvice() to ask for one.
    if (!folder.open()) return names;
    for (std::string name = folder.next(); !name.empty(); name = folder.next())
        names.push_back(name);
    // Directory order is arbitrary, so sorting keeps the advice the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

Finding accessFinding(const std::string& device, const struct stat& info, const Identity& user) {
    // The kernel's answer decides, as it also counts access lists. accessAdvice() sees only the
    // mode bits and serves to explain a refusal.
    if (::access(device.c_str(), R_OK | W_OK) == 0) {
        return {false, "you may open " + device + " for reading and writing", "nothing to do"};
    }
    const AccessAdvice advice = accessAdvice({info.st_mode, info.st_uid, info.st_gid}, user);
    const std::string denied = "you may not open " + device + " for reading and writing";
    switch (advice.verdict) {
        case AccessVerdict::joinGroup:
            return {true, denied + "; members of its group " + groupName(advice.group) + " may",
                    "join the group: sudo usermod -aG " + groupName(advice.group) +
                        " $USER, then log out and back in"};
        case AccessVerdict::newLogin:
            return {true,
                    denied + "; you are listed in its group " + groupName(advice.group) +
                        ", but this login began before that",
                    "log out and back in (or start a shell with: newgrp " +
                        groupName(advice.group) + ")"};
        case AccessVerdict::noGroupHelps:
            return {true, denied + "; its mode gives no group read and write access",
                    "ask the administrator for a udev rule giving it to group dialout, mode 0660"};
        // The mode allows what the kernel refused, so the cause lies outside the mode and the text
        // after the switch applies.
        case AccessVerdict::granted:
            break;
    }
    return {true, denied + " although its mode allows it (an access list or a security policy)",
            "ask the administrator to allow it"};
}

std::string holderNames(const std::vector<Holder>& holders) {
    std::string names;
    for (const Holder& holder : holders) {
        if (!names.empty()) names += ", ";
        names += holder.name + " (pid " + std::to_string(holder.pid) + ")";
    }
    return names;
}

// rigdx holding its own controller port is the station at work, not a fault of the port.
bool onlyRigdx(const std::vector<Holder>& holders) {
    // The test for empty is needed because all_of is true of an empty list.
    return !holders.empty() &&
           std::all_of(holders.begin(), holders.end(),
                       [](const Holder& holder) { return holder.name == "rigdx"; });
}

Finding holderFinding(const std::string& device, const Places& places) {
    const HolderScan scan = holdersOf(device, places);
    std::string unseen;
    // Added to each outcome below, since "no other process" covers only the processes that could
    // be looked into.
    if (scan.unreadable > 0) {
        unseen = " (" + std::to_string(scan.unreadable) +
                 " processes of other users could not be looked at; run as root to see them)";
    }
    std::string farEnds;
    for (const Holder& holder : scan.farEnds) {
        farEnds += (farEnds.empty() ? "" : ", ") + holder.name + " (pid " +
                   std::to_string(holder.pid) + ")";
    }
    // Far ends are reported only when there is no ordinary holder; a true holder matters more and
    // takes over the finding.
    if (scan.holders.empty() && !farEnds.empty()) {
        return {false,
                device + " is a pseudo-terminal whose other end " + farEnds +
                    " holds, as a simulated rig does" + unseen,
                "nothing to do"};
    }
    if (scan.holders.empty()) {
        return {false, "no other process holds " + device + " open" + unseen, "nothing to do"};
    }
    const std::string names = holderNames(scan.holders);
    if (onlyRigdx(scan.holders))
        return {false, device + " is held open by " + names + unseen,
                "nothing to do while it runs; --probe and --scan leave a port it holds alone"};
    // The two services that seize USB-serial adapters on their own come back when merely
    // ended, so they get the step that keeps them off.
    const auto heldBy = [&](const char* service) {
        return std::any_of(scan.holders.begin(), scan.holders.end(),
                           [&](const Holder& holder) { return holder.name == service; });
    };
    std::string next =
        "end that program before starting rigdx; two programs on one port take each other's "
        "bytes";
    // If both services hold the port, the advice names ModemManager first; brltty shows up on the
    // next run.
    if (heldBy("ModemManager")) {
        next = "stop ModemManager (sudo systemctl stop ModemManager) before starting rigdx";
    } else if (heldBy("brltty")) {
        next =
            "remove brltty (sudo apt-get remove brltty) unless a braille display is used, "
            "then replug the adapter";
    }
    return {true, device + " is held open by " + names + unseen, next};
}

bool frameIs(const std::vector<std::uint8_t>& bytes, std::size_t at,
             const std::vector<std::uint8_t>& frame) {
    // The length is tested first, so that a frame longer than the remaining bytes gives false and
    // std::equal does not read past the end.
    return at + frame.size() <= bytes.size() &&
           std::equal(frame.begin(), frame.end(), bytes.begin() + static_cast<long>(at));
}

}  // namespace

std::string reportLine(const std::string& port, const Finding& finding) {
    // Lines to copy follow the sentence, each on a line of its own.
    const std::size_t copied = finding.next.find('\n');
    if (copied != std::string::npos)
        return port + ": " + finding.text + ". Next: " + finding.next.substr(0, copied) + "." +
               finding.next.substr(copied);
    return port + ": " + finding.text + ". Next: " + finding.next + ".";
}

// Walks the links one at a time rather than asking realpath, so that each step can be shown and a
// dangling or circular link can be told apart. `steps` keeps the targets as written, while
// `current` is the path actually looked up.
LinkChain followLinks(const std::string& path) {
    LinkChain chain;
    chain.steps.push_back(path);
    std::string current = path;
    // Remembers paths as spelled, which finds a loop that comes back to the same spelling. A link
    // d/x to ../d/x does not: it becomes d/../d/x, then grows at each hop, and the limit of 40
    // hops ends it.
    std::set<std::string> seen = {current};
    for (int hop = 0;; ++hop) {
        struct stat info {};
        // Nothing exists at this path, so endExists is not set and chain.end names the missing
        // file.
        if (::lstat(current.c_str(), &info) != 0) break;
        if (!S_ISLNK(info.st_mode)) {
            chain.endExists = true;
            break;
        }
        const std::optional<std::string> target = readLink(current);
        if (!target || hop == longestChain) {
            chain.loop = true;
            break;
        }
        chain.steps.push_back(*target);
        // A relative target counts from the link's own folder: ../../ttyUSB0 in /dev/serial/by-id
        // becomes /dev/serial/by-id/../../ttyUSB0.
        current = (!target->empty() && target->front() == '/')
                      ? *target
                      : directoryOf(current) + "/" + *target;
        if (!seen.insert(current).second) {
            chain.loop = true;
            break;
        }
    }
    chain.end = current;
    return chain;
}

std::string portPath(int port, const Places& places) {
    return serial::portPath(port, places.stationFolder, places.deviceFolder);
}

std::vector<std::string> byIdNames(const std::string& device, const Places& places) {
    std::vector<std::string> names;
    // Both sides are resolved before comparing, because the by-id entries are themselves links to
    // the device.
    const std::string target = realPath(device);
    if (target.empty()) return names;
    for (const std::string& name : allByIdNames(places)) {
        if (realPath(places.byIdFolder + "/" + name) == target) names.push_back(name);
    }
    return names;
}

AccessAdvice accessAdvice(const Ownership& device, const Identity& user) {
    // The kernel looks at one class only: owner, else group, else others.
    if (user.uid == 0) return {AccessVerdict::granted, 0};
    // An owner whose own bits lack read and write is refused even when the group bits would allow
    // it, so with mode 0060 joining the group would not help the owner.
    if (user.uid == device.owner) {
        return {(device.mode & ownerReadWrite) == ownerReadWrite ? AccessVerdict::granted
                                                                 : AccessVerdict::noGroupHelps,
                0};
    }
    // Both bits are needed: mode 0640 leaves only 0040 under the mask, which is not 0060, so it
    // does not count.
    const bool groupMay = (device.mode & groupReadWrite) == groupReadWrite;
    if (contains(user.sessionGroups, device.group)) {
        return {groupMay ? AccessVerdict::granted : AccessVerdict::noGroupHelps, 0};
    }
    if ((device.mode & otherReadWrite) == otherReadWrite) return {AccessVerdict::granted, 0};
    if (!groupMay) return {AccessVerdict::noGroupHelps, 0};
    // sessionGroups is what this process carries and listedGroups what the account database says.
    // A group found only in the database was added after login, so a new login is enough.
    return {contains(user.listedGroups, device.group) ? AccessVerdict::newLogin
                                                      : AccessVerdict::joinGroup,
            device.group};
}

Identity currentIdentity() {
    Identity user;
    user.uid = ::getuid();
    // A size of 0 asks only for the count. The second call may return fewer or fail, and the list
    // is then cut to what really arrived.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        user.sessionGroups.resize(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, user.sessionGroups.data());
        user.sessionGroups.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    // The supplementary list need not contain the primary group. A duplicate does no harm, because
    // the list is only searched.
    user.sessionGroups.push_back(::getgid());
    if (const passwd* entry = ::getpwuid(user.uid)) {
        int listed = 64;
        std::vector<gid_t> groups(static_cast<std::size_t>(listed));
        // With more than 64 groups the call fails but leaves the needed count in `listed`, so a
        // second call with a larger buffer can fetch them.
        if (::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &listed) < 0) {
            groups.resize(static_cast<std::size_t>(listed));
            ::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &listed);
        }
        groups.resize(static_cast<std::size_t>(std::max(listed, 0)));
        user.listedGroups = groups;
    }
    return user;
}

// Looks through the descriptor links of each process under the proc folder for the resolved device
// path. Processes that hold the port are kept apart from those at the other end of a
// pseudo-terminal.
HolderScan holdersOf(const std::string& device, const Places& places) {
    HolderScan scan;
    // The links under fd name the file that was really opened, so a COM link must be resolved
    // before it can match.
    const std::string target = realPath(device);
    if (target.empty()) return scan;
    const std::optional<int> pty = ptyIndex(target);
    Directory processes(places.procFolder);
    if (!processes.open()) return scan;
    for (std::string entry = processes.next(); !entry.empty(); entry = processes.next()) {
        // Process folders have purely numeric names; other entries are no processes, and std::stol
        // could not convert them.
        if (!std::all_of(entry.begin(), entry.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(entry));
        if (pid == places.ownPid) continue;
        const std::string fdFolder = places.procFolder + "/" + entry + "/fd";
        Directory descriptors(fdFolder);
        if (!descriptors.open()) {
            // errno is still the one from opendir. EACCES means another user's process and is
            // counted, whereas one that ended in the meantime is passed over.
            if (errno == EACCES) ++scan.unreadable;
            continue;
        }
        bool holds = false;
        bool holdsMaster = false;
        for (std::string fd = descriptors.next(); !fd.empty(); fd = descriptors.next()) {
            const std::optional<std::string> opened = readLink(fdFolder + "/" + fd);
            // An unreadable link is an empty optional, which equals no path.
            holds = holds || opened == target;
            if (pty && opened && isPtyMaster(*opened)) {
                // The file under fdinfo is read only for a multiplexer descriptor on a
                // pseudo-terminal, and no more once a match is found.
                holdsMaster = holdsMaster ||
                              masterIndex(places.procFolder + "/" + entry + "/fdinfo/" + fd) == pty;
            }
        }
        // Holding the slave decides whether a process is listed at all. One that also holds the
        // matching master, as a simulator keeping both ends open does, goes to farEnds; one with
        // the master alone appears in neither list.
        if (!holds) continue;
        std::ifstream comm(places.procFolder + "/" + entry + "/comm");
        std::string name;
        std::getline(comm, name);
        (holdsMaster ? scan.farEnds : scan.holders)
            .push_back({pid, name.empty() ? "a process" : name});
    }
    // Sorted by number, so that the text does not depend on the order in which the folder was
    // read.
    for (std::vector<Holder>* list : {&scan.holders, &scan.farEnds}) {
        std::sort(list->begin(), list->end(),
                  [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
    }
    return scan;
}

// The findings build on each other: the name, then the file behind it, then who may use it and who
// does. An early return means that the remaining checks would have nothing to examine. `optional`
// softens only the case where neither a name here nor a device exists.
std::vector<Finding> examinePort(int port, const Places& places, const Identity& user,
                                 bool optional) {
    std::vector<Finding> findings;
    const std::string name = serial::portName(port);
    const std::string inFolder = places.stationFolder + "/" + name;
    const std::vector<std::string> adapters = allByIdNames(places);

    std::string device;
    struct stat nameInfo {};
    // lstat looks at the name itself, so a dangling link counts as present and is explained as a
    // broken chain rather than as a missing name.
    if (::lstat(inFolder.c_str(), &nameInfo) != 0) {
        device = portPath(port, places);
        findings.push_back(
            {false, "there is no " + name + " here, so rigdx uses " + device,
             "if the transceiver is elsewhere, " + linkAdvice(name, adapters, places)});
    } else {
        LinkChain chain = followLinks(inFolder);
        // The walk needs the full path, but the report should begin with the short name, as in
        // "COM1 -> /dev/ttyUSB0".
        chain.steps.front() = name;
        if (chain.loop) {
            findings.push_back({true, chainText(chain) + " goes round in a loop",
                                "replace the link: " + linkAdvice(name, adapters, places)});
            return findings;
        }
        if (!chain.endExists) {
            findings.push_back({true, chainText(chain) + ", which does not exist",
                                linkAdvice(name, adapters, places)});
            return findings;
        }
        device = chain.end;
        findings.push_back(
            {false,
             chain.steps.size() == 1 ? name + " is no link but the file itself" : chainText(chain),
             "nothing to do"});
    }

    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) {
        if (optional && ::lstat(inFolder.c_str(), &nameInfo) != 0) {
            // Only terminal mode (key B) uses this port; the controller works without it.
            findings.back() = {false,
                               "there is no " + name + " here and no " + device +
                                   ", so terminal mode (key B) has no port",
                               "nothing to do unless you use terminal mode; for it, " +
                                   linkAdvice(name, adapters, places)};
            return findings;
        }
        findings.push_back({true, device + " does not exist", linkAdvice(name, adapters, places)});
        return findings;
    }
    // Checked before the port is called usable, because the probe's question written to a regular
    // file would change its contents.
    if (!S_ISCHR(info.st_mode)) {
        findings.push_back({true,
                            device + " is " + kindOfFile(info.st_mode) +
                                "; rigdx refuses it and never writes into it",
                            "move it aside (mv " + name + " " + name + ".old), then " +
                                linkAdvice(name, adapters, places)});
        return findings;
    }

    if (serial::isOwnTerminalDevice(info.st_rdev)) {
        findings.push_back({true,
                            device + " is the terminal rigdx runs in; rigdx refuses it (error 68)",
                            linkAdvice(name, adapters, places)});
        return findings;
    }

    // From here on the resolved device is used, so that access and holders are reported for the
    // file itself.
    const std::string real = realPath(device);
    const std::vector<std::string> stable = byIdNames(device, places);
    if (!stable.empty()) {
        const std::string stableName = places.byIdFolder + "/" + stable.front();
        // Walked anew from the station folder. When the name is not there, the chain is that one
        // path and the advice to link by a stable name is given.
        const LinkChain chain = followLinks(inFolder);
        const bool throughById =
            std::any_of(chain.steps.begin(), chain.steps.end(), [&](const std::string& step) {
                // The second test catches relative targets such as ../dev/serial/by-id/NAME, which
                // need not contain the configured folder's full path.
                return step.find(places.byIdFolder) != std::string::npos ||
                       step.find("by-id/") != std::string::npos;
            });
        findings.push_back({false, real + " is a character device, also known as " + stableName,
                            throughById ? "nothing to do"
                                        : "for a name that survives replugging: ln -sfn " +
                                              stableName + " " + name});
    } else {
        findings.push_back({false, real + " is a character device", "nothing to do"});
    }
    findings.push_back(accessFinding(real, info, user));
    findings.push_back(holderFinding(real, places));
    return findings;
}

std::string hexText(const std::vector<std::uint8_t>& bytes, std::size_t most) {
    std::string text;
    // The cut is marked: the bytes FE FE E0 with a limit of 2 give "FE FE ...".
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    if (bytes.size() > most) text += " ...";
    return text;
}

std::string frequencyKHzOf(const std::vector<std::uint8_t>& bcd) {
    // The lowest digit pair comes first: 00 40 07 14 00 is 14,074,000 Hz. Digits that do not
    // decode give an empty string, which classifyReply() takes as no frequency.
    const auto hertz = civ::decodeBcd(bcd, civ::DigitOrder::lowFirst);
    return hertz ? civ::kilohertzOfHertz(*hertz) : std::string();
}

Reply classifyReply(const civ::RigProfile& profile, const std::vector<std::uint8_t>& question,
                    const std::vector<std::uint8_t>& received, int lineErrors) {
    Reply reply;
    // One line error is enough to void the rest, since the bytes around it cannot be relied on. An
    // empty reception returns the reply as it was constructed.
    if (lineErrors > 0) {
        reply.kind = ReplyKind::lineErrors;
        return reply;
    }
    if (received.empty()) return reply;
    std::size_t at = 0;
    // On an interface that sends back what is written, the question arrives first. It is
    // recognised only at the very start and skipped, so that it is not taken for a frame from the
    // rig.
    if (frameIs(received, 0, question)) {
        reply.echoSeen = true;
        at = question.size();
    }
    if (at == received.size()) {
        reply.kind = ReplyKind::echoOnly;
        return reply;
    }
    // Frames: FE FE, then to, from, command, data, FD. Extra FE bytes before one are allowed.
    reply.kind = ReplyKind::garbage;
    // Searches for one frame after another and goes on past those that do not settle the matter.
    // With controller address E0, FE FE E0 94 03 00 40 07 14 00 FD has its body from index 2 up to
    // the FD at index 10, and the search would resume at 11.
    while (at + 1 < received.size()) {
        if (received[at] != civ::preamble[0] || received[at + 1] != civ::preamble[1]) {
            ++at;
            continue;
        }
        std::size_t start = at + 2;
        while (start < received.size() && received[start] == civ::preamble[0]) ++start;
        const auto end = std::find(received.begin() + static_cast<long>(start), received.end(),
                                   civ::endOfMessage);
        // The frame has not ended yet. Callers classify again with more bytes, so an incomplete
        // frame needs no state here.
        if (end == received.end()) break;
        const std::vector<std::uint8_t> body(received.begin() + static_cast<long>(start), end);
        at = static_cast<std::size_t>(end - received.begin()) + 1;
        // Without to, from and command the indexing below would run past the end.
        if (body.size() < 3) continue;
        if (body[0] != profile.controllerAddress) {
            reply.kind = ReplyKind::otherAnswer;  // a frame for another station on the bus
            continue;
        }
        // Kept even if the answer turns out not to be a frequency. probeFinding() compares it with
        // the profile's address to tell our rig from another.
        reply.fromAddress = body[1];
        const std::vector<std::uint8_t> data(body.begin() + 3, body.end());
        // A frequency of four or five BCD bytes is accepted. If the digits do not decode, the kind
        // stays as it was and the search goes on.
        if (body[2] == civ::code(civ::Command::readFrequency) &&
            (data.size() == 4 || data.size() == 5)) {
            reply.frequencyKHz = frequencyKHzOf(data);
            if (!reply.frequencyKHz.empty()) {
                reply.kind = ReplyKind::frequency;
                return reply;
            }
        } else if (body[2] == civ::nak && data.empty()) {
            reply.kind = ReplyKind::refused;
            return reply;
        } else {
            reply.kind = ReplyKind::otherAnswer;
        }
    }
    return reply;
}

ControllerChoice controllerPort(const Places& places) {
    std::ifstream in(places.stationFolder + "/" + records::settingsFileName, std::ios::binary);
    // No readable file gives the default choice, without a settingsFault. That empty fault is how
    // probeController() tells an unreadable file from a broken one.
    if (!in) return {};
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    try {
        const int port = records::portNumberOf(records::parseSettingsFile(bytes).controllerPort);
        // Numbers below 1 are no COM port. The choice then falls back to port 1 and carries the
        // reason.
        if (port >= 1) return {port, true, {}};
        return {1, false, "its controller port is no port number"};
    } catch (const console::Failure& failure) {
        // A file that is there but that rigdx would refuse is no missing file.
        return {1, false,
                std::string(failure.what()) + " (error " +
                    std::to_string(console::code(failure.condition())) + ")"};
    }
}

Heard listenForFrequency(const std::string& path, const civ::RigProfile& profile,
                         double windowSeconds, serial::ModemLines lines) {
    // Each early return sets `what` to the obstacle met, and probeFinding() later turns it into
    // words. `received` and `reply` are filled only once the port has been opened and set up.
    Heard heard;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        heard.what = Heard::What::missing;
        return heard;
    }
    if (!S_ISCHR(info.st_mode)) {
        heard.what = Heard::What::notADevice;
        heard.fileKind = kindOfFile(info.st_mode);
        return heard;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from
    // hanging. O_NOCTTY keeps the port from becoming the controlling terminal, where a hang-up
    // would signal this program.
    const serial::UniqueFd port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    if (port.get() < 0) {
        heard.what = errno == EBUSY ? Heard::What::busy : Heard::What::unopenable;
        heard.why = std::strerror(errno);
        return heard;
    }
    // Opening a serial port can raise DTR and RTS, so the lines wanted off are dealt with before
    // anything else.
    serial::dropOffLines(port.get(), lines);
    termios saved{};
    // The settings must be saved before setRawLine() changes them, otherwise there would be
    // nothing to put back.
    if (!::isatty(port.get()) || ::tcgetattr(port.get(), &saved) != 0) {
        heard.what = Heard::What::notATerminal;
        return heard;
    }
    if (serial::isOwnTerminal(port.get())) {
        heard.what = Heard::What::ownTerminal;  // the question would land on the screen
        return heard;
    }
    // From here on each way out restores the settings, and does so before `port` closes the
    // descriptor.
    const TerminalSettingsGuard restore(port.get(), saved);
    if (!serial::setRawLine(port.get(), profile.baud)) {
        heard.what = Heard::What::refusesSettings;
        return heard;
    }
    serial::holdModemLines(port.get(), lines);
    // A line that fails here (EIO: the device is gone) would only fail every write after.
    if (::tcflush(port.get(), TCIOFLUSH) != 0) {
        heard.what = Heard::What::vanished;
        return heard;
    }

    const civ::Bytes question = civ::frame(profile, civ::Command::readFrequency);
    // The window includes the time taken to send the question, unlike in PortScanLine::ask(),
    // where it starts afresh after sending.
    const double deadline = monotonicSeconds() + windowSeconds;
    std::size_t written = 0;
    serial::LineMarkDecoder decoder;
    std::vector<serial::MarkedByte> decoded;
    bool vanished = false;
    while (monotonicSeconds() < deadline && !vanished) {
        // The descriptor does not block, so the question may go out in pieces over several rounds,
        // with reading going on in between.
        if (written < question.size()) {
            const ssize_t n =
                ::write(port.get(), question.data() + written, question.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                vanished = true;
                break;
            }
        }
        pollfd wait{port.get(), POLLIN, 0};
        const double left = deadline - monotonicSeconds();
        // While part of the question is unsent, the wait is 5 ms so that writing is soon tried
        // again. After that it is the time left, at least 1 ms so that the loop does not spin.
        const int waitMs =
            written < question.size() ? 5 : std::max(1, static_cast<int>(left * 1000));
        if (::poll(&wait, 1, waitMs) <= 0) continue;
        // A hang-up with input still pending is not taken as the end yet: the last bytes are read
        // first.
        if ((wait.revents & (POLLHUP | POLLERR)) != 0 && (wait.revents & POLLIN) == 0) {
            vanished = true;
            break;
        }
        std::uint8_t chunk[256];
        const ssize_t n = ::read(port.get(), chunk, sizeof chunk);
        if (n < 0 && errno != EAGAIN && errno != EINTR) vanished = true;
        if (n <= 0) continue;
        decoded.clear();
        decoder.decode(std::span(chunk, static_cast<std::size_t>(n)), decoded);
        // A byte that came with a line error is counted, not kept.
        for (const serial::MarkedByte& b : decoded) {
            if (b.lineError)
                ++heard.lineErrors;
            else
                heard.received.push_back(b.value);
        }
        // Everything received is classified again after each read. A frequency or a refusal ends
        // the wait early, while an echo or garbage may still be followed by the answer.
        const ReplyKind kind =
            classifyReply(profile, question, heard.received, heard.lineErrors).kind;
        if (kind == ReplyKind::frequency || kind == ReplyKind::refused) break;
    }
    // The order sets which result counts: a lost device outweighs a question not fully sent, and
    // only a question the driver accepted whole can be said to have had a reply, even an empty
    // one.
    if (vanished) {
        heard.what = Heard::What::vanished;
    } else if (written < question.size()) {
        heard.what = Heard::What::notDrained;
    } else {
        heard.what = Heard::What::reply;
        heard.reply = classifyReply(profile, question, heard.received, heard.lineErrors);
    }
    return heard;
}

namespace {

// What the probe heard, in plain words. In the texts {name}, {path}, {source}, {kind}, {why},
// {asked}, {heard}, {kHz}, {from}, {errors}, {address} and {baud} stand for the particulars.
struct ProbeAdvice {
    // Together with `kind` this is the key of the lookup. In rows other than `reply` the kind is a
    // filler and is not compared.
    Heard::What what;
    ReplyKind kind;   // for `reply`
    bool fromOurRig;  // for a frequency answer: from the profile's address
    bool problem;
    const char* text;
    const char* next;
};

constexpr const char* fixAndProbe = "fix what the lines above name, then probe again";
// The lookup in probeFinding() has no fallback, so each state that can reach it needs a row: nine
// for a port that could not be asked, eight for the replies, frequency taking two. A new state
// needs a new row and a larger array size.
constexpr std::array<ProbeAdvice, 17> probeAdvice{{
    {Heard::What::missing, ReplyKind::nothing, false, true,
     "cannot probe {name} ({source}): {path} does not exist", fixAndProbe},
    {Heard::What::notADevice, ReplyKind::nothing, false, true,
     "will not probe {name}: {path} is {kind}, and the probe writes only to serial devices",
     fixAndProbe},
    {Heard::What::busy, ReplyKind::nothing, false, true, "cannot open {path} ({source}): {why}",
     "close the program that holds it, then probe again"},
    {Heard::What::unopenable, ReplyKind::nothing, false, true,
     "cannot open {path} ({source}): {why}", fixAndProbe},
    {Heard::What::notATerminal, ReplyKind::nothing, false, true,
     "{path} is not a terminal device; rigdx cannot use it",
     "link {name} to the serial interface instead"},
    {Heard::What::ownTerminal, ReplyKind::nothing, false, true,
     "will not probe {name}: {path} is the terminal you are running in, which rigdx refuses "
     "(error 68)",
     "link {name} to the serial interface instead"},
    {Heard::What::refusesSettings, ReplyKind::nothing, false, true,
     "{path} refuses the line settings {baud} 8N1", "check that it is a serial port"},
    {Heard::What::vanished, ReplyKind::nothing, false, true,
     "{asked}the device went away (hang-up or cable pulled)",
     "reconnect the interface and probe again"},
    {Heard::What::notDrained, ReplyKind::nothing, false, true,
     "{asked}the question could not be sent (the port does not drain)",
     "check flow control wiring; rigdx uses none"},
    {Heard::What::reply, ReplyKind::nothing, false, true, "{asked}nothing came back",
     "switch the transceiver on, check the CI-V cable and that the rig is set to {baud} baud"},
    {Heard::What::reply, ReplyKind::echoOnly, false, true,
     "{asked}only the echo of the question came back",
     "the interface works; switch the transceiver on and set its CI-V address to {address} and "
     "its baud rate to {baud}"},
    {Heard::What::reply, ReplyKind::frequency, true, false,
     "{asked}the transceiver answers: {kHz} kHz", "nothing to do; start rigdx"},
    {Heard::What::reply, ReplyKind::frequency, false, true,
     "{asked}a transceiver at address {from} answers: {kHz} kHz",
     "set its CI-V address to {address}; rigdx talks to {address} only"},
    {Heard::What::reply, ReplyKind::refused, false, true,
     "{asked}the transceiver refused the question{heard}",
     "check that the rig at {address} is an HF transceiver that reads out its frequency"},
    {Heard::What::reply, ReplyKind::otherAnswer, false, true,
     "{asked}an answer came, but not with the frequency{heard}",
     "check that another controller is not on the same bus"},
    {Heard::What::reply, ReplyKind::garbage, false, true,
     "{asked}bytes came back that are not CI-V frames{heard}",
     "set the transceiver to {baud} baud and check the cable"},
    {Heard::What::reply, ReplyKind::lineErrors, false, true,
     "{asked}{errors} bytes came with framing errors or a break",
     "set the transceiver to {baud} baud and check the cable and its ground"},
}};

std::string addressText(std::uint8_t address) {
    // Two hex digits and an h, as in 94h.
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", address);
    return text;
}

// `pattern` with each {field} replaced by its value.
std::string filled(std::string_view pattern,
                   const std::vector<std::pair<std::string_view, std::string>>& fields) {
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const std::size_t open = pattern.find('{', at);
        const std::size_t close = pattern.find('}', open);
        // Without a further complete pair of braces the rest of the pattern is copied as it
        // stands, after the loop.
        if (open == std::string_view::npos || close == std::string_view::npos) break;
        out += pattern.substr(at, open - at);
        const std::string_view field = pattern.substr(open + 1, close - open - 1);
        // A name that matches no field is dropped from the text. The value put in is not searched
        // again, so braces within a path stay as they are.
        for (const auto& [name, value] : fields)
            if (name == field) out += value;
        at = close + 1;
    }
    out += pattern.substr(std::min(at, pattern.size()));
    return out;
}

}  // namespace

Finding probeFinding(const Heard& heard, const ProbeSubject& subject,
                     const civ::RigProfile& profile) {
    // Matters only for the two frequency rows; for the other rows the comparison is ignored.
    const bool fromOurRig = heard.reply.fromAddress == profile.rigAddress;
    const ProbeAdvice* advice = nullptr;
    for (const ProbeAdvice& row : probeAdvice) {
        if (row.what != heard.what) continue;
        if (row.what == Heard::What::reply &&
            (row.kind != heard.reply.kind ||
             (row.kind == ReplyKind::frequency && row.fromOurRig != fromOurRig)))
            continue;
        advice = &row;
        break;
    }
    // Built in full whichever row was chosen, as a pattern takes only what it names. Fields the
    // chosen text does not mention may therefore be empty or zero.
    const std::vector<std::pair<std::string_view, std::string>> fields{
        {"name", subject.name},
        {"path", subject.path},
        {"source", subject.source},
        {"kind", heard.fileKind},
        {"why", heard.why},
        {"asked", "asked " + subject.name + " (" + subject.path + ") for the frequency: "},
        {"heard", " (received " + hexText(heard.received) + ")"},
        {"kHz", heard.reply.frequencyKHz},
        {"from", addressText(heard.reply.fromAddress)},
        {"errors", std::to_string(heard.lineErrors)},
        {"address", addressText(profile.rigAddress)},
        {"baud", std::to_string(profile.baud)},
    };
    return {advice->problem, filled(advice->text, fields), filled(advice->next, fields)};
}

std::optional<Finding> heldElsewhere(const std::string& action, const std::string& name,
                                     const std::string& path, const Places& places) {
    const HolderScan scan = holdersOf(path, places);
    // Only true holders stand in the way. A simulated rig at the far end of a pseudo-terminal is
    // in farEnds and may be asked. No value means that the caller can go ahead.
    if (scan.holders.empty()) return std::nullopt;
    // The device may have gone since the scan, and then the unresolved path is shown.
    const std::string device = realPath(path);
    const std::string text = "will not " + action + " " + name + ": " +
                             (device.empty() ? path : device) + " is held open by " +
                             holderNames(scan.holders) +
                             ", and a second program on the line would disturb it";
    // A foreign program is a problem to be ended. rigdx at work is not, so the findings below
    // carry false and offer a way round it.
    if (!onlyRigdx(scan.holders))
        return Finding{true, text, "end that program, then " + action + " again"};
    if (places.sharedPort.empty())
        return Finding{false, text,
                       "stop rigdx (E, then Y), then " + action +
                           " again; RIGDX.INI has no share line through which to ask the rig "
                           "while rigdx runs"};
    return Finding{false, text,
                   "ask the rig through rigdx's shared port instead: rigctl -m 2 -r " +
                       places.sharedPort + " f; or stop rigdx (E, then Y) and " + action +
                       " again"};
}

std::vector<Finding> probeController(const Places& places, double windowSeconds,
                                     serial::ModemLines lines) {
    const civ::RigProfile& profile = records::rigProfile();
    const ControllerChoice choice = controllerPort(places);
    ProbeSubject subject;
    subject.name = serial::portName(choice.port);
    subject.path = portPath(choice.port, places);
    // Says where the port number came from, so that a user who sees COM1 probed unexpectedly
    // learns that it is the fallback.
    subject.source = choice.fromSettings            ? "the controller port in RIGDX.PIF"
                     : choice.settingsFault.empty() ? "RIGDX.PIF is unreadable, so COM1"
                                                    : "RIGDX.PIF is broken, so COM1";
    // Comes before the port is opened, since even opening it would touch the line the other
    // program is using.
    if (auto held = heldElsewhere("probe", subject.name, subject.path, places)) return {*held};
    return {probeFinding(listenForFrequency(subject.path, profile, windowSeconds, lines), subject,
                         profile)};
}

namespace {

// A line that fails under the scan (EIO when the adapter is pulled): the scan ends with it
// rather than asking on at every speed and calling the silence "no transceiver".
struct LineFault {
    // The errno at the moment of failure, carried in the exception so that scanController() can
    // put it into words.
    int error;
};

// The scan's line: the controller port, raw, at each speed the scan asks for; its settings
// are put back as they were when the scan ends.
class PortScanLine : public ScanLine {
  public:
    // The descriptor is borrowed; scanController() keeps it open for as long as the line is used.
    PortScanLine(int fd, serial::ModemLines lines) : fd_(fd), lines_(lines) {}
    bool setSpeed(int baud) override {
        // The third argument is true when DTR or RTS is to be off. The lines are set again after
        // each change of speed, so that both speed and lines are in place before a question goes
        // out.
        if (!serial::setRawLine(fd_, baud, !lines_.dtr || !lines_.rts)) return false;
        serial::holdModemLines(fd_, lines_);
        return true;
    }
    std::vector<std::uint8_t> ask(const std::vector<std::uint8_t>& question,
                                  double windowSeconds) override {
        // Throws away late bytes from the previous question, which would otherwise be read as an
        // answer at the new speed.
        if (::tcflush(fd_, TCIFLUSH) != 0) throw LineFault{errno};
        std::vector<std::uint8_t> heard;
        std::size_t written = 0;
        // At first this limits the sending. Once the question is out the window starts again, so
        // with 0.2 s and a question sent after 0.05 s the listening ends at 0.25 s.
        double deadline = monotonicSeconds() + windowSeconds;
        serial::LineMarkDecoder decoder;
        std::vector<serial::MarkedByte> decoded;
        while (monotonicSeconds() < deadline) {
            if (written < question.size()) {
                const ssize_t n =
                    ::write(fd_, question.data() + written, question.size() - written);
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) throw LineFault{errno};
                // The window runs from the end of the question.
                if (written == question.size()) deadline = monotonicSeconds() + windowSeconds;
            }
            pollfd wait{fd_, POLLIN, 0};
            // As in listenForFrequency(): short waits while there is still something to write,
            // then the rest of the window, at least 1 ms.
            const int waitMs =
                written < question.size()
                    ? 5
                    : std::max(1, static_cast<int>((deadline - monotonicSeconds()) * 1000));
            if (::poll(&wait, 1, waitMs) <= 0) continue;
            if ((wait.revents & POLLIN) == 0) break;  // hung up: nothing more will come
            std::uint8_t chunk[256];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0) continue;
            decoded.clear();
            decoder.decode(std::span(chunk, static_cast<std::size_t>(n)), decoded);
            // Bytes with line errors are dropped and not counted: at a wrong speed they are to be
            // expected, and the scan simply asks on at the next.
            for (const serial::MarkedByte& b : decoded)
                if (!b.lineError) heard.push_back(b.value);
        }
        return heard;
    }

  private:
    int fd_;
    serial::ModemLines lines_;
};

}  // namespace

// Takes the same precautions as the probe, in the same order: holders first, then the file type,
// the lines, the saved settings. Only then is the port handed to scanForRig(), which drives it
// through the PortScanLine.
std::vector<Finding> scanController(const Places& places, serial::ModemLines lines,
                                    void (*progress)(const std::string&)) {
    const ControllerChoice choice = controllerPort(places);
    const std::string name = serial::portName(choice.port);
    const std::string path = portPath(choice.port, places);
    const std::string fix = "fix what the lines above name, then scan again";
    if (auto held = heldElsewhere("scan", name, path, places)) return {*held};
    struct stat info {};
    // stat follows the links, so the type tested is that of the file the open below will reach.
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return {{true, "cannot scan " + name + ": " + path + " is no serial device", fix}};
    const serial::UniqueFd port(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK));
    if (port.get() < 0)
        return {{true, "cannot scan " + name + ": " + path + ": " + std::strerror(errno), fix}};
    serial::dropOffLines(port.get(), lines);
    termios saved{};
    if (!::isatty(port.get()) || ::tcgetattr(port.get(), &saved) != 0)
        return {{true, "cannot scan " + name + ": " + path + " is not a terminal", fix}};
    // Stands outside the try block, so the settings are also put back when a LineFault ends the
    // scan.
    const TerminalSettingsGuard restore(port.get(), saved);
    PortScanLine line(port.get(), lines);
    std::optional<ScanFind> find;
    try {
        find = scanForRig(line, progress);
    } catch (const LineFault& fault) {
        // A broken line is reported as such, since "no transceiver answered" would send the user
        // to look at the rig.
        return {{true, "the line failed while scanning " + name + ": " + std::strerror(fault.error),
                 "reconnect the interface and scan again"}};
    }
    if (!find)
        return {{true, "no transceiver answered on " + name + " at any speed or known address",
                 "check the cable and that the rig's CI-V is on (and CI-V transceive for the "
                 "ID question); a rig at an address of its own: set rig_address by hand"}};
    std::string found = "a transceiver answers on " + name + " at " + std::to_string(find->baud) +
                        " baud from address " + addressText(find->address);
    // The name and the frequency are optional parts of a find, and each is added only if the scan
    // obtained it.
    if (!find->rigName.empty()) found += " (" + find->rigName + ")";
    if (!find->frequencyKHz.empty()) found += ", on " + find->frequencyKHz + " kHz";
    std::string linesText;
    // Each line begins with a line break and an indent; reportLine() splits at the first break and
    // leaves the rest unchanged.
    for (const std::string& l : optionsLinesFor(*find)) linesText += "\n    " + l;
    // The lines stand last, each on its own, ready to be copied.
    return {{false, found, "put these lines in RIGDX.INI (below)" + linesText}};
}

}  // namespace doctor
