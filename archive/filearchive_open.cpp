// Opening an archive and reading its entry list: through the codec plug-in, or through the
// built-in engine for the own format.

#include "archive/filearchive.h"

#include "BuiltInZipApi/zip.h"
#include "archive/ArchiveErrors.h"
#include "archive/CArchiveOpenCallback.h"
#include "archive/ItemProperty.h"
#include "archive/MyWindows.h"
#include "archive/streams.h"
#include "archive/zipapi.h"
#include "core/bytenames.h"
#include "core/passwordcache.h"
#include "core/timeutils.h"
#include "core/utils.h"
#include "core/windowservices.h"

#include "core/FileUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cwchar>



namespace {

// How far the plug-in looks for an archive's signature past the start of the file.
constexpr quint64 kMaxCheckStartPosition = 8388608;
// A lister on the GUI thread lets the window breathe after this many entries.
constexpr quint32 kEntriesBetweenEvents = 10000;

void letEventsThrough(quint32 index)
{
    if (index % kEntriesBetweenEvents == 0)
        QCoreApplication::processEvents();
}

// The plug-in's wide text as a string of its own length: the toolkit's general conversion
// keeps room for a surrogate pair per character, twice what a name needs.
QString fromWideText(const wchar_t *text)
{
    const int length = int(std::wcslen(text));
    QString result(length, Qt::Uninitialized);
    QChar *out = result.data();
    for (int i = 0; i < length; ++i) {
        const quint32 code = quint32(text[i]);
        if (code > 0xFFFF || (code >= 0xD800 && code <= 0xDFFF))
            return nameOfWideText(text, length);
        out[i] = QChar(ushort(code));
    }
    return result;
}

} // namespace

QString withoutCurrentFolderPrefix(QString path)
{
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    return path == QLatin1String(".") ? QString() : path;
}

bool FileArchive::openArchive(const QString &path)
{
    // A failed open also names the archive, so the name alone does not mean its list is here.
    if (!path.isEmpty() && path == m_archiveFileName && path == m_listedArchive)
        return true;
    {
        QMutexLocker locker(&m_passwordLock);
        m_password.clear();
    }
    m_passwordRestarts = 0;
    m_passwordProvedWrong = false;
    m_archiveErrors.clear();
    m_reportedErrors.clear();
    const bool opened = isQzExtension(path) ? openArchive_qz(path) : openArchive_7z(path);
    m_listedArchive = opened ? path : QString();
    // A damaged archive is shown as far as it can be read, with a word about what is wrong.
    if (opened && !m_archiveErrors.isEmpty())
        ReportNotice(LS_ArchiveHasErrors, {m_archiveErrors});
    if (opened) {
        m_archiveFileName = path;
        setPasswordInTheCache(path, passwordText());
    }
    return opened;
}

bool FileArchive::openArchive_7z(const QString &path)
{
    for (;;) {
        if (openArchive_Internal(path))
            return true;
        if (!retryAfterWrongPassword())
            return false;
    }
}

CMyComPtr<IInArchive> FileArchive::openArchive_Internal(const QString &path, bool listItems)
{
    m_wrongPassword = false;
    m_archiveItems.clear();
    m_unlistedIndexes.clear();
    m_listedArchive.clear();
    m_archiveFileName = path;
    m_archiveErrors.clear();

    const auto unsupported = [this](LangStringID id) {
        ReportError(id, QStringList());
        return CMyComPtr<IInArchive>();
    };
    if (!QFileInfo::exists(path)) {
        ReportError(LS_CannotOpenFile, QStringList{path});
        return CMyComPtr<IInArchive>();
    }
    const auto unreadable = [this, &path] {
        ReportArchiveNotOpened(path);
        return CMyComPtr<IInArchive>();
    };
    CMyComPtr<InStream> stream(new InStream(this, path, true));
    if (!stream->canBeOpened() || (!stream->isElevated() && !canReadFirstByte(path)))
        return unreadable();
    if (!detectArchiveFormat(path, &m_formatInfo)) {
        ReportError(QFileInfo(path).size() == 0 ? LS_ArchiveFileEmpty : LS_NotAnArchive,
                    {QFileInfo(path).fileName()});
        return CMyComPtr<IInArchive>();
    }
    CMyComPtr<CArchiveOpenCallback> callback(new CArchiveOpenCallback(this, path));
    CMyComPtr<IInArchive> archive;
    if (GetIInArchive(m_formatInfo.clsid, archive) != 0)
        return unsupported(LS_CannotCreateArchivingObject);

    if (archive->Open(stream, &kMaxCheckStartPosition, callback) == S_OK) {
        LongOperationScope busy;
        m_archiveErrors = archiveErrorText(archive);
        if (listItems) {
            readArchiveItems(archive);
            m_listedArchive = path;
        }
        return archive;
    }
    // An archive that the handler took for one of its format and still could not open is
    // damaged: the user learns what the handler found.
    const QString damage = openFailureText(archive);
    archive->Close();
    if (stream->readFailed())
        return unreadable();
    if (m_promptCancelled) {
        setJobFailed();
        return CMyComPtr<IInArchive>();
    }
    // Only an open that was handed a password can have failed on it.
    if (!callback->passwordGiven() || !isPasswordUsed()) {
        reportNotOpened(path, m_formatInfo, damage);
        return CMyComPtr<IInArchive>();
    }
    setWrongPassword(true);
    setJobFailed();
    return CMyComPtr<IInArchive>();
}

void FileArchive::readArchiveItems(IInArchive *archive)
{
    quint32 count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK)
        count = 0;
    m_archiveItems.reserve(int(qMin<quint32>(count, INT_MAX)));
    // A single stream (gzip, bzip2, xz) that keeps no name is named after the archive.
    const bool nameFromArchive = m_formatInfo.singleStream && count == 1;
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        {
            const ItemProperty name(archive, i, kpidPath);
            if (!name.ok()) {
                m_unlistedIndexes.append(i);
                letEventsThrough(i);
                continue;
            }
            if (name.type() == VT_BSTR && name.value().bstrVal)
                path = withoutCurrentFolderPrefix(fromWideText(name.value().bstrVal));
            else if (nameFromArchive)
                path = fileNameForArchive(QFileInfo(m_archiveFileName).fileName());
        }
        if (!path.isEmpty()) {
            ArchiveItemInfo item;
            item.path = path;
            item.index = i;
            item.hidden = path.startsWith(QLatin1Char('.'));
            const ItemProperty isDir(archive, i, kpidIsDir);
            item.isDir = isDir.ok() && isDir.value().boolVal == VARIANT_TRUE;
            const ItemProperty modified(archive, i, kpidMTime);
            if (modified.ok() && modified.type() == VT_FILETIME)
                item.modified = FileTimeToQDateTime(modified.value().filetime);
            const ItemProperty size(archive, i, kpidSize);
            if (size.ok() && size.type() == VT_UI8)
                item.size = size.value().uhVal;
            m_archiveItems.append(item);
        } else {
            m_unlistedIndexes.append(i);
        }
        letEventsThrough(i);
    }
}

bool FileArchive::openArchive_qz(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    m_archiveItems.clear();
    m_unlistedIndexes.clear();
    m_listedArchive.clear();
    if (!path.isEmpty())
        m_archiveFileName = path;
    // Only a regular file is read: a FIFO in its place would hold the reader for good.
    QString openedPath = m_archiveFileName;
    if (!canReadFirstByte(openedPath)) {
        ReportArchiveNotOpened(openedPath);
        return false;
    }
    zip_t *zip = QFileInfo(openedPath).isFile() ? zip_open(openedPath, 0, 'r', -1, QString()) : nullptr;
    if (!zip) {
        reportNotOpened(openedPath, SupportedFormats[QzFormatRow]);
        return false;
    }
    readQzItems(zip);
    zip_close(zip);
    return true;
}

void FileArchive::readQzItems(zip_t *zip)
{
    m_archiveItems.clear();
    m_unlistedIndexes.clear();
    const int count = zip_total_entries(zip);
    for (int i = 0; i < count; ++i) {
        if (zip_entry_openbyindex(zip, i) != 0) {
            setJobFailed();
            continue;
        }
        ArchiveItemInfo item;
        const wchar_t *name = zip_entry_name(zip);
        item.path = name ? nameOfWideText(name) : QString();
        item.isDir = zip_entry_isdir(zip) > 0;
        item.size = zip_entry_size(zip);
        item.modified = QDateTime::fromSecsSinceEpoch(zip_entry_time(zip), Qt::UTC).toLocalTime();
        item.index = quint32(i);
        if (item.path.endsWith(QLatin1Char('/'))) {
            item.isDir = true;
            item.path.chop(1);
        }
        if (item.path.startsWith(QLatin1Char('/')))
            item.path.remove(0, 1);
        if (!item.path.isEmpty())
            m_archiveItems.append(item);
        else
            m_unlistedIndexes.append(item.index);
        zip_entry_close(zip);
        letEventsThrough(quint32(i));
    }
}

void FileArchive::reportNotOpened(const QString &path, const ZipFormatInfo &format, const QString &damage)
{
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo(path).size() == 0)
        ReportError(LS_ArchiveFileEmpty, {name});
    else if (!damage.isEmpty())
        ReportError(LS_CannotOpenAsFormat, {name, format.extension, damage});
    else if (startsWithSignature(path, format))
        ReportError(LS_ArchiveDamaged, {name, format.extension});
    else
        ReportError(LS_NotArchiveOfFormat, {name, format.extension});
}

void FileArchive::getDirectoryAndFile(const QString &path, QString &dir, QString &file) const
{
    const QString wanted = path.toLower();
    for (const ArchiveItemInfo &item : m_archiveItems) {
        if (item.path.toLower() != wanted)
            continue;
        if (item.isDir) {
            dir = path;
            file.clear();
            return;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return;
        dir = path.left(slash);
        file = path.mid(slash + 1);
        return;
    }
}
