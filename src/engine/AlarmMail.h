#pragma once

#include "core/ItemModel.h"

#include <QStringList>

// One alarm mail, ready to send.
struct TMailMessage
{
    QString Host;
    int Port = 0;
    bool ImplicitTls = false; // TLS from the first byte (port 465); otherwise STARTTLS, required
    QString From;     // sender, also the login name
    QString Password; // never logged
    QString To;
    QString Subject;
    QString Body;
    QString CaFile;   // extra trusted certificate for a server of one's own ("smtp-ca-file")
    QString AlarmText; // for the log when sending fails
};

// Builds the alarm mail of an item from its mail settings and queues it for the mail worker;
// does nothing when the settings are incomplete.
void SendSmtp(const TConfigItem &item, const QString &txt, const QString &dis);
// Builds the message without sending it; false when the settings are incomplete.
bool BuildAlarmMail(const TConfigItem &item, const QString &txt, const QString &dis, TMailMessage &mail);
// Sends one message now (mail worker, tests). On failure returns false with the reason.
bool DeliverMail(const TMailMessage &mail, QString *error);
// Header value built from collected data: line breaks removed, so no header can be added.
QString SafeHeaderValue(const QString &text);
// Waits until the mail worker has sent everything queued so far (tests, shutdown).
void FlushMailQueue(int timeoutMs);
