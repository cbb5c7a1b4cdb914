// The pseudo-terminal of a virtual port, its link, and the alarm.
#include "platform/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "console/failure.h"
#include "platform/event_loop.h"

namespace platform {
namespace {

[[noreturn]] void refuse(const std::string& link, const std::string& why) {
    console::raise(console::Condition::deviceUnavailable, "civ_port " + link, why);
}

std::string linkTarget(const std::string& link) {
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size() - 1);
    return n > 0 ? std::string(target.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

PseudoTerminal::PseudoTerminal(const std::string& link,
                               std::function<void(std::span<const std::uint8_t>)> received)
    : link_(link), received_(std::move(received)) {
    if (link.empty() || link.find('/') != std::string::npos || link == "." || link == "..")
        refuse(link, "not a plain name in the station folder");
    master_ = serial::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_ || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0)
        refuse(link, "no pseudo-terminal to be had");
    std::array<char, 128> name{};
    if (::ptsname_r(master_.get(), name.data(), name.size()) != 0)
        refuse(link, "no pseudo-terminal to be had");
    device_ = name.data();
    farEnd_ = serial::UniqueFd(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!farEnd_) refuse(link, "no pseudo-terminal to be had");
    // Raw bytes both ways until the program sets the line up as it likes.
    termios raw{};
    if (::tcgetattr(farEnd_.get(), &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(farEnd_.get(), TCSANOW, &raw);
    }
    // Only a link may be replaced; a file, a folder or a device in the way stays as it is.
    struct stat found {};
    if (::lstat(link.c_str(), &found) == 0) {
        if (!S_ISLNK(found.st_mode)) refuse(link, "a file that is not a link is in the way");
        if (::unlink(link.c_str()) != 0) refuse(link, "the old link cannot be removed");
    }
    if (::symlink(device_.c_str(), link.c_str()) != 0)
        refuse(link, errno == EEXIST ? "a file appeared in the way" : "the link cannot be made");
    loopId_ = eventLoop().add(master_.get(), POLLIN, [this](short) { onReadable(); });
}

PseudoTerminal::~PseudoTerminal() {
    if (loopId_ >= 0) eventLoop().remove(loopId_);
    // The link goes with the port, unless something else has taken its place meanwhile.
    if (linkTarget(link_) == device_) ::unlink(link_.c_str());
}

void PseudoTerminal::onReadable() {
    std::array<std::uint8_t, 1024> buffer{};
    for (;;) {
        const ssize_t n = ::read(master_.get(), buffer.data(), buffer.size());
        if (n <= 0) return;
        if (received_) received_(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
}

void PseudoTerminal::write(std::span<const std::uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(master_.get(), bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace platform
