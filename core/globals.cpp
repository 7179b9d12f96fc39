/*
 * Holds the start-up program path in a file-level string that stays empty until
 * SetApplicationExeName sets it.
 */
#include "core/globals.h"

#include <QCoreApplication>

static QString m_applicationExeName;

void SetApplicationExeName(const QString &path)
{
    m_applicationExeName = path;
}

QString ApplicationExeName()
{
    return m_applicationExeName;
}

QString ThisDllDirPath()
{
    return QCoreApplication::applicationFilePath();
}

void exiting()
{
}
