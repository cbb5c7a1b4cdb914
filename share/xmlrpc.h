// XML-RPC over HTTP/1.1 as flrig serves it: the request assembler (POST, Content-Length,
// keep-alive, hard size limits), the methodCall parser (a small element reader that takes no
// DOCTYPE and no entity beyond the five predefined and character references), and the
// methodResponse and fault texts in the forms flrig writes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace share::xmlrpc {

struct Value;
using Array = std::vector<Value>;

// A value as XML-RPC types it: i4/int, double, string (the untyped default), boolean, array.
struct Value {
    std::variant<int, double, std::string, bool, Array> data;

    static Value integer(int i) { return {i}; }
    static Value real(double d) { return {d}; }
    static Value text(std::string s) { return {std::move(s)}; }
    static Value array(Array a) { return {std::move(a)}; }
};

struct MethodCall {
    std::string method;
    std::vector<Value> params;
};

// The longest request body taken, and the longest head: both far beyond any client's.
inline constexpr std::size_t longestBody = 16 * 1024;
inline constexpr std::size_t longestHead = 8 * 1024;
// A longer body is refused; up to this much of it is read first, so the refusal reaches the
// client before the connection closes.
inline constexpr std::size_t longestDiscard = 1024 * 1024;
// Nesting of elements the parser follows, and elements in one call.
inline constexpr int deepestNesting = 16;
inline constexpr std::size_t mostElements = 2048;

// A methodCall document, or what is wrong with it.
std::variant<MethodCall, std::string> parseMethodCall(std::string_view xml);

// A number a parameter holds (i4, int, double, or a string of digits), for the sets.
std::optional<double> numberOf(const Value& value);
std::optional<std::string> textOf(const Value& value);

std::string responseBody(const Value& value);
std::string faultBody(int code, std::string_view text);
// Text with <, > and & written as references.
std::string escaped(std::string_view text);

// One request out of a connection's bytes.
struct HttpRequest {
    // Set for a request that is answered with an HTTP error and no call (400, 404, 405, 411,
    // 413, 501); the connection is then closed after it.
    int errorStatus = 0;
    std::string body;
    bool keepAlive = true;
};

class HttpAssembler {
  public:
    // Takes a connection's bytes; gives every request they complete, in order. After an error
    // the connection's further bytes are ignored.
    std::vector<HttpRequest> take(std::string_view bytes);

  private:
    std::string buffer_;
    std::optional<std::size_t> bodyLength_;
    std::size_t discardLeft_ = 0;
    int refusal_ = 0;
    bool keepAlive_ = true;
    bool failed_ = false;
};

// The whole HTTP response to a request: status line, headers, body.
std::string httpResponse(std::string_view body, bool keepAlive);
std::string httpError(int status);

}  // namespace share::xmlrpc
