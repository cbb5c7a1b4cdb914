// Requests of Hamlib's NET rigctl protocol, as rigctld takes them: the command table (short
// letter, long name, arguments), the line assembler that caps a client's line, and the pure
// parser from one line to the requests it holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace share {

// The commands this port serves; every other name of the protocol is `unsupported`.
enum class Command {
    getFrequency,
    setFrequency,
    getMode,
    setMode,
    getVfo,
    setVfo,
    getSplitVfo,
    setSplitVfo,
    getPtt,
    setPtt,
    getSplitFrequency,
    setSplitFrequency,
    getSplitMode,
    setSplitMode,
    getLevel,
    getPowerStatus,
    checkVfo,
    dumpState,
    getLockMode,
    quit,
    unsupported,
};

struct CommandName {
    char letter;  // 0 where the command has only a long name
    const char* longName;
    int arguments;
    Command command;
};

// Hamlib's rigctl command set (short letter, long name, argument count), so that a command
// this rig cannot carry out takes its arguments and is answered "not available".
std::span<const CommandName> commandNames();

const CommandName* commandForLetter(char letter);
const CommandName* commandForLongName(std::string_view name);

// The RPRT codes used here (Hamlib's error numbers, negated on the wire).
enum class Reply : int {
    ok = 0,
    invalidParameter = -1,
    timedOut = -5,
    ioError = -6,
    protocolError = -8,
    rejected = -9,
    notAvailable = -11,
};

enum class Vfo { a, b, current };

struct Request {
    Command command = Command::unsupported;
    const char* longName = "";
    std::vector<std::string> arguments;  // as the client wrote them, for the extended echo
    // Extended response form: the separator after each record; 0 for the plain form.
    char separator = 0;
    // Not 0: the request is malformed or not served, and is answered with this code alone.
    Reply fault = Reply::ok;

    // Parsed arguments, valid when fault is ok.
    std::int64_t frequencyHz = 0;
    std::uint8_t modeCode = 0;
    bool dataMode = false;  // PKTUSB and the like: the data mode of `modeCode`
    long passbandHz = 0;
    Vfo vfo = Vfo::current;
    bool split = false;
    int ptt = 0;
    // The level of `l`, as the client named it ("STRENGTH").
    std::string level;
    // The order in which the port took it in, over all clients.
    std::uint64_t arrival = 0;
    // When it came, on the station's clock (a keying that cannot go out in time is refused).
    double receivedAt = 0;
};

// The one level served, where the rig has its S-meter.
inline constexpr std::string_view strengthLevel = "STRENGTH";

// The requests of one line (without its newline), in order. A line holds one or more
// commands: short letters may follow each other ("fmv"), each taking its arguments from the
// words after it; a long name starts with a backslash; a punctuation mark before a command
// asks for the extended response form with that mark as the separator ('+': newline).
// A line that holds no command (stray marks, NUL bytes, a run of letters that do not read as
// commands) gives one malformed request, so that it is answered once.
std::vector<Request> parseLine(std::string_view line);

// Longest line taken from a client, newline excluded.
inline constexpr std::size_t lineLimit = 1024;

// Cuts a client's byte stream into lines. A line over the limit is not kept: its bytes are
// dropped as they come and it ends as one overlong line, so an endless line costs no memory.
class LineAssembler {
  public:
    struct Line {
        std::string text;  // without the newline and a carriage return before it
        bool overlong = false;
    };
    // Takes bytes and gives the lines they complete.
    std::vector<Line> take(std::string_view bytes);
    std::size_t held() const { return partial_.size(); }

  private:
    std::string partial_;
    bool overlong_ = false;
};

}  // namespace share
