/*
 * Gives display names to the well-known folders of the accounts whose folders sit beside the home
 * folder, and does so only when the system locale's language is Russian. Each public function
 * lists those account folders and tries every one: getSpecialFolderName names one exact path,
 * isIncludingSpecialFolders tells whether a path is an account, its Pictures or Videos, or a
 * folder above them, and addSpecialFoldersAwareness rewrites the start of a path. The tables pair
 * on-disk names with untranslated texts, translated through the QObject context only when looked
 * up.
 */
#include "core/knownfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Pairs a folder's name on disk with its display text, left untranslated until translated() reads
// it.
struct FolderName
{
    const char *folder;
    const char *text;
};

// Children of the shared Public folder, used under it and for an account folder that is itself
// called Public.
const FolderName publicFolders[] = {
    {"Desktop", QT_TRANSLATE_NOOP("QObject", "Shared desktop")},
    {"Documents", QT_TRANSLATE_NOOP("QObject", "General documents")},
    {"Videos", QT_TRANSLATE_NOOP("QObject", "Shared videos")},
    {"AccountPictures", QT_TRANSLATE_NOOP("QObject", "Public Avatars")},
    {"Downloads", QT_TRANSLATE_NOOP("QObject", "General downloaded files")},
    {"Favorites", QT_TRANSLATE_NOOP("QObject", "Favorites")},
    {"Pictures", QT_TRANSLATE_NOOP("QObject", "Common Images")},
    {"Libraries", QT_TRANSLATE_NOOP("QObject", "Shared libraries")},
    {"Music", QT_TRANSLATE_NOOP("QObject", "General Music")},
};

const FolderName userFolders[] = {
    {"Desktop", QT_TRANSLATE_NOOP("QObject", "Desktop")},
    {"Documents", QT_TRANSLATE_NOOP("QObject", "Documentation")},
    {"Videos", QT_TRANSLATE_NOOP("QObject", "Video")},
    {"Downloads", QT_TRANSLATE_NOOP("QObject", "Downloads")},
    {"Favorites", QT_TRANSLATE_NOOP("QObject", "Favorites")},
    {"Pictures", QT_TRANSLATE_NOOP("QObject", "Images")},
    {"Contacts", QT_TRANSLATE_NOOP("QObject", "Contacts")},
    {"Music", QT_TRANSLATE_NOOP("QObject", "Music")},
    {"3D Objects", QT_TRANSLATE_NOOP("QObject", "Volumetric objects")},
    {"Searches", QT_TRANSLATE_NOOP("QObject", "Search")},
    {"Saved Games", QT_TRANSLATE_NOOP("QObject", "Saved Games")},
    {"Links", QT_TRANSLATE_NOOP("QObject", "Links")},
};

const FolderName picturesFolders[] = {
    {"Camera Roll", QT_TRANSLATE_NOOP("QObject", "Camera Roll")},
    {"Saved Pictures", QT_TRANSLATE_NOOP("QObject", "Saved Pictures")},
    {"Screenshots", QT_TRANSLATE_NOOP("QObject", "Screenshots")},
};

const FolderName videosFolders[] = {
    {"Captures", QT_TRANSLATE_NOOP("QObject", "Captures")},
};

const char *const publicText = QT_TRANSLATE_NOOP("QObject", "Are common");
const char *const usersText = QT_TRANSLATE_NOOP("QObject", "Users");

// Uses the QObject context the tables were marked in; with no translation loaded, the English text
// comes back.
QString translated(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Looks name up in table; on a hit answer becomes its display name, otherwise answer stays.
template<size_t N>
bool lookUp(const FolderName (&table)[N], const QString &name, QString &answer)
{
    for (const FolderName &entry : table) {
        if (name == QLatin1String(entry.folder)) {
            answer = translated(entry.text);
            return true;
        }
    }
    return false;
}

bool isRussianSystem()
{
    return QLocale::system().language() == QLocale::Russian;
}

QString parentPath(const QString &path)
{
    return QFileInfo(path).path();
}

// The folder holding the home folder stands for the folder of all accounts: a home of /home/user
// gives /home.
QString usersFolder()
{
    return parentPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
}

// Each non-hidden subfolder there, as an absolute path in unsorted order; an unreadable folder
// gives an empty list, so no name is found anywhere.
QStringList listUserFolders()
{
    QStringList folders;
    const QFileInfoList entries =
        QDir(usersFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries)
        folders << entry.absoluteFilePath();
    return folders;
}

// QDir equality compares canonical paths when both folders exist, so a path through a link or with
// .. still matches.
bool isSameFolder(const QString &a, const QString &b)
{
    return QDir(a) == QDir(b);
}

// Only the leading part is swapped: path /home/user/Desktop/a with prefix /home/user/Desktop and
// name X becomes X/a.
bool replaceLeading(QString &path, const QString &prefix, const QString &name)
{
    if (!path.startsWith(prefix))
        return false;
    path.replace(0, prefix.size(), name);
    return true;
}

template<size_t N>
bool replaceLeadingFromTable(QString &path, const QString &base, const FolderName (&table)[N])
{
    for (const FolderName &entry : table) {
        if (replaceLeading(path, base + QLatin1String(entry.folder), translated(entry.folder)))
            return true;
    }
    return false;
}

} // namespace

// Plain string comparison: with /home/user this is true for /home/user, /home, /,
// /home/user/Pictures and /home/user/Videos, but not for /home/user/ with its trailing slash.
bool isIncludingSpecialFolders(const QString &userFolder, const QString &path)
{
    const QString users = parentPath(userFolder);
    return path == userFolder || path == users || path == parentPath(users)
           || path == userFolder + QLatin1String("/Pictures") || path == userFolder + QLatin1String("/Videos");
}

bool isIncludingSpecialFolders(const QString &path)
{
    if (!isRussianSystem())
        return false;
    for (const QString &userFolder : listUserFolders()) {
        if (isIncludingSpecialFolders(userFolder, path))
            return true;
    }
    return false;
}

QString getSpecialFolderName(const QString &userFolder, const QString &path)
{
    if (!isRussianSystem())
        return QString();
    const QString users = parentPath(userFolder);
    const QString publicFolder = users + QLatin1String("/Public");
    if (path == publicFolder)
        return translated(publicText);
    if (path == users)
        return translated(usersText);

    // /home/user/Pictures/Screenshots splits into the name Screenshots and the parent
    // /home/user/Pictures, which selects the pictures table below.
    const QString name = QFileInfo(path).fileName();
    const QString parent = parentPath(path);
    QString answer;
    // The shared folder is listed among the user folders too; its children keep their shared names.
    if (parent == publicFolder && lookUp(publicFolders, name, answer))
        return answer;
    // Any other parent matches no table, and answer stays empty.
    if (isSameFolder(parent, userFolder))
        lookUp(userFolders, name, answer);
    else if (isSameFolder(parent, userFolder + QLatin1String("/Pictures")))
        lookUp(picturesFolders, name, answer);
    else if (isSameFolder(parent, userFolder + QLatin1String("/Videos")))
        lookUp(videosFolders, name, answer);
    return answer;
}

// The first account in listing order that gives a non-empty name wins.
QString getSpecialFolderName(const QString &path)
{
    for (const QString &userFolder : listUserFolders()) {
        const QString name = getSpecialFolderName(userFolder, path);
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

void addSpecialFolderAwareness(const QString &userFolder, QString &path)
{
    if (!isRussianSystem())
        return;
    // Pictures and Videos come first: userFolders holds Pictures and Videos too, and once that row
    // had rewritten the start of the path, these longer prefixes would no longer match.
    if (replaceLeadingFromTable(path, userFolder + QLatin1String("/Pictures/"), picturesFolders)
        || replaceLeadingFromTable(path, userFolder + QLatin1String("/Videos/"), videosFolders))
        return;
    const QString base = userFolder + QLatin1Char('/');
    if (QFileInfo(userFolder).fileName() == QLatin1String("Public")) {
        // The shared account has no Contacts, Searches, ...; its Favorites is left alone too.
        for (const FolderName &entry : publicFolders) {
            if (qstrcmp(entry.folder, "Favorites") != 0
                && replaceLeading(path, base + QLatin1String(entry.folder), translated(entry.folder)))
                return;
        }
        return;
    }
    replaceLeadingFromTable(path, base, userFolders);
}

QString addSpecialFoldersAwareness(const QString &path)
{
    QString result = path;
    if (!isRussianSystem())
        return result;
    // All accounts work on the same result in turn, so text rewritten for one account is then
    // matched against the next account's prefixes.
    for (const QString &userFolder : listUserFolders())
        addSpecialFolderAwareness(userFolder, result);
    return result;
}
