#pragma once

#include <QByteArray>

#include <cstddef>
#include <string>
#include <string_view>

// The data server's side of HTTP/1.x on the wire: reading a request head and writing a
// response that closes the connection. Only what the server needs: the request line and the
// Host header; a body is never read.

// Longest request line (method, target and version) and longest head read.
constexpr std::size_t MaxRequestLine = 8 * 1024;
constexpr std::size_t MaxRequestHead = 16 * 1024;
constexpr int MaxRequestHeaders = 100;

struct THttpRequestHead
{
    std::string Method;
    std::string Target; // as sent, after an absolute form's scheme and authority are dropped
    std::string Path;   // Target up to "?", percent-decoded
    std::string Query;  // after "?", as sent
    std::string Host;   // the Host header's value, empty when none
};

enum class THeadState {
    Incomplete, // more bytes are needed
    Complete,   // a whole head was read; the request is in the result
    Invalid,    // an answer with `Status` is due and the connection ends
};

struct THeadResult
{
    THeadState State = THeadState::Incomplete;
    int Status = 0;                 // for Invalid: 400, 405, 414, 431 or 505
    bool RequestLineRead = false;   // the first line is complete (Incomplete and Complete)
    std::size_t HeadLength = 0;     // bytes of the head, blank line included (Complete)
};

// Reads the head at the start of `data`. Empty lines before the request line are skipped; lines
// end with CR LF or LF. Methods other than GET and HEAD are refused with 405.
THeadResult ParseRequestHead(std::string_view data, THttpRequestHead &out);

// A whole response: status line, "Server: Orvane", "Connection: close", the content type and
// length, then the body (left out for a HEAD request, its length still given).
QByteArray FormatResponse(int status, const QByteArray &contentType, const QByteArray &body, bool headOnly);

// A short plain-text response for a refused request.
QByteArray ErrorResponse(int status);
