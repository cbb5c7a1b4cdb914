// The speaker's fallbacks when no sound device opens: the Linux console's bell escapes with
// pitch and length, the terminal bell elsewhere, tones in their order, no word from ALSA on
// standard error, and a prompt end with tones still waiting.
#include "platform/alsa_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::AlsaSpeaker;
using platform::SpeakerOptions;

// What the speaker sent to the terminal, with a way to wait until enough has come.
struct TerminalRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> writes;
    int bells = 0;

    SpeakerOptions options(const char* term, bool withBell) {
        SpeakerOptions o;
        o.device = "rigdx_no_such_device";
        o.term = term;
        o.writeTerminal = [this](std::string_view bytes) {
            const std::lock_guard lock(mutex);
            writes.emplace_back(bytes);
            changed.notify_all();
        };
        if (withBell) {
            o.bell = [this] {
                const std::lock_guard lock(mutex);
                ++bells;
                changed.notify_all();
            };
        }
        return o;
    }
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return writes.size() + bells >= count; });
    }
};

TEST(AlsaSpeaker, OnTheLinuxConsoleTheBellGetsPitchAndLengthInOrder) {
    TerminalRecord record;
    {
        AlsaSpeaker speaker(record.options("linux", false));
        speaker.play(2500, 0.055, 0);
        speaker.play(50, 0.275, 0.055);
        ASSERT_TRUE(record.waitFor(2));
    }
    EXPECT_EQ(record.writes,
              (std::vector<std::string>{"\x1b[10;2500]\x1b[11;55]\a", "\x1b[10;50]\x1b[11;275]\a",
                                        "\x1b[10]\x1b[11]"}));
}

TEST(AlsaSpeaker, ElsewhereEachToneRingsTheTerminalBell) {
    for (bool withBell : {true, false}) {
        TerminalRecord record;
        {
            AlsaSpeaker speaker(record.options("xterm-256color", withBell));
            speaker.play(2500, 0.055, 0);
            speaker.play(2500, 0.055, 0.055);
            ASSERT_TRUE(record.waitFor(2));
        }
        if (withBell) {
            EXPECT_EQ(record.bells, 2);
            EXPECT_TRUE(record.writes.empty());
        } else {
            EXPECT_EQ(record.writes, (std::vector<std::string>{"\a", "\a"}));
        }
    }
}

TEST(AlsaSpeaker, AMissingSoundDeviceSaysNothingOnStandardError) {
    std::array<int, 2> capture{};
    ASSERT_EQ(pipe2(capture.data(), O_NONBLOCK), 0);
    const int savedError = dup(STDERR_FILENO);
    dup2(capture[1], STDERR_FILENO);
    TerminalRecord record;
    bool rang = false;
    {
        AlsaSpeaker speaker(record.options("xterm", true));
        speaker.play(440, 0.01, 0);
        rang = record.waitFor(1);
    }
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    char said[256];
    const ssize_t got = read(capture[0], said, sizeof said);
    close(capture[0]);
    close(capture[1]);
    EXPECT_TRUE(rang);
    EXPECT_LE(got, 0) << std::string(said, got > 0 ? got : 0);
}

TEST(AlsaSpeaker, EndsAtOnceWithTonesStillWaiting) {
    TerminalRecord record;
    {
        AlsaSpeaker speaker(record.options("xterm", true));
        speaker.play(440, 1.0, 1000.0);  // would start in a quarter of an hour
    }
    EXPECT_EQ(record.bells, 0);
}

}  // namespace
