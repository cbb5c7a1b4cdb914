// A pseudo-terminal another program opens as a serial port, reached through a symbolic link in
// the station folder. Its far end is held open, so a program that closes and reopens it finds
// the same port, and what it writes reaches `received` through the event loop.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "serial/unique_fd.h"

namespace platform {

class PseudoTerminal {
  public:
    // `link` is a plain name in the current folder. An existing link there is replaced (one an
    // earlier run left); any other file in the way, or no pseudo-terminal to be had, is
    // condition 68 naming "civ_port NAME".
    PseudoTerminal(const std::string& link,
                   std::function<void(std::span<const std::uint8_t>)> received);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Writes what the far end takes now; a program that stopped reading loses the rest.
    void write(std::span<const std::uint8_t> bytes);
    const std::string& deviceName() const { return device_; }

  private:
    void onReadable();

    std::string link_;
    std::string device_;
    serial::UniqueFd master_;
    serial::UniqueFd farEnd_;
    int loopId_ = -1;
    std::function<void(std::span<const std::uint8_t>)> received_;
};

}  // namespace platform
