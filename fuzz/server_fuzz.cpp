// The data server's request handling, in process and without sockets: the input is what a
// client sends on one connection. Its head is read as the server's loops read it
// (ParseRequestHead), and answered by the server's handler (CommandGet) or refused with the
// status the reader gave. Two items are served, "cpu" and "memory".
//
// Checked: every answer is one whole response whose Content-Length matches its body; a head
// that reads completely is never refused while it is still arriving (cut at any of its line
// ends); a data request for a served item gets that item's document.

#include "FuzzSupport.h"

#include "exchange/DataServer.h"
#include "exchange/HttpMessages.h"
#include "exchange/ServedDocuments.h"
#include "exchange/ServerLoops.h"

#include <string_view>

namespace {

TConfigItem Item(const char *uid)
{
    TConfigItem item;
    item.uid = QString::fromLatin1(uid);
    item.RawData.Titles = QStringList{QStringLiteral("load"), QStringLiteral("name")};
    item.RawData.RawValues = {{Variant(12.5), Variant(QStringLiteral("a & <b>"))}};
    item.RawData.Text = {QStringLiteral("Load")};
    item.RawData.Results = {QStringLiteral("12.5 %")};
    return item;
}

// The status of a response and its body; fails the run when it is no whole response.
int CheckResponse(const QByteArray &response, bool headOnly, QByteArray &body)
{
    FuzzCheck(response.startsWith("HTTP/1.1 ") && response.size() > 12, "no status line");
    const qsizetype end = response.indexOf("\r\n\r\n");
    FuzzCheck(end > 0, "no end of the response head");
    const QByteArray head = response.left(end);
    body = response.mid(end + 4);
    const qsizetype at = head.indexOf("\r\nContent-Length: ");
    FuzzCheck(at > 0, "no Content-Length");
    qsizetype eol = head.indexOf("\r\n", at + 2);
    if (eol < 0)
        eol = head.size();
    bool ok = false;
    const qsizetype length = head.mid(at + 18, eol - at - 18).toLongLong(&ok);
    FuzzCheck(ok && (headOnly ? body.isEmpty() : length == body.size()), "Content-Length does not match the body");
    return response.mid(9, 3).toInt();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SetServedDocumentsEnabled(true);
    PublishServedDocuments({Item("cpu"), Item("memory")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    THttpRequestHead head;
    const THeadResult result = ParseRequestHead(input, head);

    QByteArray body;
    switch (result.State) {
    case THeadState::Complete: {
        FuzzCheck(result.HeadLength > 0 && result.HeadLength <= size, "a head length outside the input");
        // Cut at each line end of the head, the request was still arriving: never refused.
        for (std::size_t lf = input.find('\n'); lf != std::string_view::npos && lf + 1 < result.HeadLength;
             lf = input.find('\n', lf + 1)) {
            THttpRequestHead partial;
            FuzzCheck(ParseRequestHead(input.substr(0, lf + 1), partial).State == THeadState::Incomplete,
                      "a head refused before it was complete");
        }
        const QByteArray response = CommandGet(head, TRequestPeer{"127.0.0.1", 80});
        FuzzCheck(CheckResponse(response, head.Method == "HEAD", body) == 200, "a complete request not answered with 200");
        const QByteArray query = QByteArray::fromStdString(head.Query).toLower();
        if (QByteArray::fromStdString(head.Path).toLower() == "/data" && head.Method == "GET"
            && (query == "id=cpu" || query == "id=memory"))
            FuzzCheck(body.contains("<data name=\"load\" type=\"5\">12.5</data>"), "a served item's document missing");
        break;
    }
    case THeadState::Invalid:
        FuzzCheck(CheckResponse(ErrorResponse(result.Status), false, body) == result.Status, "a refusal without its status");
        break;
    case THeadState::Incomplete:
        break;
    }
    return 0;
}
