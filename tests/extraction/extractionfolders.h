#pragma once
// What the extraction tests share: the folder of fixture archives that make_fixtures.py writes,
// and a fresh folder of its own for each extraction.

#include <QString>
#include <QTemporaryDir>

class ExtractionFolders
{
protected:
    QTemporaryDir m_fixtures;
    QTemporaryDir m_work;
    QString m_fx;
    int m_runs = 0;

    QString fixture(const QString &name) const { return m_fx + '/' + name; }
    // A folder of its own for each extraction; it does not exist yet.
    QString freshFolder(const QString &name = QStringLiteral("out"))
    {
        return m_work.path() + QStringLiteral("/%1-%2").arg(++m_runs).arg(name);
    }
};
