/*
 * Runs a private dbus-daemon and a python3 dbusmock process as two TChildProcess children, with
 * the bus socket in a temporary folder. The constructor saves DBUS_SYSTEM_BUS_ADDRESS, StartBus
 * points it at the new bus, and the destructor kills both children and restores or unsets the
 * variable. Call uses m_address, so Start or StartBus has to run first. Each D-Bus exchange opens
 * its own named connection and removes it before returning.
 */
#include "support/MockSystemBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

TMockSystemBus::TMockSystemBus()
{
    m_hadAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    m_oldAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

TMockSystemBus::~TMockSystemBus()
{
    // Both children are killed here; the TChildProcess members reap them when they are destroyed.
    m_mock.Kill();
    m_daemon.Kill();
    if (m_hadAddress)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_oldAddress);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

bool TMockSystemBus::Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool TMockSystemBus::StartBus()
{
    const QString socket = m_dir.path() + QStringLiteral("/bus");
    // --nofork keeps the daemon itself as the child, and --print-address=1 writes the bus address
    // to descriptor 1, the captured pipe.
    if (!m_daemon.Start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                        QStringLiteral("--address=unix:path=") + socket,
                                                        QStringLiteral("--print-address=1")}))
        return false;
    // Reads until the first newline or for 10 s. trimmed drops the newline, and an empty result
    // means no address was printed.
    m_address = QString::fromUtf8(m_daemon.ReadOutput(10000, [](const QByteArray &out) { return out.contains('\n'); })).trimmed();
    if (m_address.isEmpty())
        return false;
    // Set before the mock starts, so the --system mock inherits it through the environment and
    // joins this bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

bool TMockSystemBus::Start(const QString &templateName, const QString &service, const QByteArray &parameters)
{
    if (!StartBus())
        return false;
    QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                     QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        args << QStringLiteral("-p") << QString::fromUtf8(parameters);
    if (!m_mock.Start(QStringLiteral("/usr/bin/python3"), args, TChildProcess::TOutput::Capture))
        return false;
    // The object's address makes the connection name unique per fixture.
    const QString name = QStringLiteral("mock-bus-%1").arg(quintptr(this));
    bool up = false;
    {
        // The inner scope destroys the QDBusConnection before disconnectFromBus drops the named
        // connection.
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        QElapsedTimer t;
        t.start();
        // Checks every 50 ms for up to 20 s and stops early when the connection failed. up keeps
        // the result of the last check.
        while (bus.isConnected() && !(up = bus.interface()->isServiceRegistered(service)) && t.elapsed() < 20000)
            QThread::msleep(50);
    }
    QDBusConnection::disconnectFromBus(name);
    return up;
}

bool TMockSystemBus::Call(const QString &service, const QString &path, const QString &method, const QVariantList &args,
                          QString *error, const QString &interface)
{
    const QString name = QStringLiteral("mock-call-%1").arg(quintptr(this));
    bool ok = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, name);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(args);
        // Waits at most 10 s. An error reply or a timeout leaves ok false, with the reply's
        // message as the reason.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        ok = reply.type() == QDBusMessage::ReplyMessage;
        if (!ok && error)
            *error = reply.errorMessage();
    }
    QDBusConnection::disconnectFromBus(name);
    return ok;
}
