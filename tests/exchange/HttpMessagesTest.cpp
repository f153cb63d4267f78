/*
 * Tests the HTTP layer. ParseRequestHead reads raw bytes into a request head and reports Complete,
 * Incomplete or Invalid, with a status code for a refusal and whether the request line was read in
 * full. FormatResponse and ErrorResponse build responses that close the connection. Table cases
 * give the expected state, status and line flag for every input, and path, query, host and head
 * length only for complete heads.
 */
#include "exchange/HttpMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(HttpMessages, RequestHeads)
{
    struct Case
    {
        // Status is 0 unless the head is refused; lineRead reports whether a whole request line
        // was seen before parsing stopped.
        const char *name;
        std::string data;
        THeadState state;
        int status;
        bool lineRead;
        const char *path, *query, *host;
    };
    // The target alone is longer than MaxRequestLine, so even an unterminated line is refused with
    // 414 before any line ending arrives.
    const std::string longTarget = "/data?id=" + std::string(MaxRequestLine, 'a');
    const std::string manyHeaders = [] {
        std::string s = "GET / HTTP/1.1\r\n";
        // i runs from 0 through MaxRequestHeaders, which gives one field more than the limit and
        // so a 431.
        for (int i = 0; i <= MaxRequestHeaders; ++i)
            s += "X-" + std::to_string(i) + ": v\r\n";
        return s + "\r\n";
    }();
    // Only GET and HEAD are accepted, and POST gets 405 even with a body. The path is
    // percent-decoded while a malformed "%2x" stays as written, and the query is kept as sent.
    // Blank lines before the request line are skipped. The first Host field counts, trimmed of
    // spaces and tabs. An absolute-form target supplies the host and wins over a Host field, its
    // scheme matches without regard to case, and a missing path becomes "/".
    const Case cases[] = {
        {"plain", "GET /data?id=cpu HTTP/1.1\r\nHost: h:1\r\n\r\n", THeadState::Complete, 0, true, "/data", "id=cpu", "h:1"},
        {"bare line feeds, HTTP/1.0, no host", "GET /x HTTP/1.0\n\n", THeadState::Complete, 0, true, "/x", "", ""},
        {"blank lines before the request", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", THeadState::Complete, 0, true, "/", "", ""},
        {"HEAD", "HEAD /data?id=x HTTP/1.1\r\n\r\n", THeadState::Complete, 0, true, "/data", "id=x", ""},
        {"path decoded, query as sent", "GET /%64ata%2x?id=a%20b HTTP/1.1\r\n\r\n", THeadState::Complete, 0, true, "/data%2x", "id=a%20b", ""},
        {"host trimmed, first one counts", "GET / HTTP/1.1\r\nhOsT: \t a \r\nHost: b\r\n\r\n", THeadState::Complete, 0, true, "/", "", "a"},
        {"absolute form names the host", "GET http://peer:8/data?id=1 HTTP/1.1\r\nHost: other\r\n\r\n", THeadState::Complete, 0, true, "/data", "id=1", "peer:8"},
        {"absolute form without a path", "GET HTTPS://peer HTTP/1.1\r\n\r\n", THeadState::Complete, 0, true, "/", "", "peer"},
        {"nothing yet", "", THeadState::Incomplete, 0, false, "", "", ""},
        {"half a request line", "GET /data?i", THeadState::Incomplete, 0, false, "", "", ""},
        {"request line only", "GET / HTTP/1.1\r\nHost: x\r\n", THeadState::Incomplete, 0, true, "", "", ""},
        {"POST", "POST /data HTTP/1.1\r\nContent-Length: 100000000\r\n\r\nabc", THeadState::Invalid, 405, true, "", "", ""},
        {"garbage", "\x01\x02 nonsense\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"no version", "GET /\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"two spaces", "GET  / HTTP/1.1\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"other version", "GET / HTTP/2.0\r\n\r\n", THeadState::Invalid, 505, true, "", "", ""},
        {"relative target", "GET data HTTP/1.1\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"absolute form without host", "GET http:///x HTTP/1.1\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"control character in target", std::string("GET /a\x7f HTTP/1.1\r\n\r\n"), THeadState::Invalid, 400, true, "", "", ""},
        {"field without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"folded field", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", THeadState::Invalid, 400, true, "", "", ""},
        {"NUL in a field", "GET / HTTP/1.1\r\nX: a\0b\r\n\r\n"s, THeadState::Invalid, 400, true, "", "", ""},
        {"request line too long, unfinished", longTarget, THeadState::Invalid, 414, false, "", "", ""},
        {"request line too long", "GET " + longTarget + " HTTP/1.1\r\n\r\n", THeadState::Invalid, 414, false, "", "", ""},
        {"head too long, unfinished", "GET / HTTP/1.1\r\nX: " + std::string(MaxRequestHead, 'b'), THeadState::Invalid, 431, true, "", "", ""},
        {"too many fields", manyHeaders, THeadState::Invalid, 431, true, "", "", ""},
    };
    for (const Case &c : cases) {
        THttpRequestHead head;
        // Each case gets a fresh head, so fields left over from an earlier case cannot pass for
        // parsed ones.
        const THeadResult r = ParseRequestHead(c.data, head);
        EXPECT_EQ(r.State, c.state) << c.name;
        EXPECT_EQ(r.Status, c.status) << c.name;
        EXPECT_EQ(r.RequestLineRead, c.lineRead) << c.name;
        if (c.state == THeadState::Complete) {
            EXPECT_EQ(head.Path, c.path) << c.name;
            EXPECT_EQ(head.Query, c.query) << c.name;
            EXPECT_EQ(head.Host, c.host) << c.name;
            // Every complete case ends at its blank line, so HeadLength must cover all of the
            // data.
            EXPECT_EQ(r.HeadLength, c.data.size()) << c.name;
        }
    }
}

// Every prefix of a valid head is incomplete, never refused: a request arriving a byte at a
// time is read like one arriving whole.
TEST(HttpMessages, PrefixesOfAHeadAreIncomplete)
{
    // Starting with a blank line makes the loop also test prefixes that hold only line breaks.
    const std::string head = "\r\nGET /data?id=cpu HTTP/1.1\r\nHost: h\r\nAccept: */*\r\n\r\n";
    // n stops one short of the full length, so every proper prefix, including the empty one, is
    // checked.
    for (std::size_t n = 0; n < head.size(); ++n) {
        THttpRequestHead out;
        EXPECT_EQ(ParseRequestHead(std::string_view(head).substr(0, n), out).State, THeadState::Incomplete) << n;
    }
    THttpRequestHead out;
    EXPECT_EQ(ParseRequestHead(head, out).State, THeadState::Complete);
}

TEST(HttpMessages, Responses)
{
    // The response adds Server and "Connection: close" and counts the body's 4 bytes in
    // Content-Length.
    const QByteArray get = FormatResponse(200, "text/xml; charset=utf-8", "<a/>", false);
    EXPECT_EQ(get, "HTTP/1.1 200 OK\r\nServer: Orvane\r\nConnection: close\r\nContent-Type: text/xml; charset=utf-8\r\n"
                   "Content-Length: 4\r\n\r\n<a/>");
    // With the last argument true, as for a HEAD request, the body is left out but Content-Length
    // still gives its size.
    const QByteArray head = FormatResponse(200, "text/xml", "<a/>", true);
    EXPECT_TRUE(head.endsWith("Content-Length: 4\r\n\r\n")) << head.toStdString();

    // A 405 response must list the allowed methods and close the connection.
    const QByteArray refused = ErrorResponse(405);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 405 Method Not Allowed\r\n"));
    EXPECT_TRUE(refused.contains("Allow: GET, HEAD\r\n"));
    EXPECT_TRUE(refused.contains("Connection: close\r\n"));
    // The body starts after the first blank line, and the declared Content-Length must equal its
    // byte count.
    const QByteArray body = refused.mid(refused.indexOf("\r\n\r\n") + 4);
    EXPECT_TRUE(refused.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
}

} // namespace
