#pragma once

#include "providers/WqlEngine.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TProcessTable;

// The classes the WQL engine answers from, over the Linux fact readers. Every class reads the
// tree under one root ("/" on the live system, a fixture tree in the tests); processes come
// from a shared process table.
class TLinuxClasses : public WqlClassSet
{
public:
    using TClock = std::function<QDateTime()>; // the local time now

    TLinuxClasses(const QString &root, TProcessTable &processes, TClock now = {});
    ~TLinuxClasses() override;

    const WqlClass *findClass(const QString &name) const override;
    QList<WqlAssociation> associations() const override;
    // The names of the classes, in the order they were added.
    QStringList classNames() const;

private:
    QList<std::shared_ptr<const WqlClass>> m_classes;
};

// The classes of the running system, over the shared process table.
const TLinuxClasses &LinuxClasses();
