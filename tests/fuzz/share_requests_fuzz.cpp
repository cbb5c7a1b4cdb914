// Fuzz target: any bytes a client sends are cut into lines of at most the limit, and every line
// parses into requests that are either well formed or carry a fault code, and format to an
// answer that ends with a newline.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "civ/civ.h"
#include "share/answers.h"
#include "share/requests.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    share::LineAssembler assembler;
    // Fed in two pieces, so lines cut between reads are covered too.
    const std::size_t half = size / 2;
    for (const std::string_view piece : {bytes.substr(0, half), bytes.substr(half)}) {
        for (const share::LineAssembler::Line& line : assembler.take(piece)) {
            if (line.text.size() > share::lineLimit) std::abort();
            if (line.overlong && !line.text.empty()) std::abort();
            for (const share::Request& r : share::parseLine(line.text)) {
                if (r.fault == share::Reply::ok) {
                    if (r.command == share::Command::unsupported) std::abort();
                    if (r.command == share::Command::setFrequency && r.frequencyHz < 0)
                        std::abort();
                    if (r.command == share::Command::setMode && !civ::anyModeForCode(r.modeCode))
                        std::abort();
                }
                const std::string answer = share::formatAnswer(r, share::faultAnswer(r.fault));
                if (answer.empty() || answer.back() != '\n') std::abort();
            }
        }
        if (assembler.held() > share::lineLimit) std::abort();
    }
    return 0;
}
