#pragma once

#include "core/ItemModel.h"

#include <QString>

#include <optional>

// UNREADMAIL: the unread messages of the user's mail folders. Each Maildir folder (the
// Maildir itself and its ".Sub" folders) is an account counting the messages in new/ and
// those in cur/ without the seen flag; the mbox spool is one more account counting the
// messages without a "Status:" header holding R.
struct TMailLocations
{
    QString Maildir; // $MAILDIR, else ~/Maildir
    QString Spool;   // $MAIL, else /var/mail/$USER
};

TMailLocations UserMailLocations();

// Unread messages of one Maildir folder; nothing when it cannot be read (`error` says why).
std::optional<quint64> CountMaildirUnread(const QString &folder, QString *error = nullptr);
// Unread messages of an mbox text.
quint64 CountMboxUnread(const QByteArray &mbox);

void CollectUnreadMail(TConfigItem &item, const TMailLocations &where);
void GetUnreadMail(PConfigItem pItem);
