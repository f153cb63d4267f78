#include "core/ChartHistory.h"

TTrend *TChartHistory::Find(const QString &key)
{
    return m_byKey.value(key, nullptr);
}

const TTrend *TChartHistory::Find(const QString &key) const
{
    return m_byKey.value(key, nullptr);
}

TTrend &TChartHistory::Append(const QString &key)
{
    m_trends.push_back(std::make_unique<TTrend>());
    TTrend &t = *m_trends.back();
    t.Hint = key;
    // The first history of a key is the one found.
    if (!m_byKey.contains(key))
        m_byKey.insert(key, &t);
    return t;
}

void TChartHistory::RemoveAt(qsizetype i)
{
    if (i < 0 || i >= size())
        return;
    TTrend *t = m_trends[size_t(i)].get();
    if (m_byKey.value(t->Hint) == t) {
        m_byKey.remove(t->Hint);
        // Another history of the same key, if any, is found from now on.
        for (const auto &other : m_trends) {
            if (other.get() != t && other->Hint == t->Hint) {
                m_byKey.insert(t->Hint, other.get());
                break;
            }
        }
    }
    m_trends.erase(m_trends.begin() + i);
}
