// The screen's side channel for terminal bytes (the speaker's bell escapes): what is queued
// reaches the terminal, the last of it too when the screen goes at the end of the run.
#include "platform/curses_screen.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

#include "serial/unique_fd.h"

namespace {

using serial::UniqueFd;

// Standard output redirected into a pipe for the test's length.
class CapturedOutput {
  public:
    CapturedOutput() : saved_(::dup(STDOUT_FILENO)) {
        std::array<int, 2> fds{-1, -1};
        EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK), 0);
        read_.reset(fds[0]);
        EXPECT_EQ(::dup2(fds[1], STDOUT_FILENO), STDOUT_FILENO);
        ::close(fds[1]);
    }
    ~CapturedOutput() { ::dup2(saved_.get(), STDOUT_FILENO); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() const {
        std::string out;
        std::array<char, 256> chunk{};
        ssize_t got;
        while ((got = ::read(read_.get(), chunk.data(), chunk.size())) > 0)
            out.append(chunk.data(), static_cast<std::size_t>(got));
        return out;
    }

  private:
    UniqueFd saved_;
    UniqueFd read_;
};

TEST(CursesScreen, BytesQueuedAfterTheLastUpdateStillReachTheTerminal) {
    // The speaker's worker ends after the program's last picture and then puts the Linux
    // console's bell pitch and length back; those bytes must not stay in the queue.
    std::string written;
    {
        CapturedOutput output;  // failures are reported only once it has been put back
        {
            platform::CursesScreen screen;
            screen.queueTerminalBytes("\x1b[10]\x1b[11]");
        }
        written = output.text();
    }
    EXPECT_EQ(written, "\x1b[10]\x1b[11]");
}

}  // namespace
