#include "core/Logging.h"
#include "providers/LinuxClassParts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>

#include <atomic>
#include <mutex>
#include <optional>

// Win32_Service: the service units of systemd, asked over the system bus. Without a system bus,
// or without systemd on it, the class has no objects.

namespace {

const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kServiceSuffix = QStringLiteral(".service");

enum Prop { pCaption, pDescription, pDisplayName, pName, pProcessId, pStarted, pStartMode, pState, pStatus };

const QList<WqlProperty> &Properties()
{
    using namespace CimType;
    static const QList<WqlProperty> props = {
        {QStringLiteral("Caption"), String},
        {QStringLiteral("Description"), String},
        {QStringLiteral("DisplayName"), String},
        {QStringLiteral("Name"), String},
        {QStringLiteral("ProcessId"), UInt32},
        {QStringLiteral("Started"), Boolean},
        {QStringLiteral("StartMode"), String},
        {QStringLiteral("State"), String},
        {QStringLiteral("Status"), String},
    };
    return props;
}

void Debug(const QString &text)
{
    WriteLog(QStringLiteral("Win32_Service"), text, logDebug);
}

// One service unit as the manager lists it. A unit that has a unit file but is not loaded
// comes from the file list alone: no description, no object, inactive.
struct Unit
{
    QString Name; // without ".service"
    QString Description;
    QString LoadState;
    QString ActiveState = QStringLiteral("inactive");
    QString FileState; // "enabled", "disabled", "static", "masked"...; empty when not known
    QString ObjectPath;
};

bool Running(const Unit &u)
{
    return u.ActiveState == QLatin1String("active") || u.ActiveState == QLatin1String("reloading")
        || u.ActiveState == QLatin1String("deactivating");
}

QString StateOf(const Unit &u)
{
    const QString &a = u.ActiveState;
    if (a == QLatin1String("active") || a == QLatin1String("reloading"))
        return QStringLiteral("Running");
    if (a == QLatin1String("inactive") || a == QLatin1String("failed"))
        return QStringLiteral("Stopped");
    if (a == QLatin1String("activating"))
        return QStringLiteral("Start Pending");
    if (a == QLatin1String("deactivating"))
        return QStringLiteral("Stop Pending");
    return QStringLiteral("Unknown");
}

QString StatusOf(const Unit &u)
{
    if (u.ActiveState == QLatin1String("failed") || u.LoadState == QLatin1String("error")
        || u.LoadState == QLatin1String("not-found") || u.LoadState == QLatin1String("bad-setting"))
        return QStringLiteral("Error");
    if (u.ActiveState == QLatin1String("activating"))
        return QStringLiteral("Starting");
    if (u.ActiveState == QLatin1String("deactivating"))
        return QStringLiteral("Stopping");
    return QStringLiteral("OK");
}

// The class's start modes: started at boot ("Auto"), only when asked for ("Manual"), or not
// at all ("Disabled", a masked unit). Nothing for a state this list does not know.
QString StartModeOf(const QString &fileState)
{
    if (fileState == QLatin1String("enabled") || fileState == QLatin1String("enabled-runtime"))
        return QStringLiteral("Auto");
    if (fileState == QLatin1String("masked") || fileState == QLatin1String("masked-runtime"))
        return QStringLiteral("Disabled");
    for (const char *manual : {"disabled", "static", "indirect", "generated", "transient", "linked", "linked-runtime", "alias"}) {
        if (fileState == QLatin1String(manual))
            return QStringLiteral("Manual");
    }
    return QString();
}

Variant Text(const QString &s)
{
    return s.isEmpty() ? Variant::null() : Variant(s);
}

class Service : public WqlObject
{
public:
    Service(const Unit &unit, const QDBusConnection &bus, int timeoutMs) : m_unit(unit), m_bus(bus), m_timeoutMs(timeoutMs) {}

    Variant value(int property) const override
    {
        switch (property) {
        case pName:
            return Variant(m_unit.Name);
        case pCaption:
        case pDescription:
        case pDisplayName:
            return Text(m_unit.Description);
        case pState:
            return Variant(StateOf(m_unit));
        case pStarted:
            return Variant(Running(m_unit));
        case pStatus:
            return Variant(StatusOf(m_unit));
        case pStartMode:
            return Text(StartModeOf(m_unit.FileState));
        case pProcessId:
            return ProcessId();
        default:
            return Variant::null();
        }
    }

private:
    // The unit's main process: one property read on the bus, for a running unit only (the
    // others have none: 0).
    Variant ProcessId() const
    {
        if (!Running(m_unit) || m_unit.ObjectPath.isEmpty())
            return Variant(quint32(0));
        if (m_pid)
            return *m_pid;
        QDBusMessage get = QDBusMessage::createMethodCall(kSystemd, m_unit.ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.systemd1.Service") << QStringLiteral("MainPID");
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, m_timeoutMs);
        m_pid = Variant::null();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            Debug(QStringLiteral("MainPID of %1: %2").arg(m_unit.Name, reply.errorMessage()));
            return *m_pid;
        }
        const QVariant v = reply.arguments().at(0).value<QDBusVariant>().variant();
        if (v.metaType() == QMetaType::fromType<uint>())
            m_pid = Variant(quint32(v.toUInt()));
        return *m_pid;
    }

    const Unit &m_unit;
    const QDBusConnection &m_bus;
    const int m_timeoutMs;
    mutable std::optional<Variant> m_pid;
};

class ServiceClass : public WqlClass
{
public:
    explicit ServiceClass(int timeoutMs)
        : m_timeoutMs(timeoutMs), m_connectionName(QStringLiteral("orvane-services-%1").arg(++s_instances))
    {
    }

    ~ServiceClass() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connected)
            QDBusConnection::disconnectFromBus(m_connectionName);
    }

    QString name() const override { return QStringLiteral("Win32_Service"); }
    QList<WqlProperty> properties() const override { return Properties(); }

    void enumerate(const QList<int> &, const WqlVisit &visit) const override
    {
        const std::optional<QDBusConnection> bus = Bus();
        if (!bus)
            return;
        QMap<QString, Unit> units; // by name, which orders the objects
        if (!ListUnits(*bus, units))
            return;
        ListUnitFiles(*bus, units);
        for (const Unit &unit : std::as_const(units)) {
            const Service service(unit, *bus, m_timeoutMs);
            if (!visit(service))
                break;
        }
    }

private:
    // The class's own connection to the system bus, made on first use and made again after
    // it was lost; nothing (and a log line) when there is no bus.
    std::optional<QDBusConnection> Bus() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connected) {
            QDBusConnection bus(m_connectionName);
            if (bus.isConnected())
                return bus;
            QDBusConnection::disconnectFromBus(m_connectionName);
            m_connected = false;
        }
        // The address is looked up at every connection: the bus library reads its variable
        // once per process.
        const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
        const QDBusConnection bus = address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                                                      : QDBusConnection::connectToBus(address, m_connectionName);
        if (!bus.isConnected()) {
            Debug(QStringLiteral("No system bus: %1").arg(bus.lastError().message()));
            QDBusConnection::disconnectFromBus(m_connectionName);
            return std::nullopt;
        }
        m_connected = true;
        return bus;
    }

    // A call of the manager; nothing (and a log line) when it fails or answers with other
    // types than `signature`.
    std::optional<QDBusArgument> CallManager(const QDBusConnection &bus, const QString &method, const QString &signature) const
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(kSystemd, kManagerPath, kManager, method);
        const QDBusMessage reply = bus.call(call, QDBus::Block, m_timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            Debug(QStringLiteral("%1: %2 %3").arg(method, reply.errorName(), reply.errorMessage()));
            return std::nullopt;
        }
        if (reply.signature() != signature || reply.arguments().size() != 1) {
            Debug(QStringLiteral("%1 answered %2, not %3").arg(method, reply.signature(), signature));
            return std::nullopt;
        }
        return reply.arguments().at(0).value<QDBusArgument>();
    }

    bool ListUnits(const QDBusConnection &bus, QMap<QString, Unit> &units) const
    {
        const std::optional<QDBusArgument> list = CallManager(bus, QStringLiteral("ListUnits"), QStringLiteral("a(ssssssouso)"));
        if (!list)
            return false;
        list->beginArray();
        while (!list->atEnd()) {
            QString id, description, load, active, sub, following, jobType;
            QDBusObjectPath path, jobPath;
            uint jobId = 0;
            list->beginStructure();
            *list >> id >> description >> load >> active >> sub >> following >> path >> jobId >> jobType >> jobPath;
            list->endStructure();
            if (!id.endsWith(kServiceSuffix) || id.size() == kServiceSuffix.size())
                continue;
            Unit u;
            u.Name = id.chopped(kServiceSuffix.size());
            u.Description = description;
            u.LoadState = load;
            u.ActiveState = active;
            u.ObjectPath = path.path();
            units.insert(u.Name, u);
        }
        list->endArray();
        return true;
    }

    // Adds the unit-file state to the listed units, and the units that have a file but are
    // not loaded. Templates ("name@.service") are no services of their own.
    void ListUnitFiles(const QDBusConnection &bus, QMap<QString, Unit> &units) const
    {
        const std::optional<QDBusArgument> list = CallManager(bus, QStringLiteral("ListUnitFiles"), QStringLiteral("a(ss)"));
        if (!list)
            return;
        list->beginArray();
        while (!list->atEnd()) {
            QString path, state;
            list->beginStructure();
            *list >> path >> state;
            list->endStructure();
            const QString file = path.section(QLatin1Char('/'), -1);
            if (!file.endsWith(kServiceSuffix) || file.size() == kServiceSuffix.size() || file.endsWith(QLatin1String("@.service")))
                continue;
            const QString name = file.chopped(kServiceSuffix.size());
            auto it = units.find(name);
            if (it == units.end()) {
                Unit u;
                u.Name = name;
                it = units.insert(name, u);
            }
            if (it->FileState.isEmpty())
                it->FileState = state;
        }
        list->endArray();
    }

    // Each instance has a connection of its own, under a name no other instance had: Qt keeps
    // a closed connection's name while copies of it live.
    static inline std::atomic<int> s_instances{0};
    const int m_timeoutMs;
    const QString m_connectionName;
    mutable std::mutex m_mutex;
    mutable bool m_connected = false;
};

} // namespace

std::shared_ptr<const WqlClass> MakeServiceClass(int timeoutMs)
{
    return std::make_shared<ServiceClass>(timeoutMs);
}
