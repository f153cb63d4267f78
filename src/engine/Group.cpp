/*
 * Expands a GROUP item's "items" list into the uids of its non-group members. It then appends, on
 * the main thread, the raw rows, value names, results and text lines of each member to the group's
 * own data. ExpandGroupMembers recurses through nested groups and shares one set of the groups
 * being expanded, which cuts cycles. GetGroup computes the member list only while GroupItems is
 * empty and reads each member from ConfigItems on every call.
 */
#include "engine/Group.h"

#include "core/Logging.h"
#include "core/MainThread.h"
#include "core/OptionStore.h"
#include "core/SharedState.h"

QString ExpandGroupMembers(const QString &items, QSet<QString> *expanding)
{
    QSet<QString> local;
    // A top-level call without a set uses an empty local one; nested calls share the caller's set,
    // so it spans every recursion level.
    QSet<QString> &seen = expanding ? *expanding : local;
    QString result;
    const QStringList members = items.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &m : members) {
        const PConfigItem found = FindItemByUid(m);
        // Uids that match no item are dropped without a log entry.
        if (!found)
            continue;
        if (found->ID.compare(QLatin1String("GROUP"), Qt::CaseInsensitive) == 0) {
            if (seen.contains(m)) {
                WriteLog(QStringLiteral("GetGroup"), QStringLiteral("group %1 contains itself; member ignored").arg(m), logError);
                continue;
            }
            // The group is inserted before recursing and removed after it, so the set holds only
            // the current chain. A group listed twice side by side ("g1 g1") expands both times,
            // while a group nested inside itself is cut.
            seen.insert(m);
            const QString inner =
                ExpandGroupMembers(GetOption(*found, QStringLiteral("items"), Variant(QString())).toString(), &seen);
            seen.remove(m);
            // An empty nested group adds nothing, not even a space.
            if (!inner.isEmpty())
                result += inner + QLatin1Char(' ');
            continue;
        }
        result += m + QLatin1Char(' ');
    }
    // Drops the trailing space left by the last member.
    return result.trimmed();
}

void GetGroup(PConfigItem item)
{
    WriteLog(QStringLiteral("GetGroup"), QString(), logDebug);
    // Other items live on the main thread: read them there, consistently, in one hand-off.
    RunOnMainThread([item] {
        // The list is built only while GroupItems is empty, so a group whose expansion comes out
        // empty expands again on each call.
        if (item->GroupItems.isEmpty() && OptionExists(*item, QStringLiteral("items"))) {
            // Seeding the set with the group's own uid reports a member naming this group instead
            // of expanding it.
            QSet<QString> expanding{item->uid.toLower()};
            const QString list = ExpandGroupMembers(
                GetOption(*item, QStringLiteral("items"), Variant(QString())).toString().trimmed().toLower(), &expanding);
            item->GroupItems = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        }
        TItemData &d = item->RawData;
        for (const QString &member : item->GroupItems) {
            const TConfigItem *found = nullptr;
            for (const TConfigItem &c : ConfigItems()) {
                // Member texts are lower-cased, so the uid is lower-cased here too before
                // comparing.
                if (c.uid.toLower() == member) {
                    found = &c;
                    break;
                }
            }
            // Inactive members and members whose CollectedTime is not positive contribute nothing.
            if (!found || !found->Active || !(found->RawData.CollectedTime > 0))
                continue;
            // Appends to what RawData already holds; nothing here clears it first.
            d.RawValues += found->RawData.RawValues;
            d.Titles += found->RawData.Titles;
            d.Results += found->RawData.Results;
            d.Text += found->RawData.Text;
        }
    });
}
