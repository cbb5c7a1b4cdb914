// Fuzz target for the RIGDX.INI reader: any bytes give either options a link can use or one
// printable fault line that names the file; options written out again read back the same.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>

#include "civ/rig_profiles.h"
#include "records/station_options.h"

namespace {

// Ends the process in every build, where assert would vanish under NDEBUG, so the fuzzer keeps the
// input that broke a rule.
void check(bool condition) {
    if (!condition) std::abort();
}

// Without a precision, to_chars gives the shortest digits that read back to the same float, so
// 99999.99f becomes "99999.99". The exact comparison of the coverage limits after the second parse
// depends on this.
std::string kilohertz(float value) {
    char text[32];
    return {text, std::to_chars(text, text + std::size(text), value, std::chars_format::fixed).ptr};
}

std::string hex(std::uint8_t value) {
    char text[4];
    std::snprintf(text, std::size(text), "%02X", value);
    return text;
}

// Writes a line for each value compared after the second parse, so none of them is left to a
// default. An absent share gets no line and has to come back absent.
std::string written(const records::StationOptions& o) {
    const civ::RigProfile& p = o.profile;
    std::string text = "rig = " + std::string(p.name) + "\n";
    text += "rig_address = " + hex(p.rigAddress) + "\n";
    text += "controller_address = " + hex(p.controllerAddress) + "\n";
    text += "speed = " + std::to_string(p.baud) + "\n";
    text += "frequency_bytes = " + std::to_string(p.frequencyBytes) + "\n";
    text += "memories = " + std::to_string(p.memoryChannels) + "\n";
    text += "coverage_khz = " + kilohertz(p.lowestKilohertz) + "-" + kilohertz(p.highestKilohertz) +
            "\n";
    if (o.share) {
        // A colon in the host marks an IPv6 address. The brackets keep its colons apart from the
        // one before the port: host ::1 with port 4000 gives "share=[::1]:4000".
        const bool v6 = o.share->host.find(':') != std::string::npos;
        // Without blanks: a host near the line's limit still fits as it was written.
        text += "share=" + (v6 ? "[" + o.share->host + "]" : o.share->host) + ":" +
                std::to_string(o.share->port) + "\n";
    }
    text += std::string("dtr = ") + (o.dtr ? "on" : "off") + "\n";
    text += std::string("rts = ") + (o.rts ? "on" : "off") + "\n";
    return text;
}

void checkUsable(const records::StationOptions& o) {
    const civ::RigProfile& p = o.profile;
    check(civ::findRigProfile(p.name) != nullptr);
    // The range leaves out 00, the destination of broadcast frames, and FE and FD, which open and
    // close a frame.
    check(p.rigAddress >= 0x01 && p.rigAddress <= 0xEF);
    check(p.controllerAddress >= 0x01 && p.controllerAddress <= 0xEF);
    check(p.rigAddress != p.controllerAddress);
    check(civ::isLineSpeed(p.baud));
    check(p.frequencyBytes == 4 || p.frequencyBytes == 5);
    check(p.memoryChannels >= 1 && p.memoryChannels <= 99);
    // A NaN limit fails here too, since every comparison with NaN is false.
    check(p.lowestKilohertz >= 0 && p.lowestKilohertz <= p.highestKilohertz);
    // Each frequency byte carries two decimal digits, so four bytes end just below 100 MHz and
    // five just below 10 GHz.
    check(p.highestKilohertz <= (p.frequencyBytes == 4 ? 99999.99f : 9999999.0f));
    if (o.share) check(!o.share->host.empty() && o.share->port > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = records::parseStationOptions(std::span<const std::uint8_t>(data, size));
    if (const auto* fault = std::get_if<records::OptionsFault>(&result)) {
        const std::string message = records::faultMessage(*fault);
        check(message.rfind("RIGDX.INI", 0) == 0);
        check(message.size() < 300);
        // Where char is signed, bytes from 80h up are negative and fail the lower bound; where it
        // is unsigned, they fail the upper one.
        for (char c : message) check(c >= 0x20 && c < 0x7F);
        // Input made only of newlines has one more line than bytes: two newlines make three lines.
        check(fault->line >= 0 && static_cast<std::size_t>(fault->line) <= size + 1);
        return 0;
    }
    const auto& options = std::get<records::StationOptions>(result);
    checkUsable(options);
    const std::string text = written(options);
    const auto again = records::parseStationOptions(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    check(std::holds_alternative<records::StationOptions>(again));
    const auto& o = std::get<records::StationOptions>(again);
    check(std::string(o.profile.name) == options.profile.name);
    check(o.profile.rigAddress == options.profile.rigAddress);
    check(o.profile.controllerAddress == options.profile.controllerAddress);
    check(o.profile.baud == options.profile.baud);
    check(o.profile.frequencyBytes == options.profile.frequencyBytes);
    check(o.profile.memoryChannels == options.profile.memoryChannels);
    check(o.profile.lowestKilohertz == options.profile.lowestKilohertz);
    check(o.profile.highestKilohertz == options.profile.highestKilohertz);
    // Two absent shares compare equal, which covers the case where no share line was written.
    check(o.share == options.share && o.dtr == options.dtr && o.rts == options.rts);
    return 0;
}
