#pragma once

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A private message bus that plays the system bus, with a python3-dbusmock template serving on
// it. DBUS_SYSTEM_BUS_ADDRESS points at the bus while the object lives.
class TMockSystemBus
{
public:
    TMockSystemBus();
    ~TMockSystemBus();
    TMockSystemBus(const TMockSystemBus &) = delete;
    TMockSystemBus &operator=(const TMockSystemBus &) = delete;

    static bool Available();

    // Starts the bus alone.
    bool StartBus();
    // Starts the bus and the template (a dbusmock template name or file) with `parameters`
    // (JSON, may be empty), and waits until `service` is on the bus.
    bool Start(const QString &templateName, const QString &service, const QByteArray &parameters = {});
    // Calls a method of the mock (interface org.freedesktop.DBus.Mock unless given); false
    // when it failed, with the reason.
    bool Call(const QString &service, const QString &path, const QString &method, const QVariantList &args,
              QString *error = nullptr, const QString &interface = QStringLiteral("org.freedesktop.DBus.Mock"));

    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    TChildProcess m_daemon;
    TChildProcess m_mock;
    QString m_address;
    bool m_hadAddress = false;
    QByteArray m_oldAddress;
};
