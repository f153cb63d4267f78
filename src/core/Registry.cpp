/*
 * Holds one process-wide store behind a mutex. A reader copies the shared pointer under the lock
 * and reads outside it, so a store replaced meanwhile stays alive until that read ends.
 */
#include "core/Registry.h"

#include "core/Logging.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<const IRegistryStore> g_store;
} // namespace

void SetRegistryStore(std::shared_ptr<const IRegistryStore> store)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_store = std::move(store);
}

QString GetRegistryValue(const QString &root, const QString &key, const QString &name)
{
    WriteLog(QStringLiteral("GetRegistryValue"), QString(), logDebug);
    std::shared_ptr<const IRegistryStore> store;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        store = g_store;
    }
    if (!store)
        return QString();
    try {
        return store->ReadString(root, key, name).trimmed();
    } catch (const std::exception &e) {
        // A store that throws is logged with hive and key, and the read gives empty text.
        WriteLog(QStringLiteral("GetRegistryValue"), root + QLatin1Char('\\') + key, e, logError);
        return QString();
    }
}
