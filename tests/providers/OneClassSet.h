#pragma once

#include "providers/WqlEngine.h"

#include <memory>

// A class set of one class (or none), so that a test can hand a class its own clock.
class TOneClassSet : public WqlClassSet
{
public:
    explicit TOneClassSet(std::shared_ptr<const WqlClass> c = {}) : m_class(std::move(c)) {}
    const WqlClass *findClass(const QString &name) const override
    {
        return m_class && name.compare(m_class->name(), Qt::CaseInsensitive) == 0 ? m_class.get() : nullptr;
    }
    QList<WqlAssociation> associations() const override { return {}; }

private:
    std::shared_ptr<const WqlClass> m_class;
};
