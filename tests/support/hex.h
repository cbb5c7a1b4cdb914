// Bytes as the tests write them: upper-case hex pairs separated by blanks ("FE FE 04 02 03 FD").
// Header-only, for every test program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char pair[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        if (!out.empty()) out += ' ';
        out += pair;
    }
    return out;
}

// The pairs of a hex text; anything but hex digits is skipped.
inline std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> out;
    unsigned value = 0;
    int nibbles = 0;
    for (const char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        value = value * 16 + static_cast<unsigned>(v);
        if (++nibbles == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            nibbles = 0;
        }
    }
    return out;
}

}  // namespace test_support
