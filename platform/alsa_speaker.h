// The speaker: tones rendered on a thread of their own to ALSA's default device, one after
// another; where no sound device opens, the Linux console's bell with pitch and length, else
// the terminal bell, else silence. Nothing about a missing sound device reaches the operator.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "console/devices.h"

namespace platform {

struct SpeakerOptions {
    std::string device = "default";
    // The terminal type that picks the fallback; unset means TERM of the environment.
    std::optional<std::string> term;
    // Both are called on the speaker's own thread, so they must be safe there; main points them
    // at the screen's output. Unset: raw bytes to standard output when it is a terminal.
    std::function<void(std::string_view bytes)> writeTerminal;
    std::function<void()> bell;  // unset: BEL through writeTerminal
};

class AlsaSpeaker : public console::Speaker {
  public:
    explicit AlsaSpeaker(SpeakerOptions options = {});
    ~AlsaSpeaker() override;
    AlsaSpeaker(const AlsaSpeaker&) = delete;
    AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

    void play(int frequencyHz, double lengthSeconds, double delaySeconds) override;

  private:
    struct Tone {
        int frequencyHz;
        double lengthSeconds;
        double startsAt;  // monotonic seconds
    };
    void run(std::stop_token stop);

    SpeakerOptions options_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Tone> queue_;
    std::jthread worker_;  // last: it starts once everything it uses exists
};

}  // namespace platform
