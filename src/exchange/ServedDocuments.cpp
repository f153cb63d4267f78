/*
 * Keeps a ready XML document per item uid for the data server, built on the main thread and read
 * from any thread under one mutex. PublishServedDocuments replaces the whole table,
 * UpdateServedDocument replaces one entry after a merge, and GetRawDataXmlByUid looks one up by
 * lower-cased uid. Documents are built before the lock is taken, so readers wait only for a hash
 * swap or insert.
 */
#include "exchange/ServedDocuments.h"

#include "exchange/RawDataXml.h"

#include <QHash>

#include <atomic>
#include <mutex>

namespace {
class TServedDocuments
{
public:
    std::atomic<bool> enabled{false};
    std::mutex lock;
    QHash<QString, QString> documents; // lower-cased uid -> document
};

TServedDocuments &Served()
{
    static TServedDocuments served;
    return served;
}
} // namespace

void SetServedDocumentsEnabled(bool enabled)
{
    // Only UpdateServedDocument checks this flag; publishing and clearing work either way.
    Served().enabled = enabled;
}

void PublishServedDocuments(const TConfigArray &items)
{
    QHash<QString, QString> docs;
    for (const TConfigItem &item : items) {
        const QString key = item.uid.toLower();
        // The first item of a uid wins; later items with the same uid are not served.
        if (key.isEmpty() || docs.contains(key))
            continue;
        docs.insert(key, CreateRawDataXml(item));
    }
    TServedDocuments &s = Served();
    std::lock_guard<std::mutex> guard(s.lock);
    // The old table ends up in `docs` and is freed after the guard releases the lock, as `docs`
    // was declared before it.
    s.documents.swap(docs);
}

void UpdateServedDocument(const TConfigArray &items, const TConfigItem &item)
{
    TServedDocuments &s = Served();
    if (!s.enabled)
        return;
    const QString key = item.uid.toLower();
    if (key.isEmpty())
        return;
    for (const TConfigItem &c : items) {
        // The scan stops at the item itself by address, so only items before it in the list can
        // claim its uid.
        if (&c == &item)
            break;
        if (c.uid.compare(key, Qt::CaseInsensitive) == 0)
            return; // an earlier item owns this uid
    }
    const QString doc = CreateRawDataXml(item);
    std::lock_guard<std::mutex> guard(s.lock);
    s.documents.insert(key, doc);
}

void ClearServedDocuments()
{
    TServedDocuments &s = Served();
    QHash<QString, QString> old;
    std::lock_guard<std::mutex> guard(s.lock);
    // `old` outlives the guard, so the documents are freed outside the lock.
    s.documents.swap(old);
}

QString GetRawDataXmlByUid(const QString &uid)
{
    TServedDocuments &s = Served();
    const QString key = uid.toLower();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.documents.value(key);
}
