#pragma once

#include <QByteArray>
#include <QString>

// What the data server answers to one GET: the content; the HTTP framing around it is
// FormatResponse's (HttpMessages).
struct TDataReply
{
    QByteArray ContentType;
    QByteArray Body;
    bool DataRequest = false; // a well-formed /data?id= request or the metrics page (logged)
    QString Id;               // the requested id, decoded
};

// /metrics answers the metrics page while it is served (ServedMetrics), otherwise the home page.
// `path` is the decoded path, `query` the raw text after "?", `host` the Host header.
TDataReply AnswerDataRequest(const QString &path, const QString &query, const QString &host);

// The page answered to anything but a data request; `host` is escaped for HTML.
QByteArray ServerHomePage(const QString &host);

// Text escaped for HTML element content and attribute values.
QString HtmlEscape(const QString &text);
