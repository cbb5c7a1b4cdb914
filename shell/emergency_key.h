// The emergency key, F12: transmit off at once, at the command prompt and in every dialogue.
// It sits in front of the keyboard, so every reader of keys has it and none sees it while
// transmit is not off; with transmit off it is an ordinary key (terminal mode sends it on).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/devices.h"

namespace shell {

// F12 as readKey gives it: character 0 and scan code 134. No dialogue uses it.
inline constexpr std::string_view emergencyKey{"\0\x86", 2};

inline constexpr std::string_view transmitBanner = " ** TRANSMITTING ** ";
// The banner in the top right corner of whatever screen is up while transmit is not off, and
// what it covered put back once it is off; run at every read of a key.
void keepTransmitBanner();
void resetTransmitBanner();

class EmergencyKeyboard : public console::Keyboard {
  public:
    EmergencyKeyboard(console::Keyboard& keys, std::function<void()> dropTransmit)
        : keys_(keys), dropTransmit_(std::move(dropTransmit)) {}
    std::string readKey() override;

  private:
    console::Keyboard& keys_;
    std::function<void()> dropTransmit_;
};

}  // namespace shell
