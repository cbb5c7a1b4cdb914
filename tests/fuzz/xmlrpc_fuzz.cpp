// Fuzz target: any bytes a connection sends are cut into HTTP requests within the limits, and
// every body either parses into a call or gives a reason; a call's texts answer in a response
// that reads back as one document.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "share/xmlrpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace share::xmlrpc;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As a body alone, and as a connection's bytes fed in two pieces.
    auto parsed = parseMethodCall(bytes);
    if (const auto* call = std::get_if<MethodCall>(&parsed)) {
        if (call->method.empty()) std::abort();
        std::string echo;
        for (const Value& v : call->params)
            if (const auto text = textOf(v)) echo += *text;
        const std::string response = responseBody(Value::text(echo));
        if (response.find("</methodResponse>") == std::string::npos) std::abort();
    } else if (std::get<std::string>(parsed).empty()) {
        std::abort();
    }
    HttpAssembler http;
    const std::size_t half = size / 2;
    for (const std::string_view piece : {bytes.substr(0, half), bytes.substr(half)}) {
        for (const HttpRequest& r : http.take(piece)) {
            if (r.body.size() > longestBody) std::abort();
            if (r.errorStatus != 0 && (r.keepAlive || !r.body.empty())) std::abort();
        }
    }
    return 0;
}
