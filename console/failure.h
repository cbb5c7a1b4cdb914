// Failure conditions: every failing file, device and console operation raises one of these
// numeric conditions where it happens; one recovery procedure decides what follows.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace console {

enum class Condition : int {
    illegalFunctionCall = 5,
    subscriptOutOfRange = 9,
    deviceTimeout = 24,
    deviceFault = 25,
    outOfPaper = 27,
    badFileNameOrNumber = 52,
    fileNotFound = 53,
    badFileMode = 54,
    deviceIoError = 57,
    diskFull = 61,
    inputPastEnd = 62,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    bufferOverflow = 69,
    permissionDenied = 70,
    diskNotReady = 71,
    diskMediaError = 72,
};

constexpr int code(Condition c) {
    return static_cast<int>(c);
}

// Plain words for a condition, used in the message that ends the program before recovery.
const char* conditionWords(Condition c);

class Failure : public std::exception {
  public:
    Failure(Condition condition, std::string subject, std::string detail = {})
        : condition_(condition), subject_(std::move(subject)), detail_(std::move(detail)) {}
    Condition condition() const { return condition_; }
    // The file or device the failing operation worked on ("RIGDX.PIF", "COM1"); may be empty.
    const std::string& subject() const { return subject_; }
    // What the failing operation knew beyond its condition ("address already in use"); empty
    // when the condition's own words say it all.
    const std::string& detail() const { return detail_; }
    // The detail where there is one, else the condition's words.
    const char* what() const noexcept override {
        return detail_.empty() ? conditionWords(condition_) : detail_.c_str();
    }

  private:
    Condition condition_;
    std::string subject_;
    std::string detail_;
};

[[noreturn]] void raise(Condition condition, std::string subject = {}, std::string detail = {});

// The recovery procedure, once installed, is handed every failure that `attempt` catches; when
// it returns, the failing operation is attempted again from its beginning.
using RecoveryHandler = void (*)(const Failure&);
void installRecoveryHandler(RecoveryHandler handler);
bool recoveryInstalled();
RecoveryHandler recoveryHandler();

// Runs `operation` until it succeeds. Before recovery is installed a failure propagates (and
// ends the program); condition 57 always propagates, to the routine boundary that abandons.
template <class Operation>
decltype(auto) attempt(Operation&& operation) {
    for (;;) {
        try {
            return operation();
        } catch (const Failure& failure) {
            if (!recoveryInstalled() || failure.condition() == Condition::deviceIoError) throw;
            recoveryHandler()(failure);
        }
    }
}

}  // namespace console
