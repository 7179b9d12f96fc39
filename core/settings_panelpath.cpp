/*
 * Loads and stores the folder each panel starts in, under the key "Path/<panel>". getPanelPath
 * falls back to the home folder when remembering is off or nothing is stored. With
 * DoNotOpenSavedArchives set, it gives the folder holding an archive file that the saved path runs
 * through.
 */
#include "core/platform.h"
#include "core/settings.h"
#include "core/utils.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString panelPathKey(int panel)
{
    // Panel 1 gives "Path/1".
    return QStringLiteral("Path/") + QString::number(panel);
}

} // namespace

QString CSettings::getPanelPath(int panel)
{
    if (!getBoolValue(QStringLiteral("ShouldRememberLastDirectory"), false))
        return QDir::homePath();
    const QString stored = getStringValue(panelPathKey(panel));
    if (getBoolValue(QStringLiteral("DoNotOpenSavedArchives"), false)) {
        QString remainingTail;
        const QString possibleArchivePath = getFileFromPath(stored, remainingTail);
        printTime(QStringLiteral("remainingTail: ") + remainingTail + QStringLiteral("  possibleArchivePath: ")
                  + possibleArchivePath);
        const QFileInfo candidate(possibleArchivePath);
        // The split is used only when it names an existing regular file; otherwise the saved path
        // is returned as it is.
        if (!possibleArchivePath.isEmpty() && candidate.isFile()) {
            printTime(QStringLiteral("FileExists"));
            return candidate.absolutePath();
        }
    }
    return stored.isEmpty() ? QDir::homePath() : stored;
}

void CSettings::setPanelPath(int panel, const QString &path)
{
    QString stored = path;
    // Only one backslash is removed: "a\b\" is stored as "a\b", and a trailing "/" is kept.
    if (stored.endsWith(QLatin1Char('\\')))
        stored.chop(1);
    setStringValue(panelPathKey(panel), stored);
}
