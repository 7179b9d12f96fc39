/*
 * Builds the program's desktop entry from a template in the resources, with the running program's
 * path in its Exec key, and writes or removes the user's copy. A marker line appended to entries
 * the program writes lets ensureDesktopEntry and removeOwnDesktopEntry tell such a copy from any
 * other entry: only a marked copy is rewritten or deleted.
 */
#include "core/DesktopEntry.h"

#include "core/FileContentsUtils.h"
#include "core/resources.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The marker counts only as a whole line of the file; isOwnEntry compares exact lines.
const QByteArray ownMark = QByteArrayLiteral("X-Ambrelix-WrittenByProgram=true");

// A program path as the Exec key wants it: in double quotes when it holds a character the key
// reserves, "%" doubled, and then the backslash escapes of every string value.
QString execArgument(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString argument = path;
    bool needsQuotes = false;
    for (const QChar c : path)
        needsQuotes = needsQuotes || reserved.contains(c);
    // Quoting runs before the string escapes, so its backslashes are doubled too: "/x$y" becomes
    // "/x\$y" in quotes and then "/x\\$y" in the file.
    if (needsQuotes) {
        argument.clear();
        for (const QChar c : path) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Newline and tab are reserved, so they force quotes and are then written as \n and \t; a
    // carriage return is only escaped.
    argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    argument.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return argument;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool isOwnEntry(const QString &path)
{
    return QFileInfo(path).isFile() && readFile(path).split('\n').contains(ownMark);
}

} // namespace

QString desktopEntryFileName()
{
    return QStringLiteral("Ambrelix.desktop");
}

QString findDesktopEntry()
{
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString path = folder + QLatin1Char('/') + desktopEntryFileName();
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString userDesktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QLatin1Char('/')
           + desktopEntryFileName();
}

QByteArray desktopEntryText(const QString &programPath, bool writtenByProgram)
{
    initAmbrelixResources();
    // When the template cannot be read the text is empty, and the entry holds at most the marker
    // line.
    QString text = QString::fromUtf8(readFile(QStringLiteral(":/desktop/Ambrelix.desktop.in")));
    text.replace(QStringLiteral("@AMBRELIX_EXEC@"), execArgument(programPath));
    QByteArray entry = text.toUtf8();
    if (writtenByProgram)
        entry += ownMark + '\n';
    return entry;
}

bool ensureDesktopEntry()
{
    const QString own = userDesktopEntryPath();
    const QByteArray wanted = desktopEntryText(QCoreApplication::applicationFilePath(), true);
    if (isOwnEntry(own))
        return readFile(own) == wanted || replaceFileContent(own, wanted);
    // An entry found in any applications folder, even an unmarked one in the user's folder, is
    // used as it stands; only when none exists is the own one written.
    return !findDesktopEntry().isEmpty() || replaceFileContent(own, wanted);
}

bool removeOwnDesktopEntry()
{
    const QString own = userDesktopEntryPath();
    // True when there is no marked entry to remove.
    return !isOwnEntry(own) || QFile::remove(own);
}
