// The shared control port's view of the station: the rig's state as the link keeps it,
// and the operations a client asks for, carried out through the link as the keys do them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "link/transmit.h"
#include "records/rig_state.h"
#include "share/control_port.h"

namespace share {

// How long the rig's word on its frequency or mode counts as fresh, and a value a client set
// too. Digital-mode programs ask every half second or so and a poll of the first rig takes
// about 0.6 s: a second keeps their view within a second of the rig without keeping the bus
// busy polling.
inline constexpr double freshSeconds = 1.0;

// How a client's T keys the transmitter: the transmit machine's.
using riglink::Keying;
using riglink::keying;

// Hamlib's STRENGTH (dB relative to S9) of the rig's S-meter reading 0 to 255, by Hamlib's table
// for these rigs: 0 is -54 (S0), 120 is 0 (S9), 241 is +64, straight lines between its points.
int strengthDecibels(int reading);

class RigStation : public Station {
  public:
    RigView view() const override;
    RigFacts facts() const override;
    // Each as its key would: the status line shows what was sent; `confirm` then polls
    // without the banner while status checking is enabled.
    Reply tune(std::int64_t hertz) override;
    Reply setMode(std::uint8_t modeCode) override;
    Reply selectVfo(Vfo vfo) override;
    void poll() override;
    void confirm() override;
    // A stale get asks only what it needs.
    void refreshFrequency() override;
    void refreshMode() override;

    Abilities abilities() const override;
    Reply setProtocolMode(ProtocolMode mode) override;
    Reply setTransmit(bool on) override;
    void dropTransmit() override;
    Reply setSplit(bool on) override;
    Reply setSplitFrequency(std::int64_t hertz) override;
    Reply setSplitMode(ProtocolMode mode) override;
    std::optional<std::int64_t> splitFrequency() override;
    std::optional<ProtocolMode> splitMode() override;
    std::optional<int> strength() override;
    std::optional<bool> readSplit() override;
    std::optional<int> readControl(Control control) override;
    Reply writeControl(Control control, int value) override;
    Reply sendMorse(std::string_view text) override;
    Reply stopMorse() override;
    Reply setPower(bool on) override;
    const civ::RigProfile& profile() const override;
    double now() const override;

    // The S-meter is read at most this often, whatever the clients ask; between readings they
    // get the last one.
    static constexpr double sMeterSeconds = 0.2;
    // Silence for this long after a question left unanswered: a set waits for the rig's word.
    static constexpr double silentSeconds = 2.0;

  private:
    // After the confirming poll: a set the rig did not confirm falls back to its last word.
    void checkConfirmed();
    void noteModeSet(std::uint8_t modeCode);
    // What the rig last confirmed before a set, to fall back on.
    std::optional<std::int64_t> confirmedHz_;
    std::optional<records::RigMode> confirmedMode_;
    double failedAt_ = -1e9;  // a set's confirmation failed then
    bool lastPollAnswered_ = true;
    // The passband a client set with a mode, on a rig that reports no filter.
    std::optional<std::pair<std::uint8_t, long>> clientPassband_;
    double sMeterAt_ = -1e9;
    int sMeterReading_ = 0;
    // The last value a client set, and when: fresh until the rig says otherwise.
    struct Set {
        double at = -1e9;
        std::int64_t hertz = 0;
        std::uint8_t modeCode = 0;
    };
    Set frequencySet_;
    Set modeSet_;
};

}  // namespace share
