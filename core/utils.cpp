#include "core/utils.h"

#include "core/FileUtils.h"
#include "core/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTextStream>

#include <cerrno>
#include <climits>
#include <limits>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isRootFolder(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/'));
}

bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// A name is taken by anything at the path, a dangling symbolic link included.
bool nameIsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The longest file name the folder's file system takes, in bytes.
qint64 longestNameIn(const QString &folder)
{
    const long longest = ::pathconf(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                                    _PC_NAME_MAX);
    return longest > 0 ? qint64(longest) : qint64(NAME_MAX);
}

// The names of a numbered series: the path less its last extension, the pattern with the number
// in place of %1, and the extension again. A name that fits the file system may not fit with the
// pattern added: with shortened, the name less its extension is then cut short, so that each
// name of the series can be made.
class NumberedNames
{
public:
    NumberedNames(const QString &path, const QString &pattern, bool shortened = false) : m_pattern(pattern)
    {
        const QString stem = getFileNameWithoutExtension(path, true);
        const int slash = stem.lastIndexOf(QLatin1Char('/'));
        m_folder = stem.left(slash + 1);
        m_name = stem.mid(slash + 1);
        if (shortened)
            m_longest = longestNameIn(m_folder);
        const QString suffix = getExtensionOfFile(path);
        if (!suffix.isEmpty())
            m_tail = QLatin1Char('.') + suffix;
    }
    QString at(qint64 n) const
    {
        const QString added = m_pattern.arg(n) + m_tail;
        QString name = m_name;
        while (!name.isEmpty() && QFile::encodeName(name + added).size() > m_longest)
            name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        return m_folder + (name.isEmpty() ? m_name : name) + added;
    }

private:
    QString m_folder;
    QString m_name;
    QString m_pattern;
    QString m_tail;
    qint64 m_longest = std::numeric_limits<qint64>::max();
};

// Reads the leading bytes of a regular file; anything else is refused unopened.
bool readLeadingBytes(const QString &path, uint8_t *buffer, int capacity, int &count)
{
    const int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    count = 0;
    while (count < capacity) {
        const ssize_t got = ::read(fd, buffer + count, size_t(capacity - count));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        count += int(got);
    }
    ::close(fd);
    return true;
}

bool isConsidered(int row)
{
    return is7ZipAlgorithm() || row == 7;
}

bool signatureMatches(const ZipFormatInfo &row, const uint8_t *bytes, int count)
{
    if (row.signature[0] == ZipSignatureEnd)
        return false;
    for (int i = 0; i < ZipSignatureSize; ++i) {
        if (row.signature[i] == ZipSignatureEnd)
            break;
        if (i >= count || row.signature[i] != bytes[i])
            return false;
    }
    return true;
}

// The suffix that names the format; a numbered volume is judged by the name before its number.
QString formatSuffixOf(const QString &path)
{
    if (isMultiVolumeArchive(path))
        return getExtensionOfFile(path.left(path.length() - 4));
    return getExtensionOfFile(path);
}

// The first format row whose extension the name carries, or -1.
int formatRowOfName(const QString &path)
{
    const QString suffix = formatSuffixOf(path).toLower();
    for (int row = 0; row < ZipFormatCount; ++row) {
        if (isConsidered(row) && SupportedFormats[row].extension.toLower() == suffix)
            return row;
    }
    return -1;
}

} // namespace

QString getDirectoryPathFromFilePath(const QString &path)
{
    return QFileInfo(path).path();
}

QString makeDirectoryForFile(const QString &path)
{
    const QString folder = getDirectoryPathFromFilePath(path);
    QDir().mkpath(folder);
    return folder;
}

QString getFileNameWithoutExtension(const QString &path, bool complete)
{
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = complete ? info.completeBaseName() : info.baseName();
    // An empty path has an empty folder part; it must not turn into the root folder.
    if (folder.isEmpty() || folder == QLatin1String("."))
        return name;
    if (isRootFolder(folder))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString changeFileExtension(const QString &path, const QString &extension)
{
    return getFileNameWithoutExtension(path, true) + QLatin1Char('.') + extension;
}

QString getExtensionOfFile(const QString &path)
{
    return QFileInfo(path).suffix();
}

bool isDirectoryAncestorOfFile(const QString &folder, const QString &file)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return false;
    const QString absoluteFolder = QDir::cleanPath(folderInfo.absoluteFilePath());
    QString parent = getDirectoryPathFromFilePath(file);
    for (;;) {
        if (parent.compare(absoluteFolder, Qt::CaseInsensitive) == 0)
            return true;
        if (isRootFolder(parent))
            return false;
        const QString next = getDirectoryPathFromFilePath(parent);
        if (next == parent)
            return false;
        parent = next;
    }
}

void chopLastCharIfSlash(QString &text)
{
    if (!text.isEmpty() && isSlash(text.back()))
        text.chop(1);
}

void chopFirstCharIfSlash(QString &text)
{
    if (!text.isEmpty() && isSlash(text.front()))
        text.remove(0, 1);
}

bool isSameDrive(const QString &a, const QString &b)
{
    const QStorageInfo first(getDirectoryPathFromFilePath(a));
    const QStorageInfo second(getDirectoryPathFromFilePath(b));
    return first.rootPath() == second.rootPath();
}

QString getFileFromPath(const QString &path, QString &rest)
{
    const QString normalized = QDir::fromNativeSeparators(path);
    const QStringList parts = normalized.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    QString leading = parts.first();
    int index = 1;
    for (; index < parts.size(); ++index) {
        if (QFileInfo(leading).isFile())
            break;
        leading += QLatin1Char('/') + parts.at(index);
    }
    rest.clear();
    if (index < parts.size()) {
        rest = normalized.mid(leading.length());
        chopFirstCharIfSlash(rest);
    }
    return leading;
}

bool fileExists(const QString &path)
{
    return QFileInfo::exists(path);
}

QStringList readFileLines(const QString &path)
{
    QStringList lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    QTextStream stream(&file);
    QString line;
    while (stream.readLineInto(&line))
        lines.append(line);
    return lines;
}

// Only the Hidden flag follows the setting: folders must stay listed (and archived) either way.
void enableFileSystemHideFilters(QDir::Filters &filters, bool on)
{
    if (on)
        filters |= QDir::Hidden;
    else
        filters &= ~QDir::Filters(QDir::Hidden);
}

bool detectArchiveFormat(const QString &path, ZipFormatInfo *info)
{
    uint8_t bytes[ZipSignatureSize] = {};
    int count = 0;
    if (!readLeadingBytes(path, bytes, ZipSignatureSize, count))
        return false;

    if (count >= 1) {
        for (int row = 0; row < ZipFormatCount; ++row) {
            if (isConsidered(row) && signatureMatches(SupportedFormats[row], bytes, count)) {
                *info = SupportedFormats[row];
                return true;
            }
        }
    }

    const int row = formatRowOfName(path);
    if (row < 0)
        return false;
    *info = SupportedFormats[row];
    return true;
}

bool startsWithSignature(const QString &path, const ZipFormatInfo &format)
{
    uint8_t bytes[ZipSignatureSize] = {};
    int count = 0;
    return readLeadingBytes(path, bytes, ZipSignatureSize, count) && signatureMatches(format, bytes, count);
}

bool isArchive(const QString &path, ZipFormatInfo *info)
{
    return detectArchiveFormat(path, info);
}

bool isArchive(const QString &path)
{
    ZipFormatInfo scratch;
    return detectArchiveFormat(path, &scratch);
}

bool hasArchiveExtension(const QString &path)
{
    return formatRowOfName(path) >= 0;
}

bool areArchives(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!isArchive(path))
            return false;
    }
    return true;
}

bool is7ZipAlgorithm()
{
    return true;
}

bool isMultiVolumeArchive(const QString &path)
{
    const QString suffix = getExtensionOfFile(path);
    if (suffix.length() != 3)
        return false;
    for (const QChar c : suffix) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The single item of a one-stream archive must never get the archive's own name, or
// extracting it next to the archive would overwrite the archive while it is read.
QString fileNameForArchive(const QString &fileName)
{
    static const QStringList tarShorthands = {QStringLiteral("tgz"), QStringLiteral("tpz"),
                                              QStringLiteral("tbz"), QStringLiteral("tbz2"),
                                              QStringLiteral("txz")};
    // A numbered volume is named after the set it belongs to.
    if (isMultiVolumeArchive(fileName))
        return fileNameForArchive(fileName.left(fileName.length() - 4));
    const QString suffix = getExtensionOfFile(fileName);
    if (tarShorthands.contains(suffix, Qt::CaseInsensitive))
        return fileName.left(fileName.length() - suffix.length() - 1) + QStringLiteral(".tar");
    for (const ZipFormatInfo &row : SupportedFormats) {
        if (row.extension.compare(suffix, Qt::CaseInsensitive) != 0)
            continue;
        // A name that is all extension (".gz") would leave the item without a name.
        const QString stripped = fileName.left(fileName.length() - row.extension.length() - 1);
        if (!QFileInfo(stripped).fileName().isEmpty())
            return stripped;
        break;
    }
    return fileName + QLatin1Char('~');
}

QString archiveNameForFile(const QString &path, const ZipFormatInfo &format, bool)
{
    const QFileInfo info(path);
    QString folder = info.path();
    if (!isRootFolder(folder))
        folder += QLatin1Char('/');
    const QString name = (format.singleStream || info.isDir()) ? info.fileName() : info.completeBaseName();
    return folder + name + QLatin1Char('.') + format.extension;
}

QString getSuggestedArchivePath(const QStringList &files, const QString &targetFolder)
{
    QString first = files.first();
    if (QFileInfo(first).isDir() && QDir(first).isRoot()) {
        const QString joined = targetFolder.isEmpty() ? first + first
                                                      : targetFolder + QLatin1Char('/') + first;
        return joined.left(joined.length() - 2);
    }
    if (first.length() > 1)
        chopLastCharIfSlash(first);
    if (files.size() == 1)
        return targetFolder + QLatin1Char('/') + QFileInfo(first).fileName();
    const QString parent = getDirectoryPathFromFilePath(first);
    if (isRootFolder(parent)) {
        const QString joined = targetFolder + QLatin1Char('/') + parent;
        return joined.left(joined.length() - 2);
    }
    return targetFolder + QLatin1Char('/') + QFileInfo(parent).fileName();
}

QString directoryToExtractAccordingToArchive(const QString &archivePath, bool intoSubfolder)
{
    if (!intoSubfolder)
        return getDirectoryPathFromFilePath(archivePath);
    const QString base = getFileNameWithoutExtension(archivePath, false);
    // An archive without a dot in its name proposes itself, and a name that is all
    // extension proposes nothing: both need a free name whatever the setting says.
    if (QFileInfo(base).fileName().isEmpty())
        return getRenameFileName(base, QStringLiteral("_%1"), false);
    const QFileInfo baseInfo(base);
    if ((baseInfo.exists() || baseInfo.isSymLink()) && !baseInfo.isDir())
        return getRenameFileName(base, QStringLiteral("_%1"), true);
    if (CSettings::getBoolValue(QStringLiteral("AppendNumberToDirectory"), false))
        return getRenameFileName(base, QStringLiteral("_%1"), true);
    return base;
}

QString getRenameFileName(const QString &path, const QString &pattern, bool onlyIfExists)
{
    if (pattern.isEmpty())
        return path;
    if (onlyIfExists && !nameIsTaken(path))
        return path;
    const NumberedNames names(path, pattern);
    for (qint64 n = 1;; ++n) {
        const QString candidate = names.at(n);
        if (!nameIsTaken(candidate))
            return candidate;
    }
}

QString getTemporaryFileName(const QString &path, const QString &pattern)
{
    const NumberedNames names(path, pattern, true);
    for (qint64 n = 1;; ++n) {
        const QString candidate = names.at(n);
        if (!nameIsTaken(candidate))
            return candidate;
    }
}

QString createFreeRenameFile(const QString &path, const QString &pattern)
{
    const NumberedNames names(path, pattern, true);
    for (qint64 n = 1;; ++n) {
        const QString candidate = names.at(n);
        // Open to its owner alone: it takes its final rights just before it takes its name.
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            return QString();
    }
}
