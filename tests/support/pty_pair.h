// A pseudo-terminal pair for the tests of serial code: the test holds the master and plays the
// far end of the line; the code under test opens the slave by its path.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <string>

#include "serial/unique_fd.h"

namespace test_support {

class PtyPair {
  public:
    explicit PtyPair(bool nonBlockingMaster = false)
        : master_(::posix_openpt(O_RDWR | O_NOCTTY | (nonBlockingMaster ? O_NONBLOCK : 0))) {
        if (master_ && ::grantpt(master_.get()) == 0 && ::unlockpt(master_.get()) == 0) {
            if (const char* name = ::ptsname(master_.get())) slavePath_ = name;
        }
    }
    // False when the machine gave no pair.
    bool ready() const { return master_ && !slavePath_.empty(); }
    int master() const { return master_.get(); }
    const std::string& slavePath() const { return slavePath_; }
    // Closes the master: the slave's side sees a hang-up.
    void hangUp() { master_.reset(); }

  private:
    serial::UniqueFd master_;
    std::string slavePath_;
};

}  // namespace test_support
