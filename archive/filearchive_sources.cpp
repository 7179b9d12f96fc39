// Compress jobs: the sources of a job. Hidden items are dropped when so set, each source folder
// is expanded into the entries below it, and links and special files a format cannot store are
// left out, each named in a notice.

#include "archive/filearchive.h"

#include "archive/SourceFolderListing.h"
#include "core/settings.h"
#include "core/utils.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <sys/stat.h>

namespace {

constexpr int kScanPollEntries = 300;
// Links, and special files, left out that are named one by one; the rest are counted in one line.
constexpr int kLeftOutNamed = 5;

// The notice that names a special file left out; LS_Empty for an entry that is packed.
LangStringID leftOutNotice(SourceFolderEntry::Kind kind)
{
    switch (kind) {
    case SourceFolderEntry::Kind::Fifo: return LS_FifoLeftOut;
    case SourceFolderEntry::Kind::Socket: return LS_SocketLeftOut;
    case SourceFolderEntry::Kind::Device: return LS_DeviceLeftOut;
    default: return LS_Empty;
    }
}

// The same for a source named directly, which stands for what it leads to.
LangStringID leftOutNoticeOfSource(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return LS_Empty;
    if (S_ISFIFO(status.st_mode))
        return LS_FifoLeftOut;
    if (S_ISSOCK(status.st_mode))
        return LS_SocketLeftOut;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return LS_DeviceLeftOut;
    return LS_Empty;
}

// The formats whose handlers store a symbolic link as a link: the Unix mode with the link
// type, and the target as the item's data.
bool formatKeepsLinks(int format)
{
    return format == 0 || format == 3 || format == 6 || (format >= 8 && format <= 10);
}

} // namespace

void FileArchive::removeHiddenItemsIfNeeded(CompressOptions &options)
{
    if (CSettings::getBoolValue(QStringLiteral("ArchiveHiddenItems"), false))
        return;
    for (int i = options.files.size() - 1; i >= 0; --i)
        if (QFileInfo(options.files.at(i)).isHidden())
            options.files.removeAt(i);
}

// Folders, files and the links among them; the collection names the special files it leaves out.
QDir::Filters FileArchive::getFiltersForNestedFiles()
{
    QDir::Filters filters = QDir::AllDirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    enableFileSystemHideFilters(filters, CSettings::getBoolValue(QStringLiteral("ArchiveHiddenItems"), false));
    return filters;
}

bool FileArchive::handleNestedFiles(CompressOptions &options)
{
    removeHiddenItemsIfNeeded(options);
    m_linksLeftOut = 0;
    m_specialFilesLeftOut = 0;
    leaveOutSpecialSources(options);
    m_namedSources = QSet<QString>(options.files.cbegin(), options.files.cend());
    m_storedLinks.clear();
    m_formatKeepsLinks = formatKeepsLinks(options.format);
    m_formatName = options.format >= 0 && options.format < ZipFormatCount ? QString(ZipFormatNames[options.format])
                                                                           : QString();
    const QDir::Filters filters = getFiltersForNestedFiles();
    const int sources = options.files.size();
    for (int i = 0; i < sources; ++i) {
        if (!getNestedFiles(options.files.at(i), filters, options.files))
            return false;
    }
    if (m_linksLeftOut > kLeftOutNamed)
        ReportNotice(LS_MoreLinksLeftOut, {QString::number(m_linksLeftOut - kLeftOutNamed)});
    if (m_specialFilesLeftOut > kLeftOutNamed)
        ReportNotice(LS_MoreSpecialFilesLeftOut, {QString::number(m_specialFilesLeftOut - kLeftOutNamed)});
    // A file named directly and again inside a source folder becomes one entry.
    options.files.removeDuplicates();
    return true;
}

// A link inside a source folder is stored as the link it is, never followed; a format that
// keeps no links leaves it out and says so. True when the link is to be stored.
bool FileArchive::takeNestedLink(const QString &path)
{
    if (!m_formatKeepsLinks) {
        if (++m_linksLeftOut <= kLeftOutNamed)
            ReportNotice(LS_LinkLeftOut, {path, m_formatName});
        return false;
    }
    m_storedLinks.insert(path);
    return true;
}

// A FIFO, socket or device inside a source folder has no data to pack (reading a FIFO would
// wait for a writer): every format leaves it out, and says so.
void FileArchive::leaveOutSpecialFile(const QString &path, LangStringID notice)
{
    if (++m_specialFilesLeftOut <= kLeftOutNamed)
        ReportNotice(notice, {path});
}

// A FIFO, socket or device named directly as a source is left out as one inside a folder is.
void FileArchive::leaveOutSpecialSources(CompressOptions &options)
{
    QStringList kept;
    kept.reserve(options.files.size());
    for (const QString &source : qAsConst(options.files)) {
        const LangStringID special = leftOutNoticeOfSource(source);
        if (special == LS_Empty)
            kept << source;
        else
            leaveOutSpecialFile(source, special);
    }
    options.files.swap(kept);
}

// The entries below a source folder, in name order, each folder followed by what it holds. A
// folder that cannot be read, or a name in it that could not be stored, fails the job: either
// would be missing from the archive of a job that reports success.
bool FileArchive::getNestedFiles(const QString &folder, QDir::Filters filters, QStringList &files)
{
    QVector<SourceFolderEntry> entries;
    QString unstorable;
    // A source named through a link to a folder is the folder.
    switch (listSourceFolder(folder, filters.testFlag(QDir::Hidden), entries, unstorable)) {
    case SourceListing::NotAFolder:
        return true;
    case SourceListing::Unreadable:
        ReportError(LS_CannotOpenFile, {folder});
        return false;
    case SourceListing::UnstorableName:
        ReportError(LS_NameNotStorable, {unstorable});
        return false;
    case SourceListing::Listed:
        break;
    }
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const SourceFolderEntry &entry : qAsConst(entries)) {
        const QString path = prefix + entry.name;
        const LangStringID special = leftOutNotice(entry.kind);
        if (special != LS_Empty) {
            leaveOutSpecialFile(path, special);
            continue;
        }
        const bool link = entry.kind == SourceFolderEntry::Kind::Link;
        if (link && !takeNestedLink(path))
            continue;
        files.append(path);
        if (files.size() % kScanPollEntries == 0 && m_progress) {
            m_progress->operation = AO_Scanning;
            m_progress->currentFile = files.constLast();
            if (isCanceled() || !pauseIfNeeded())
                return false;
        }
        if (entry.kind == SourceFolderEntry::Kind::Folder && !getNestedFiles(path, filters, files))
            return false;
    }
    return true;
}
