// The XML-RPC codec: methodCalls as Hamlib, fldigi and Python write them, the documents it
// refuses, the response and fault texts, and HTTP requests split and joined as a socket gives
// them.
#include "share/xmlrpc.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using namespace share::xmlrpc;

// Drives the codec through its public calls: method-call documents that must parse or be refused,
// response and fault bodies, and an HttpAssembler fed raw bytes. The helper call unwraps a parse
// result; on a refusal it records a non-fatal failure with the reason and returns an empty call,
// so size assertions come before indexing several parameters. The helper post builds a request
// whose Content-length is counted from the body. An assembler keeps state between take calls and
// stays silent once it has reported an error or a closing request, so independent cases start with
// a new one.
MethodCall call(const std::string& xml) {
    auto parsed = parseMethodCall(xml);
    if (auto* why = std::get_if<std::string>(&parsed)) {
        ADD_FAILURE() << *why << " in " << xml;
        return {};
    }
    return std::get<MethodCall>(parsed);
}

TEST(XmlRpc, CallsAsClientsWriteThem) {
    // Hamlib's: a declaration, its client id, CRLFs, a double.
    MethodCall c = call(
        "<?xml version=\"1.0\"?>\r\n<?clientid=\"hamlib(1234)\"?>\r\n<methodCall><methodName>"
        "rig.set_vfoA</methodName>\r\n<params><param><value><double>14074000</double></value>"
        "</param></params></methodCall>\r\n");
    EXPECT_EQ(c.method, "rig.set_vfoA");
    ASSERT_EQ(c.params.size(), 1U);
    // The comparison of doubles is exact, which holds because whole numbers of this size have an
    // exact binary form.
    EXPECT_EQ(numberOf(c.params[0]), 14074000.0);
    // An untyped value is a string; references are read.
    c = call(
        "<methodCall><methodName>rig.set_mode</methodName><params><param><value>USB&#45;D"
        "</value></param></params></methodCall>");
    EXPECT_EQ(textOf(c.params[0]), "USB-D");
    // Python's: no params element for no arguments, <int>, <string>, an array.
    EXPECT_TRUE(
        call("<methodCall><methodName>rig.get_vfo</methodName></methodCall>").params.empty());
    // Line feeds stand between nearly all the elements here, so blanks between tags must not count
    // as content, whereas text inside a value is kept and its references decoded.
    c = call(
        "<methodCall>\n<methodName>x.y</methodName>\n<params>\n<param>\n<value><int>-3</int>"
        "</value>\n</param>\n<param><value><string>a&lt;b&amp;</string></value></param>"
        "<param><value><array><data><value><i4>1</i4></value><value>z</value></data>"
        "</array></value></param></params>\n</methodCall>\n");
    // An assertion rather than an expectation, because the lines below index three parameters and
    // must not run on a shorter list.
    ASSERT_EQ(c.params.size(), 3U);
    EXPECT_EQ(numberOf(c.params[0]), -3.0);
    EXPECT_EQ(textOf(c.params[1]), "a<b&");
    // std::get throws when the value is no array, which the test framework reports as a failure.
    // The array mixes a typed integer with an untyped string, so its elements need not share a
    // type.
    EXPECT_EQ(std::get<Array>(c.params[2].data).size(), 2U);
}

TEST(XmlRpc, DocumentsRefused) {
    std::string deep = "<methodCall><methodName>a</methodName><params><param><value>";
    for (int i = 0; i < 20; ++i) deep += "<array><data><value>";
    for (const std::string& xml : {
             // Most of these differ from an acceptable call in one respect: an undeclared
             // reference, an end tag that differs only in letter case, an attribute, a blank in
             // the method name, or a second root element. 99999999999 is all digits but exceeds
             // 2147483647, the largest value an i4 holds.
             std::string("<!DOCTYPE m [<!ENTITY a \"aaaa\">]><methodCall><methodName>&a;"
                         "</methodName></methodCall>"),
             std::string("<methodCall><methodName>&a;</methodName></methodCall>"),
             std::string("<methodCall><methodName>a</methodName>"),
             std::string("<methodCall><methodName>a</methodName></methodcall>"),
             std::string("<methodCall x=\"1\"><methodName>a</methodName></methodCall>"),
             std::string("<methodCall><methodName></methodName></methodCall>"),
             std::string("<methodCall><methodName>a b</methodName></methodCall>"),
             std::string("<methodCall><methodName>a</methodName><params><param><value><i4>x"
                         "</i4></value></param></params></methodCall>"),
             std::string("<methodCall><methodName>a</methodName><params><param><value><i4>"
                         "99999999999</i4></value></param></params></methodCall>"),
             std::string("<methodCall><methodName>a</methodName><params><param><value><base64>"
                         "AA==</base64></value></param></params></methodCall>"),
             std::string("<methodCall><methodName>a</methodName><params><param><value>&#0;"
                         "</value></param></params></methodCall>"),
             std::string("<methodCall><methodName>a</methodName></methodCall><x/>"),
             std::string("<methodResponse/>"),
             deep,
             std::string(longestBody + 1, ' '),
         }) {
        // Only the kind of result is checked, not the wording of the reason, so messages may
        // change freely; the document is printed when it was accepted by mistake.
        EXPECT_TRUE(std::holds_alternative<std::string>(parseMethodCall(xml))) << xml;
    }
}

TEST(XmlRpc, ResponsesInFlrigsLayout) {
    // This one compares the whole text, so a changed CRLF or tab fails here; the checks below
    // search for a fragment and leave the layout around it open.
    EXPECT_EQ(responseBody(Value::text("14250000")),
              "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>14250000"
              "</value>\r\n</param></params></methodResponse>\r\n");
    EXPECT_NE(responseBody(Value::integer(0)).find("<value><i4>0</i4></value>"), std::string::npos);
    EXPECT_NE(responseBody(Value::array({Value::text("3000"), Value::text("")}))
                  .find("<value><array><data><value>3000</value><value></value></data></array>"
                        "</value>"),
              std::string::npos);
    // The fault text holds a < that must come out as &lt;, or the reply would not be well-formed
    // XML.
    const std::string fault = faultBody(-1, "a<b: unknown method name");
    EXPECT_NE(fault.find("<name>faultCode</name><value><i4>-1</i4></value>"), std::string::npos);
    EXPECT_NE(fault.find("<value>a&lt;b: unknown method name</value>"), std::string::npos);
}

std::string post(const std::string& body, const std::string& extra = "") {
    // The header is spelled Content-length here and Content-Length in the error cases, so both
    // spellings have to be accepted. For "<a/>" the length written is 4.
    return "POST /RPC2 HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\n" + extra +
           "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(XmlRpc, RequestsSplitAndJoinedAsTheSocketGivesThem) {
    HttpAssembler http;
    const std::string two = post("<a/>") + post("<bb/>", "Connection: keep-alive\r\n");
    std::vector<HttpRequest> got;
    // One byte per call is the harshest split: line ends, header names and bodies all arrive in
    // pieces, and the second request must start cleanly where the first body ended.
    for (char c : two)
        for (HttpRequest& r : http.take(std::string(1, c))) got.push_back(r);
    ASSERT_EQ(got.size(), 2U);
    EXPECT_EQ(got[0].body, "<a/>");
    EXPECT_EQ(got[1].body, "<bb/>");
    EXPECT_TRUE(got[1].keepAlive);

    // A closing request ends the connection: nothing after it is taken.
    HttpAssembler closing;
    // Both requests arrive in a single call, so the assembler must drop bytes it already holds,
    // not merely refuse later ones.
    got = closing.take(post("<a/>", "Connection: close\r\n") + post("<b/>"));
    ASSERT_EQ(got.size(), 1U);
    EXPECT_FALSE(got[0].keepAlive);
}

TEST(XmlRpc, HttpErrors) {
    const struct {
        std::string bytes;
        int status;
    } cases[] = {
        {"GET /RPC2 HTTP/1.1\r\n\r\n", 405},
        {"POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404},
        {"POST /RPC2 HTTP/1.1\r\n\r\n", 411},
        {"POST /RPC2 HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"POST /RPC2 HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST /RPC2 HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST /RPC2 SPDY/3\r\n\r\n", 400},
        {"POST /RPC2 HTTP/1.1\r\n" + std::string(longestHead + 1, 'x'), 431},
    };
    for (const auto& c : cases) {
        // A new assembler per case, since an error ends the one that met it.
        HttpAssembler http;
        const auto got = http.take(c.bytes);
        // An error comes out as an ordinary element of the result with errorStatus set. The
        // message is cut to 60 bytes because the last case is longer than longestHead.
        ASSERT_EQ(got.size(), 1U) << c.bytes.substr(0, 60);
        EXPECT_EQ(got[0].errorStatus, c.status) << c.bytes.substr(0, 60);
        // HTTP/1.1 keeps a connection open by default, so the false value here comes from the
        // error.
        EXPECT_FALSE(got[0].keepAlive);
        EXPECT_TRUE(http.take(post("<a/>")).empty());
    }
    // A body too large but within reason is read to its end first, so that the refusal is not
    // lost to a connection reset by the bytes left unread.
    HttpAssembler http;
    // 10000 of the 20000 announced bytes have arrived, so no answer is due yet; the 2000000 case
    // above is refused from its head alone.
    EXPECT_TRUE(
        http.take("POST /RPC2 HTTP/1.1\r\nContent-Length: 20000\r\n\r\n" + std::string(10000, 'x'))
            .empty());
    // The second half completes the 20000 bytes, and only then does the refusal appear.
    const auto refused = http.take(std::string(10000, 'x'));
    ASSERT_EQ(refused.size(), 1U);
    EXPECT_EQ(refused[0].errorStatus, 413);
    EXPECT_TRUE(http.take(post("<a/>")).empty());
}

}  // namespace
