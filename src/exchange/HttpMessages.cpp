/*
 * Parses an HTTP/1.x request head from the bytes received so far and builds responses that close
 * the connection. ParseRequestHead skips leading blank lines and cuts each line with LineEnd. It
 * checks the first line through ReadRequestLine, then walks the header lines up to the blank one,
 * keeping only Host. It answers Incomplete until a whole head is present, so a caller can run it
 * again on the growing buffer. A refusal carries a status that ErrorResponse turns into a
 * plain-text reply; both response builders share StatusLine and Reason and send "Connection:
 * close".
 */
#include "exchange/HttpMessages.h"

namespace {
// OR-ing with 0x20 folds upper-case letters onto lower case, so one range test covers both; the
// cases below are the fifteen symbols allowed in methods and field names.
bool IsTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool IsToken(std::string_view s)
{
    // An empty method or field name is never a token.
    if (s.empty())
        return false;
    for (const unsigned char c : s)
        if (!IsTokenChar(c))
            return false;
    return true;
}

// A line without its end (LF, and a CR before it); npos when no line end is in `data`.
std::size_t LineEnd(std::string_view data, std::size_t from, std::string_view &line)
{
    // Only LF ends a line, and a CR elsewhere stays in it. The result is the position just past
    // the LF. Example: "GET / HTTP/1.1\r\nHost" read from 0 gives the line "GET / HTTP/1.1" and
    // returns 16.
    const std::size_t lf = data.find('\n', from);
    if (lf == std::string_view::npos)
        return lf;
    std::size_t end = lf;
    // The end > from test stops an empty line from losing a CR that belongs before `from`.
    if (end > from && data[end - 1] == '\r')
        --end;
    line = data.substr(from, end - from);
    return lf + 1;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // (c | 0x20) accepts both 'A'-'F' and 'a'-'f'; -1 marks any other character.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
        return (c | 0x20) - 'a' + 10;
    return -1;
}

// "%41" becomes "A"; a "%" without two hexadecimal digits stays as it is.
std::string PercentDecoded(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // i + 2 < size makes sure both digits exist, so a '%' among the last two characters is
        // copied as it is. Example: "a%2Fb" gives "a/b".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

THeadResult Refused(int status, bool requestLineRead = false)
{
    THeadResult r;
    r.State = THeadState::Invalid;
    r.Status = status;
    r.RequestLineRead = requestLineRead;
    return r;
}

// Method, target and version of the request line into `out`; 0 or the status to refuse with.
int ReadRequestLine(std::string_view line, THttpRequestHead &out)
{
    // Exactly one space must sit between method and target and between target and version; a
    // missing or third space gives 400. Example: "GET /a HTTP/1.1" splits at 3 and 6.
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return 400;
    const std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (!IsToken(method) || target.empty())
        return 400;
    // Spaces, control characters and DEL inside the target give 400; bytes above 0x7F pass.
    for (const unsigned char c : target)
        if (c <= 0x20 || c == 0x7f)
            return 400;
    // A version shaped like HTTP/d.d other than 1.0 or 1.1 gets 505; any other shape gets 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        const bool wellFormed = version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[5] >= '0' &&
                                version[5] <= '9' && version[6] == '.' && version[7] >= '0' && version[7] <= '9';
        return wellFormed ? 505 : 400;
    }
    // The absolute form names the host in the target itself.
    std::string_view authority;
    bool absolute = false;
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (target.size() > scheme.size() && EqualsNoCase(target.substr(0, scheme.size()), scheme)) {
            target.remove_prefix(scheme.size());
            const std::size_t slash = target.find_first_of("/?");
            authority = target.substr(0, slash);
            target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
            absolute = true;
            break;
        }
    }
    if (absolute && authority.empty())
        return 400;
    if (!absolute && target.front() != '/')
        return 400; // neither origin form nor absolute form ("*" and the authority form are for other methods)
    std::string full = target.empty() || target.front() == '?' ? "/" + std::string(target) : std::string(target);
    const std::size_t q = full.find('?');
    out.Method = std::string(method);
    // Only Path is percent-decoded; Query and Target keep the bytes as sent.
    out.Path = PercentDecoded(std::string_view(full).substr(0, q));
    out.Query = q == std::string::npos ? std::string() : full.substr(q + 1);
    out.Target = std::move(full);
    out.Host = std::string(authority);
    return 0;
}
} // namespace

THeadResult ParseRequestHead(std::string_view data, THttpRequestHead &out)
{
    // Empty lines before the request line are passed over.
    std::size_t pos = 0;
    while (pos < data.size() && (data[pos] == '\r' || data[pos] == '\n')) {
        // At most MaxRequestLine blank-line bytes are passed over before the request is refused.
        if (pos >= MaxRequestLine)
            return Refused(400);
        ++pos;
    }
    std::string_view line;
    std::size_t next = LineEnd(data, pos, line);
    if (next == std::string_view::npos)
        return data.size() - pos > MaxRequestLine ? Refused(414) : THeadResult{};
    if (line.size() > MaxRequestLine)
        return Refused(414);
    THttpRequestHead head;
    if (const int status = ReadRequestLine(line, head))
        return Refused(status, true);
    // A host named in an absolute target wins, so a Host header is read only when the target named
    // none.
    const bool hostFromTarget = !head.Host.empty();

    int headers = 0;
    bool hostSeen = false;
    for (;;) {
        pos = next;
        next = LineEnd(data, pos, line);
        if (next == std::string_view::npos) {
            // An unfinished head larger than MaxRequestHead gets 431; otherwise more bytes are
            // awaited, with RequestLineRead already set.
            if (data.size() > MaxRequestHead)
                return Refused(431, true);
            THeadResult r;
            r.RequestLineRead = true;
            return r;
        }
        // next counts from the start of data, so skipped blank lines also count toward
        // MaxRequestHead.
        if (next > MaxRequestHead)
            return Refused(431, true);
        if (line.empty())
            break;
        // More than MaxRequestHeaders header lines give 431.
        if (++headers > MaxRequestHeaders)
            return Refused(431, true);
        // Continuation lines (obsolete folding) and malformed fields are refused, as are
        // control characters anywhere in a field.
        const std::size_t colon = line.find(':');
        // A folded line starts with a space or tab, and neither is a token character, so it fails
        // here, as does a name with whitespace before the colon.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
            return Refused(400, true);
        for (const unsigned char c : line)
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return Refused(400, true);
        // Only the first Host header counts, its value trimmed of spaces and tabs.
        if (!hostSeen && !hostFromTarget && EqualsNoCase(line.substr(0, colon), "host")) {
            head.Host = std::string(Trim(line.substr(colon + 1)));
            hostSeen = true;
        }
    }
    // The method is checked only after the whole head has been read, so a 405 follows a complete
    // head.
    if (head.Method != "GET" && head.Method != "HEAD")
        return Refused(405, true);
    out = std::move(head);
    THeadResult r;
    r.State = THeadState::Complete;
    r.RequestLineRead = true;
    // The offset just past the blank line; any bytes after it are not examined.
    r.HeadLength = next;
    return r;
}

namespace {
const char *Reason(int status)
{
    // An unlisted status keeps its own number but gets the 500 reason phrase.
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

QByteArray StatusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + Reason(status) + "\r\n";
}
} // namespace

QByteArray FormatResponse(int status, const QByteArray &contentType, const QByteArray &body, bool headOnly)
{
    QByteArray out = StatusLine(status);
    out += "Server: Orvane\r\nConnection: close\r\nContent-Type: ";
    out += contentType;
    // Content-Length is the body's size even when headOnly leaves the body out, so HEAD and GET
    // get the same header block.
    out += "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    if (!headOnly)
        out += body;
    return out;
}

QByteArray ErrorResponse(int status)
{
    // Example: 414 gives the body "414 URI Too Long\n", 17 bytes, and that is its Content-Length.
    const QByteArray body = QByteArray::number(status) + ' ' + Reason(status) + '\n';
    QByteArray out = StatusLine(status);
    out += "Server: Orvane\r\nConnection: close\r\n";
    // Lists the two methods that ParseRequestHead accepts.
    if (status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}
