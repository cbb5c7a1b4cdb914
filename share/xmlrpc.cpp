// The XML-RPC codec: a strict reader of the few elements a methodCall has, and the writer of
// methodResponse texts as flrig's server lays them out (a string value without a type element,
// integers as <i4>).
#include "share/xmlrpc.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace share::xmlrpc {
namespace {

// An element: its name, the text directly inside it and the elements inside it.
struct Element {
    // Text from all stretches between children is joined, so "a<b/>c" gives the text "ac" and one
    // child. Where the text stood is lost, which is enough for `noMixedText`: it asks only whether
    // something other than blanks was there.
    std::string name;
    std::string text;
    std::vector<Element> children;
};

// Thrown by the reader and by the functions that turn elements into values. `parseMethodCall`
// catches it and hands `what` on as its result.
struct Fault {
    std::string what;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Serves both element names in `Reader::name` and, with '/' added, the method name in `callOf`. A
// change here moves both rules.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

// A recursive-descent reader with one cursor, `pos_`, that only moves forward. It keeps a view, so
// the text given to the constructor must outlive the reader; the elements it returns own copies of
// their strings.
class Reader {
  public:
    explicit Reader(std::string_view xml) : xml_(xml) {}

    // One root element is taken, with blanks, comments and processing instructions allowed before
    // and after it. Anything else after the root fails the whole document.
    Element document() {
        skipMisc();
        if (!at("<")) fail("no element");
        Element root = element(1);
        skipMisc();
        if (pos_ != xml_.size()) fail("content after the document");
        return root;
    }

  private:
    [[noreturn]] static void fail(const std::string& what) { throw Fault{what}; }

    // `pos_` never passes the end of the text, which `substr` would answer with an exception. At
    // the very end the view is empty and matches no markup, so callers may test without a bounds
    // check.
    bool at(std::string_view s) const { return xml_.substr(pos_, s.size()) == s; }

    void skipPast(std::string_view end) {
        const std::size_t found = xml_.find(end, pos_);
        if (found == std::string_view::npos) fail("unterminated markup");
        pos_ = found + end.size();
    }

    // Blanks, processing instructions (the XML declaration, a client id) and comments.
    void skipMisc() {
        // Each turn removes one run of blanks and one piece of markup, until something else stands
        // at the cursor. The "<!--" test must come before "<!", which would match a comment too.
        for (;;) {
            while (pos_ < xml_.size() && isSpace(xml_[pos_])) ++pos_;
            if (at("<?")) {
                skipPast("?>");
            } else if (at("<!--")) {
                skipPast("-->");
            } else if (at("<!")) {
                // A DOCTYPE could declare entities: none is taken.
                fail("declarations are not accepted");
            } else {
                return;
            }
        }
    }

    std::string name() {
        const std::size_t start = pos_;
        while (pos_ < xml_.size() && isNameChar(xml_[pos_])) ++pos_;
        if (pos_ == start) fail("element without a name");
        return std::string(xml_.substr(start, pos_ - start));
    }

    // Called with `pos_` on the '&'. The decoded character goes straight into the text and is not
    // read again, so "&lt;" cannot open an element and "&amp;lt;" gives the four characters
    // "&lt;".
    void reference(std::string& out) {
        const std::size_t end = xml_.find(';', pos_);
        // The distance limit stops a stray '&' from pairing with a semicolon far down the text.
        if (end == std::string_view::npos || end - pos_ > 12) fail("bad reference");
        const std::string_view ref = xml_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        constexpr std::pair<std::string_view, char> named[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [n, c] : named) {
            if (ref == n) {
                out += c;
                return;
            }
        }
        // The size test guards `ref[1]` below: "&#;" leaves only "#" and fails here.
        if (ref.size() < 2 || ref[0] != '#') fail("unknown entity");
        const bool hex = ref[1] == 'x';
        // For "&#x41;" `ref` is "#x41", the digits are "41" read in base 16, and the code is 65,
        // 'A'. "&#65;" gives the same through base 10.
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        unsigned long code = 0;
        const auto [p, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // Method names, modes and numbers are ASCII: a reference beyond it means nothing here.
        if (ec != std::errc() || p != digits.data() + digits.size() || digits.empty() ||
            code == 0 || code >= 128)
            fail("bad character reference");
        out += static_cast<char>(code);
    }

    // Called with `pos_` on the '<'; returns with it just past the element's end. It calls itself
    // for each child, so the depth limit also bounds the stack. The root has depth 1, a
    // parameter's `<value>` depth 4, and each array adds three levels (array, data, value): a
    // typed number inside three nested arrays sits at depth 14 and passes, inside four at 17 and
    // fails.
    Element element(int depth) {
        if (depth > deepestNesting) fail("nested too deep");
        // The count runs over the whole document, not per level, so a flat list of many small
        // elements is bounded as well.
        if (++elements_ > mostElements) fail("too many elements");
        ++pos_;  // '<'
        Element e;
        e.name = name();
        while (pos_ < xml_.size() && isSpace(xml_[pos_])) ++pos_;
        // Attributes mean nothing in XML-RPC; none is accepted.
        if (at("/>")) {
            pos_ += 2;
            return e;
        }
        if (!at(">")) fail("attributes are not accepted in <" + e.name + ">");
        ++pos_;
        for (;;) {
            if (pos_ >= xml_.size()) fail("<" + e.name + "> not closed");
            const char c = xml_[pos_];
            if (c == '&') {
                reference(e.text);
            } else if (c != '<') {
                e.text += c;
                ++pos_;
            } else if (at("</")) {
                pos_ += 2;
                // `name()` moves the cursor past the closing name while comparing it, so only
                // blanks and '>' may follow.
                if (name() != e.name) fail("<" + e.name + "> closed by another element");
                while (pos_ < xml_.size() && isSpace(xml_[pos_])) ++pos_;
                if (!at(">")) fail("bad closing tag");
                ++pos_;
                return e;
            } else if (at("<!--")) {
                skipPast("-->");
            } else if (at("<![CDATA[")) {
                // Nine is the length of "<![CDATA[". What follows up to "]]>" is copied raw, so
                // '<' and '&' stand for themselves there. This branch has to precede the "<!"
                // test, which would otherwise refuse the section.
                pos_ += 9;
                const std::size_t end = xml_.find("]]>", pos_);
                if (end == std::string_view::npos) fail("unterminated CDATA");
                e.text.append(xml_.substr(pos_, end - pos_));
                pos_ = end + 3;
            } else if (at("<?") || at("<!")) {
                fail("markup not accepted inside an element");
            } else {
                e.children.push_back(element(depth + 1));
            }
        }
    }

    std::string_view xml_;
    std::size_t pos_ = 0;
    std::size_t elements_ = 0;
};

// True for empty text too, so an element with no text of its own counts as unmixed.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isSpace);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Only blanks may stand beside child elements.
void noMixedText(const Element& e) {
    if (!e.children.empty() && !blank(e.text))
        throw Fault{"text beside elements in <" + e.name + ">"};
}

// The reference points into `e` and is good only as long as the element tree lives.
const Element& onlyChild(const Element& e, std::string_view name) {
    noMixedText(e);
    if (e.children.size() != 1 || e.children[0].name != name)
        throw Fault{"<" + e.name + "> must hold one <" + std::string(name) + ">"};
    return e.children[0];
}

// `from_chars` skips no blanks and takes no '+', so both are removed first. The end pointer must
// reach the end of the text: " +5 " gives 5, while "5x", an empty text and 2147483648 (too large
// for a 32-bit int) give nothing.
std::optional<int> parseInt(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return value;
}

// Same steps as `parseInt`, and exponents such as "1.4e7" are read. `from_chars` also understands
// "inf" and "nan"; the finite test keeps these from reaching a caller as numbers.
std::optional<double> parseDouble(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Recurses through arrays; the reader's nesting limit has already bounded how deep that goes.
// Strings keep their blanks here, and `<value/>` is the empty string.
Value valueOf(const Element& e) {
    if (e.children.empty()) return Value::text(e.text);  // untyped: a string
    // The lambda lets the checks run before the reference is bound, since a reference cannot be
    // set afterwards.
    const Element& typed = [&]() -> const Element& {
        noMixedText(e);
        if (e.children.size() != 1) throw Fault{"<value> must hold one type"};
        return e.children[0];
    }();
    const std::string& type = typed.name;
    if (type == "string") {
        if (!typed.children.empty()) throw Fault{"<string> holds elements"};
        return Value::text(typed.text);
    }
    if (type == "i4" || type == "int") {
        const auto i = parseInt(typed.text);
        if (!i || !typed.children.empty()) throw Fault{"bad <" + type + ">"};
        return Value::integer(*i);
    }
    if (type == "double") {
        const auto d = parseDouble(typed.text);
        if (!d || !typed.children.empty()) throw Fault{"bad <double>"};
        return Value::real(*d);
    }
    if (type == "boolean") {
        const std::string_view t = trimmed(typed.text);
        // Only the digits count: "true" and "false" are refused.
        if (t != "0" && t != "1") throw Fault{"bad <boolean>"};
        return Value{t == "1"};
    }
    if (type == "array") {
        // An empty `<data/>` is accepted and gives an array without items.
        const Element& data = onlyChild(typed, "data");
        noMixedText(data);
        Array items;
        for (const Element& item : data.children) {
            if (item.name != "value") throw Fault{"<data> holds something not a <value>"};
            items.push_back(valueOf(item));
        }
        return Value::array(std::move(items));
    }
    throw Fault{"type <" + type + "> is not taken"};
}

// The name has to come before the parameters, and a second methodName is an error. `<params>` may
// be left out, which gives a call with an empty list.
MethodCall callOf(const Element& root) {
    if (root.name != "methodCall") throw Fault{"not a methodCall"};
    noMixedText(root);
    MethodCall call;
    bool named = false;
    for (const Element& part : root.children) {
        if (part.name == "methodName" && !named) {
            if (!part.children.empty()) throw Fault{"bad methodName"};
            call.method = std::string(trimmed(part.text));
            named = true;
        } else if (part.name == "params" && named && call.params.empty()) {
            noMixedText(part);
            for (const Element& param : part.children) {
                if (param.name != "param") throw Fault{"<params> holds something not a <param>"};
                call.params.push_back(valueOf(onlyChild(param, "value")));
            }
        } else {
            throw Fault{"unexpected <" + part.name + "> in methodCall"};
        }
    }
    // Catches both a missing methodName and one holding only blanks, since the name was trimmed
    // before it was stored.
    if (call.method.empty()) throw Fault{"no methodName"};
    for (char c : call.method)
        if (!isNameChar(c) && c != '/') throw Fault{"bad methodName"};
    return call;
}

// Appends to `out` so that nested arrays build one text in place. The variant's alternatives are
// matched by exact type, so a bool is never written as `<i4>`.
void writeValue(std::string& out, const Value& value) {
    out += "<value>";
    if (const auto* i = std::get_if<int>(&value.data)) {
        out += "<i4>" + std::to_string(*i) + "</i4>";
    } else if (const auto* d = std::get_if<double>(&value.data)) {
        char text[32];
        // Plain decimal notation with six places and no exponent: 14074000 goes out as
        // "14074000.000000".
        std::snprintf(text, sizeof text, "%f", *d);
        out += std::string("<double>") + text + "</double>";
    } else if (const auto* s = std::get_if<std::string>(&value.data)) {
        out += escaped(*s);
    } else if (const auto* b = std::get_if<bool>(&value.data)) {
        out += *b ? "<boolean>1</boolean>" : "<boolean>0</boolean>";
    } else if (const auto* a = std::get_if<Array>(&value.data)) {
        out += "<array><data>";
        for (const Value& item : *a) writeValue(out, item);
        out += "</data></array>";
    }
    out += "</value>";
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 411:
            return "Length Required";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        // 501, sent for a Transfer-Encoding header, lands here. A new status needs its own case or
        // it would carry this text.
        default:
            return "Not Implemented";
    }
}

// ASCII letters only, whatever the locale; other bytes pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameText(std::string_view a, std::string_view b) {
    // The sizes are compared first because `std::equal` here takes the length of `a` alone and
    // would read past a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

bool containsToken(std::string_view list, std::string_view token) {
    std::size_t start = 0;
    // The last item ends at the list's size, which sets `start` one beyond it and ends the loop.
    // For "close, TE" the items tried are "close" and, trimmed, "TE".
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        if (sameText(trimmed(list.substr(start, end - start)), token)) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// The size is checked before any reading. Complaints from either stage, the reader or `callOf`,
// come back as the string alternative instead of an exception.
std::variant<MethodCall, std::string> parseMethodCall(std::string_view xml) {
    if (xml.size() > longestBody) return std::string("request too large");
    try {
        Reader reader(xml);
        return callOf(reader.document());
    } catch (const Fault& fault) {
        return fault.what;
    }
}

// Booleans and arrays give nothing. A string must be a number as a whole, blanks around it aside:
// " 14074000 " passes and "14074000 Hz" does not.
std::optional<double> numberOf(const Value& value) {
    if (const auto* i = std::get_if<int>(&value.data)) return *i;
    if (const auto* d = std::get_if<double>(&value.data)) return *d;
    if (const auto* s = std::get_if<std::string>(&value.data)) return parseDouble(*s);
    return std::nullopt;
}

// Only strings qualify; a number is not turned into text. Blanks the parser kept are trimmed here.
std::optional<std::string> textOf(const Value& value) {
    if (const auto* s = std::get_if<std::string>(&value.data)) return std::string(trimmed(*s));
    return std::nullopt;
}

// Quotes stay as they are, which holds only while the result is used as element content and not
// inside an attribute.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

// The line breaks and the tab stand outside `<value>`, so they never become part of a string
// value.
std::string responseBody(const Value& value) {
    std::string out = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t";
    writeValue(out, value);
    out += "\r\n</param></params></methodResponse>\r\n";
    return out;
}

// Written out by hand because `Value` has no struct alternative for `writeValue` to handle.
std::string faultBody(int code, std::string_view text) {
    std::string out = "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t";
    out += "<value><struct><member><name>faultCode</name><value><i4>" + std::to_string(code) +
           "</i4></value></member><member><name>faultString</name><value>" + escaped(text) +
           "</value></member></struct></value>";
    out += "\r\n</fault></methodResponse>\r\n";
    return out;
}

// Works in one of four states kept between calls: failed (input ignored), discarding a refused
// body (`discardLeft_` above 0), reading a head (`bodyLength_` unset) or waiting for a body
// (`bodyLength_` set). Bytes may be split anywhere between calls.
std::vector<HttpRequest> HttpAssembler::take(std::string_view bytes) {
    std::vector<HttpRequest> out;
    if (failed_) return out;
    if (discardLeft_ > 0) {
        // The body of a refused request is taken in and thrown away before the refusal goes
        // out: closing with its bytes unread would reset the connection and lose the answer.
        const std::size_t n = std::min(discardLeft_, bytes.size());
        // A refused body of 20000 bytes arriving in pieces of 8192 leaves 11808, then 3616, then
        // 0; only the third call gives the refusal. Bytes after the body in that call are dropped.
        discardLeft_ -= n;
        if (discardLeft_ > 0) return out;
        HttpRequest r;
        r.errorStatus = refusal_;
        r.keepAlive = false;
        out.push_back(std::move(r));
        failed_ = true;
        return out;
    }
    buffer_.append(bytes);
    // Adds the error after requests already completed in this call, so those are still answered
    // first and in order. The lambda returns nothing; the callers' comma expression then returns
    // `out`.
    const auto failWith = [&](int status) {
        HttpRequest r;
        r.errorStatus = status;
        r.keepAlive = false;
        out.push_back(std::move(r));
        failed_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
    };
    // Each turn handles one request, so several sent back to back come out of a single call. The
    // loop ends when bytes run out, on an error or after a closing request.
    for (;;) {
        if (!bodyLength_) {
            // Blank lines before a request are allowed (a client's stray CRLF).
            while (buffer_.size() >= 2 && buffer_.compare(0, 2, "\r\n") == 0) buffer_.erase(0, 2);
            std::size_t headEnd = buffer_.find("\r\n\r\n");
            std::size_t sep = 4;
            const std::size_t bare = buffer_.find("\n\n");
            // Heads with bare line feeds are taken too. The earlier of the two blank lines wins,
            // because the other form may occur later, inside the body.
            if (bare != std::string::npos && (headEnd == std::string::npos || bare < headEnd)) {
                headEnd = bare;
                sep = 2;
            }
            if (headEnd == std::string::npos) {
                // Without a blank line yet, this caps how much an endless head can pile up in the
                // buffer. The test below is for a long head that arrives complete.
                if (buffer_.size() > longestHead) failWith(431);
                return out;
            }
            if (headEnd > longestHead) return failWith(431), out;
            // A copy, because the views taken below (`line`, `method`, `header`) must stay valid
            // after the buffer is erased.
            const std::string head = buffer_.substr(0, headEnd);
            buffer_.erase(0, headEnd + sep);
            // The request line.
            std::size_t lineEnd = head.find('\n');
            std::string_view line = std::string_view(head).substr(0, lineEnd);
            line = trimmed(line);
            const std::size_t sp1 = line.find(' ');
            const std::size_t sp2 = line.rfind(' ');
            // Two separate spaces are needed. In "POST /RPC2 HTTP/1.1" they are at 4 and 10,
            // giving the target "/RPC2" and the version from 11 on.
            if (sp1 == std::string_view::npos || sp2 == sp1) return failWith(400), out;
            const std::string_view method = line.substr(0, sp1);
            const std::string_view target = trimmed(line.substr(sp1 + 1, sp2 - sp1 - 1));
            const std::string_view version = line.substr(sp2 + 1);
            if (version != "HTTP/1.1" && version != "HTTP/1.0") return failWith(400), out;
            // Refused once the head is read, its body taken in first.
            int refusal = 0;
            // The method is judged before the target, so a GET to an unknown path is answered 405,
            // not 404.
            if (method != "POST") {
                refusal = 405;
            } else if (target != "/RPC2" && target != "/") {
                refusal = 404;
            }
            // The version sets the default; a Connection header below may override it.
            keepAlive_ = version == "HTTP/1.1";
            std::optional<std::size_t> length;
            while (lineEnd != std::string::npos) {
                const std::size_t start = lineEnd + 1;
                lineEnd = head.find('\n', start);
                const std::string_view header = trimmed(std::string_view(head).substr(
                    start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start));
                if (header.empty()) continue;
                const std::size_t colon = header.find(':');
                if (colon == std::string_view::npos) return failWith(400), out;
                const std::string_view key = trimmed(header.substr(0, colon));
                const std::string_view value = trimmed(header.substr(colon + 1));
                if (sameText(key, "content-length")) {
                    std::size_t n = 0;
                    const auto [p, ec] =
                        std::from_chars(value.data(), value.data() + value.size(), n);
                    // Signs, trailing characters and overflow all fail. A repeated header is
                    // accepted only with the same number, since two different lengths would leave
                    // the end of the body undecided.
                    if (value.empty() || ec != std::errc() || p != value.data() + value.size() ||
                        (length && *length != n))
                        return failWith(400), out;
                    length = n;
                } else if (sameText(key, "transfer-encoding")) {
                    // Bodies are measured by Content-Length alone, so where a body in another
                    // coding ends could not be told.
                    return failWith(501), out;
                } else if (sameText(key, "connection")) {
                    if (containsToken(value, "close")) keepAlive_ = false;
                    if (containsToken(value, "keep-alive")) keepAlive_ = true;
                }
            }
            // A refused request without a length, such as a plain GET, counts as having no body,
            // so it gets its own 404 or 405 instead of 411.
            if (!length && refusal != 0) length = 0;
            if (!length) return failWith(411), out;
            if (*length > longestBody && refusal == 0) refusal = 413;
            if (refusal != 0 && *length <= longestDiscard) {
                refusal_ = refusal;
                // Zero must be answered here: a `discardLeft_` of 0 means that nothing is being
                // discarded, so the branch at the top would not run.
                if (*length == 0) return failWith(refusal), out;
                discardLeft_ = *length;
                // Body bytes that came along with the head are passed through `take` again.
                // `discardLeft_` is now above 0, so that call goes into the discard branch and the
                // recursion is one level deep.
                const std::string rest = std::exchange(buffer_, {});
                buffer_.shrink_to_fit();
                const auto refused = take(rest);
                out.insert(out.end(), refused.begin(), refused.end());
                return out;
            }
            // Reached only for a body longer than `longestDiscard`: the refusal goes out at once,
            // without reading it in.
            if (refusal != 0) return failWith(refusal), out;
            // At most `longestBody` here, which also bounds what a later call waits for.
            bodyLength_ = *length;
        }
        // `bodyLength_` stays set, so the next call resumes here without looking for a head. A
        // length of 0 passes at once with an empty body.
        if (buffer_.size() < *bodyLength_) return out;
        HttpRequest r;
        r.body = buffer_.substr(0, *bodyLength_);
        r.keepAlive = keepAlive_;
        buffer_.erase(0, *bodyLength_);
        bodyLength_.reset();
        // Read before the move below, after which `r` should no longer be relied on.
        const bool more = r.keepAlive;
        out.push_back(std::move(r));
        if (!more) {
            failed_ = true;  // nothing after a closing request is read
            buffer_.clear();
            return out;
        }
    }
}

// The status is always 200, which suits a fault body as well: XML-RPC reports faults inside the
// document, not through the HTTP status.
std::string httpResponse(std::string_view body, bool keepAlive) {
    std::string out = "HTTP/1.1 200 OK\r\nServer: XMLRPC++ 0.8\r\nContent-Type: text/xml\r\n";
    if (!keepAlive) out += "Connection: close\r\n";
    out += "Content-length: " + std::to_string(body.size()) + "\r\n\r\n";
    out.append(body);
    return out;
}

std::string httpError(int status) {
    const std::string reason = reasonOf(status);
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-length: " +
           std::to_string(reason.size() + 2) + "\r\n\r\n" + reason + "\r\n";
}

}  // namespace share::xmlrpc
