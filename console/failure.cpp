// Failure conditions and the hook through which the installed recovery procedure is reached.
#include "console/failure.h"

#include "console/devices.h"

namespace console {
namespace {
// Keeps two process-wide records, the recovery handler and the device pointers, and turns a
// condition into a thrown Failure. A failing operation calls raise; attempt in the header catches
// the Failure, asks recoveryInstalled, hands it to the function from recoveryHandler and runs the
// operation again. While the handler is null, attempt rethrows instead.
RecoveryHandler installedHandler = nullptr;
Devices theDevices;
}  // namespace

// Failure::what returns this pointer when there is no detail, so each text must be a string
// literal, which outlives the exception.
const char* conditionWords(Condition c) {
    switch (c) {
        case Condition::illegalFunctionCall:
            return "illegal function call";
        case Condition::subscriptOutOfRange:
            return "subscript out of range";
        case Condition::deviceTimeout:
            return "device timeout";
        case Condition::deviceFault:
            return "device fault";
        case Condition::outOfPaper:
            return "out of paper";
        case Condition::badFileNameOrNumber:
            return "bad file name or number";
        case Condition::fileNotFound:
            return "file not found";
        case Condition::badFileMode:
            return "bad file mode";
        case Condition::deviceIoError:
            return "device I/O error";
        case Condition::diskFull:
            return "disk full";
        case Condition::inputPastEnd:
            return "input past end of file";
        case Condition::badFileName:
            return "bad file name";
        case Condition::tooManyFiles:
            return "too many files";
        case Condition::deviceUnavailable:
            return "device unavailable";
        case Condition::bufferOverflow:
            return "communication-buffer overflow";
        case Condition::permissionDenied:
            return "permission denied";
        case Condition::diskNotReady:
            return "disk not ready";
        case Condition::diskMediaError:
            return "disk-media error";
    }
    // Reached by a value outside the enumerators, such as a cast integer.
    return "unknown failure";
}

void raise(Condition condition, std::string subject, std::string detail) {
    // The unconditional throw keeps the [[noreturn]] promise of the declaration.
    throw Failure(condition, std::move(subject), std::move(detail));
}

void installRecoveryHandler(RecoveryHandler handler) {
    // Replaces any earlier handler; a null one turns recovery off again.
    installedHandler = handler;
}
bool recoveryInstalled() {
    return installedHandler != nullptr;
}
RecoveryHandler recoveryHandler() {
    return installedHandler;
}

// Returns a reference, so start-up or a fixture fills the shared record in place; its pointers are
// null until then.
Devices& devices() {
    return theDevices;
}

}  // namespace console
