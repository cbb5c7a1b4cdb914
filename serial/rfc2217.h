// The client side of telnet COM port control (RFC 2217), as pure functions of bytes: the
// requests that set a far serial port's speed, framing and control lines, and a decoder that
// takes the data out of the server's stream, answers its option requests and notes what it took.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace serial::rfc2217 {

using Bytes = std::vector<std::uint8_t>;

// Telnet's command bytes and the options a COM port client speaks.
inline constexpr std::uint8_t iac = 0xFF;
inline constexpr std::uint8_t dont = 0xFE;
inline constexpr std::uint8_t doOption = 0xFD;
inline constexpr std::uint8_t wont = 0xFC;
inline constexpr std::uint8_t will = 0xFB;
inline constexpr std::uint8_t subBegin = 0xFA;
inline constexpr std::uint8_t subEnd = 0xF0;
inline constexpr std::uint8_t binaryOption = 0;
inline constexpr std::uint8_t suppressGoAheadOption = 3;
inline constexpr std::uint8_t comPortOption = 44;

// The client's COM port commands; a server answers each with its code plus 100.
enum class Command : std::uint8_t {
    setBaudrate = 1,
    setDataSize = 2,
    setParity = 3,
    setStopSize = 4,
    setControl = 5,
};
inline constexpr std::uint8_t serverOffset = 100;

// SET-CONTROL values this client sends.
enum class Control : std::uint8_t {
    noFlowControl = 1,
    dtrOn = 8,
    dtrOff = 9,
    rtsOn = 11,
    rtsOff = 12,
};

// Data for the stream: every FF byte doubled, as telnet carries it.
Bytes escaped(std::span<const std::uint8_t> data);

// The opening offers: binary both ways (no CR NUL stuffing of the rig's bytes) and COM port
// control.
Bytes offers();

// One COM port command with its value (SET-BAUDRATE's in four bytes, network order).
Bytes setBaudrate(std::uint32_t baud);
Bytes command(Command which, std::uint8_t value);
Bytes setControl(Control control);

// The control lines at these levels; the line going off is sent first.
Bytes setControlLines(bool dtr, bool rts);

// Everything a port opened by this controller needs: speed, 8N1, no flow control, the lines.
Bytes lineSetup(std::uint32_t baud, bool dtr, bool rts);

// What the server has said of the options and the commands so far.
enum class Answer { none, accepted, refused };
struct Negotiation {
    Answer comPort = Answer::none;  // DO (accepted) or DONT (refused) COM-PORT-OPTION
    Answer binary = Answer::none;
    std::optional<std::uint32_t> baud;  // the server's SET-BAUDRATE answer
    std::optional<std::uint8_t> dataSize, parity, stopSize;
    std::vector<std::uint8_t> controls;  // every SET-CONTROL answer, in order
};

// Reads the server's stream, also across reads: data bytes go to `data`, the answers the
// client owes to the server's option requests go to `replies` (each option answered once).
class Decoder {
  public:
    // Knows the offers() as sent already.
    Decoder();
    void decode(std::span<const std::uint8_t> in, Bytes& data, Bytes& replies);
    const Negotiation& negotiation() const { return negotiation_; }

  private:
    enum class State { data, command, option, sub, subCommand };
    void take(std::uint8_t byte, Bytes& data, Bytes& replies);
    void onOption(std::uint8_t verb, std::uint8_t option, Bytes& replies);
    void onSubnegotiation();

    State state_ = State::data;
    std::uint8_t verb_ = 0;
    Bytes sub_;
    Negotiation negotiation_;
    // The verb last sent for each option, ours (WILL/WONT) and theirs (DO/DONT): a request is
    // answered only when it changes what was said, so two sides never loop.
    std::array<std::uint8_t, 256> ours_{};
    std::array<std::uint8_t, 256> theirs_{};
};

}  // namespace serial::rfc2217
