#pragma once

#include <QMutex>
#include <QString>

// A text that one thread writes while another copies it: every access takes the lock.
class LockedText
{
public:
    LockedText &operator=(const QString &text)
    {
        QMutexLocker locker(&m_lock);
        m_text = text;
        return *this;
    }
    operator QString() const { return get(); }
    QString get() const
    {
        QMutexLocker locker(&m_lock);
        return m_text;
    }

private:
    mutable QMutex m_lock;
    QString m_text;
};
