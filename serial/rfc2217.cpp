// RFC 2217's client requests and the decoder of the server's stream.
#include "serial/rfc2217.h"

#include <initializer_list>

namespace serial::rfc2217 {

namespace {

// Builds the telnet byte sequences that configure a far serial port and takes the server's stream
// apart byte by byte. The COM port requests all pass through subnegotiation(), which frames one
// value; lineSetup() joins them in sending order. Decoder keeps its state between calls, so a
// sequence split across two reads still decodes. Its constructor records what offers() says, so
// the two must change together.
constexpr std::uint8_t subnegotiationMaximum = 64;  // far more than any COM port answer

// COM port control is listed here but not in weWant(), so a server's own WILL for it is answered
// DONT.
bool weWill(std::uint8_t option) {
    return option == binaryOption || option == comPortOption || option == suppressGoAheadOption;
}
bool weWant(std::uint8_t option) {
    return option == binaryOption || option == suppressGoAheadOption;
}

void put(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

// Only the value is escaped: an FF inside it would otherwise read as the start of the closing FF
// F0, while the codes are small and never FF.
Bytes subnegotiation(std::uint8_t code, std::span<const std::uint8_t> value) {
    Bytes out{iac, subBegin, comPortOption};
    const Bytes body = escaped(value);
    out.push_back(code);
    out.insert(out.end(), body.begin(), body.end());
    put(out, {iac, subEnd});
    return out;
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

Bytes escaped(std::span<const std::uint8_t> data) {
    Bytes out;
    out.reserve(data.size());
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == iac) out.push_back(iac);
    }
    return out;
}

// Telnet negotiates each direction on its own, so binary takes both a WILL and a DO.
Bytes offers() {
    return {iac, will, binaryOption, iac, doOption, binaryOption, iac, will, comPortOption};
}

// Speed 9600 is 00 00 25 80, which goes out as FF FA 2C 01 00 00 25 80 FF F0.
Bytes setBaudrate(std::uint32_t baud) {
    const std::uint8_t value[] = {
        static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
        static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    return subnegotiation(static_cast<std::uint8_t>(Command::setBaudrate), value);
}

Bytes command(Command which, std::uint8_t value) {
    return subnegotiation(static_cast<std::uint8_t>(which), std::span(&value, 1));
}

Bytes setControl(Control control) {
    return command(Command::setControl, static_cast<std::uint8_t>(control));
}

Bytes setControlLines(bool dtr, bool rts) {
    const Bytes dtrBytes = setControl(dtr ? Control::dtrOn : Control::dtrOff);
    const Bytes rtsBytes = setControl(rts ? Control::rtsOn : Control::rtsOff);
    // A line that keys the transmitter goes off before the other comes on.
    Bytes out = dtr && !rts ? rtsBytes : dtrBytes;
    append(out, dtr && !rts ? dtrBytes : rtsBytes);
    return out;
}

// Three of these commands are SET-CONTROL and are answered under one code, so only value and order
// tell their answers apart in negotiation_.controls.
Bytes lineSetup(std::uint32_t baud, bool dtr, bool rts) {
    Bytes out = setBaudrate(baud);
    append(out, command(Command::setDataSize, 8));
    append(out, command(Command::setParity, 1));  // none
    append(out, command(Command::setStopSize, 1));
    append(out, setControl(Control::noFlowControl));
    append(out, setControlLines(dtr, rts));
    return out;
}

// The remaining entries stay zero, which is no verb, so a first request to enable such an option
// still draws an answer.
Decoder::Decoder() {
    ours_[binaryOption] = will;
    ours_[comPortOption] = will;
    theirs_[binaryOption] = doOption;
}

void Decoder::decode(std::span<const std::uint8_t> in, Bytes& data, Bytes& replies) {
    for (std::uint8_t byte : in) take(byte, data, replies);
}

void Decoder::take(std::uint8_t byte, Bytes& data, Bytes& replies) {
    switch (state_) {
        case State::data:
            if (byte == iac)
                state_ = State::command;
            else
                data.push_back(byte);
            return;
        case State::command:
            // Set ahead of the tests so that a two-byte command ends here; the branches that need
            // more bytes override it.
            state_ = State::data;
            if (byte == iac) {
                data.push_back(iac);
            } else if (byte == subBegin) {
                sub_.clear();
                state_ = State::sub;
            } else if (byte >= will) {
                // FF and FA are already handled, so this takes FB to FE, the four verbs that are
                // followed by an option number.
                verb_ = byte;
                state_ = State::option;
            }  // NOP, GA and the other two-byte commands carry nothing for a serial line
            return;
        case State::option:
            state_ = State::data;
            onOption(verb_, byte, replies);
            return;
        case State::sub:
            if (byte == iac)
                state_ = State::subCommand;
            else if (sub_.size() < subnegotiationMaximum)
                sub_.push_back(byte);
            return;
        case State::subCommand:
            if (byte == iac) {
                state_ = State::sub;
                // A doubled FF counts as one value byte. Past the limit bytes are dropped but the
                // states still advance, so the data after an overlong subnegotiation stays in
                // step.
                if (sub_.size() < subnegotiationMaximum) sub_.push_back(iac);
            } else {
                state_ = State::data;  // SE, or a broken subnegotiation ended as one
                onSubnegotiation();
            }
            return;
    }
}

// DO and DONT concern our side of an option, WILL and WONT the server's; each side has its own
// table.
void Decoder::onOption(std::uint8_t verb, std::uint8_t option, Bytes& replies) {
    const bool asksUs = verb == doOption || verb == dont;
    const bool enable = verb == doOption || verb == will;
    // Noted before the early return below, because the server's DO for something already offered
    // needs no reply yet is the acceptance itself.
    if (option == comPortOption && asksUs)
        negotiation_.comPort = enable ? Answer::accepted : Answer::refused;
    if (option == binaryOption && asksUs)
        negotiation_.binary = enable ? Answer::accepted : Answer::refused;

    std::uint8_t& said = asksUs ? ours_[option] : theirs_[option];
    const bool agree = enable && (asksUs ? weWill(option) : weWant(option));
    const std::uint8_t yes = asksUs ? will : doOption;
    const std::uint8_t no = asksUs ? wont : dont;
    const std::uint8_t reply = agree ? yes : no;
    // A refusal of what was never on needs no answer.
    if (said == reply || (reply == no && said != yes && !enable)) return;
    said = reply;
    put(replies, {iac, reply, option});
}

void Decoder::onSubnegotiation() {
    // The body is option, code, value; at least three bytes guarantee that value[0] exists in the
    // cases below.
    if (sub_.size() < 3 || sub_[0] != comPortOption) return;
    // A server code of 101 becomes 1, setBaudrate; codes outside 101 to 105 match no case.
    const int code = sub_[1] - serverOffset;
    const std::span<const std::uint8_t> value(sub_.data() + 2, sub_.size() - 2);
    switch (static_cast<Command>(code)) {
        case Command::setBaudrate:
            // A speed answer of another length is ignored and leaves the earlier one in place.
            if (value.size() == 4)
                negotiation_.baud = std::uint32_t{value[0]} << 24 | std::uint32_t{value[1]} << 16 |
                                    std::uint32_t{value[2]} << 8 | value[3];
            return;
        case Command::setDataSize:
            negotiation_.dataSize = value[0];
            return;
        case Command::setParity:
            negotiation_.parity = value[0];
            return;
        case Command::setStopSize:
            negotiation_.stopSize = value[0];
            return;
        case Command::setControl:
            negotiation_.controls.push_back(value[0]);
            return;
    }
    // Line and modem state notifications and the rest: nothing this client acts on.
}

}  // namespace serial::rfc2217
