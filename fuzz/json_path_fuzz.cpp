// The JSON path reader of HTTPGET. The first line of the input is the path ("a.b[2].c"), the
// rest the document. Where the reader finds a string, it must be the string Qt's own JSON
// reader finds on that path.

#include "FuzzSupport.h"

#include "providers/JsonPath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The value on the path by Qt's reader; undefined when a step is missing. Only plain member
// names and indexes, the forms the reader's path syntax can express.
QJsonValue QtValue(const QJsonDocument &doc, const QString &path)
{
    QJsonValue v = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    qsizetype i = 0;
    while (i < path.size()) {
        if (path.at(i) == QLatin1Char('[')) {
            const qsizetype close = path.indexOf(QLatin1Char(']'), i);
            bool ok = false;
            const qsizetype idx = path.mid(i + 1, close - i - 1).trimmed().toLongLong(&ok);
            if (!v.isArray() || !ok || idx < 0 || idx >= v.toArray().size())
                return QJsonValue(QJsonValue::Undefined);
            v = v.toArray().at(idx);
            i = close + 1;
        } else {
            qsizetype end = i;
            while (end < path.size() && path.at(end) != QLatin1Char('.') && path.at(end) != QLatin1Char('['))
                ++end;
            if (!v.isObject() || !v.toObject().contains(path.mid(i, end - i)))
                return QJsonValue(QJsonValue::Undefined);
            v = v.toObject().value(path.mid(i, end - i));
            i = end;
        }
        if (i < path.size() && path.at(i) == QLatin1Char('.'))
            ++i;
    }
    return v;
}

// True when an object on the way holds a member name twice: then the reader (first
// occurrence) and Qt (last) may rightly disagree.
bool HasDuplicateNames(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    // Qt keeps one member per name, so a document written back is shorter in members.
    const QByteArray again = doc.toJson(QJsonDocument::Compact);
    qsizetype colonsIn = 0, colonsOut = 0;
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++colonsIn;
        }
    }
    inString = false;
    for (qsizetype i = 0; i < again.size(); ++i) {
        const char c = again.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ':') {
            ++colonsOut;
        }
    }
    return colonsIn != colonsOut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray path, json;
    SplitFirstLine(FuzzBytes(data, size), path, json);
    const QString p = QString::fromUtf8(path);
    const std::optional<QString> text = JsonPathText(json, p);
    if (!text)
        return 0;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    FuzzCheck(err.error == QJsonParseError::NoError, "a value read from a document Qt rejects");
    const QJsonValue v = QtValue(doc, p);
    if (v.isString() && !HasDuplicateNames(json))
        FuzzCheck(*text == v.toString(), "the string on a path differs from Qt's");
    return 0;
}
