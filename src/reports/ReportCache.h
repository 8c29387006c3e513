#pragma once

#include <QHash>
#include <QMutex>

namespace quorvel::reports {

// Values worked out once and shared by every report the process makes, from any thread (PDFs
// may be made on a worker while the preview lays out pages). Look-ups and inserts hold the
// lock; a missing value is worked out outside it; callers get a copy, never a reference into the
// table, which another thread may be changing. Past `limit` entries the table starts again.
template <typename Key, typename Value> class ReportCache
{
public:
    explicit ReportCache(qsizetype limit) : m_limit(limit) {}
    ReportCache(const ReportCache &) = delete;
    ReportCache &operator=(const ReportCache &) = delete;

    template <typename Make> Value value(const Key &key, Make make)
    {
        {
            QMutexLocker lock(&m_mutex);
            const auto it = m_values.constFind(key);
            if (it != m_values.constEnd())
                return *it;
        }
        Value made = make();
        QMutexLocker lock(&m_mutex);
        if (m_values.size() > m_limit)
            m_values.clear();
        m_values.insert(key, made);
        return made;
    }

private:
    QMutex m_mutex;
    QHash<Key, Value> m_values;
    qsizetype m_limit;
};

} // namespace quorvel::reports
