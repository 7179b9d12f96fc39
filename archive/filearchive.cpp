/*
 * Carries one archive job: process() runs an extraction or an update, whichever options were set
 * last, and the same object answers the plug-in's progress and password callbacks. Errors become
 * translated messages from one text table indexed by LangStringID; they are collected in
 * m_reportedErrors and, when a receiver may be asked, sent as signals. The held password is shared
 * by getPass, the plug-in's password callbacks and the wrong-password restart logic under one
 * mutex. A wrong password clears both the held and the cached password, and a job restarts at most
 * MaxPasswordRestarts times.
 */
#include "archive/filearchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <memory>
#include <unistd.h>

#include "archive/ArchiveErrors.h"
#include "archive/MyWindows.h"
#include "archive/PluginText.h"
#include "archive/passworddialog.h"
#include "core/FileUtils.h"
#include "core/displaycheck.h"
#include "core/passwordcache.h"
#include "fileops/UserActions.h"

namespace {

// getErrorString indexes this table directly by id, so each text's position must equal the value
// of its LangStringID, and LS_Count must match the table's length.
const char *const ErrorTexts[LS_Count] = {
    "",
    QT_TRANSLATE_NOOP("filearchive", "No files to pack"),
    QT_TRANSLATE_NOOP("filearchive", "No archive name is stated"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create directory"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create archiving object"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract archive. Format is not supported"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot rename file %1 to %2"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot remove file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Internal error of unpacker %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create folder %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot determine the parameters for archiving"),
    QT_TRANSLATE_NOOP("filearchive", "Error: filename of archive is the same as one of the files for packing %1"),
    QT_TRANSLATE_NOOP("filearchive", "Error: cannot add to multi-volume archive %1"),
    QT_TRANSLATE_NOOP("filearchive", "Adding itself or its parent directory to the archive is not allowed"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot read file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot add %1: an archive holds at most 65535 entries"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot add %1: no entry of this archive can start beyond 4 GiB"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot add %1: its name in the archive is longer than 999 characters"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot add %1: it is not inside the folder %2"),
    QT_TRANSLATE_NOOP("filearchive", "Wrong password: the archive %1 was not changed"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot write file %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot write %1: an archive has at most 999 volumes"),
    QT_TRANSLATE_NOOP("filearchive", "%1 would be written outside the target folder and is skipped"),
    QT_TRANSLATE_NOOP("filearchive", "Data error in %1: the archive is damaged"),
    QT_TRANSLATE_NOOP("filearchive", "Unsupported compression method for %1"),
    QT_TRANSLATE_NOOP("filearchive", "CRC error in %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract %1"),
    QT_TRANSLATE_NOOP("filearchive", "%1 more items could not be extracted"),
    QT_TRANSLATE_NOOP("filearchive", "Wrong password for %1"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot rename %1: the archive holds no such item"),
    QT_TRANSLATE_NOOP("filearchive", "The %1 format cannot protect an archive with a password"),
    QT_TRANSLATE_NOOP("filearchive", "Error: cannot add to compressed tar archive %1"),
    QT_TRANSLATE_NOOP("filearchive", "%1 links to %2 outside the target folder and is skipped"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract %1: %2, the file it links to, was not extracted"),
    QT_TRANSLATE_NOOP("filearchive", "The archive has errors: %1"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is a symbolic link, which the %2 format cannot keep: it is left out"),
    QT_TRANSLATE_NOOP("filearchive", "%1 more symbolic links are left out"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract: %1 is not a folder"),

    QT_TRANSLATE_NOOP("filearchive", "Cannot extract %1: %2"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open %1 as a %2 archive: %3"),
    QT_TRANSLATE_NOOP("filearchive", "An item of the archive has no name and is skipped"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract %1 to %2: %3"),
    QT_TRANSLATE_NOOP("filearchive", "The password given for %1 is wrong"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open %1: the file is empty"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open %1: it is not a %2 archive"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open %1: the %2 archive is damaged"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open %1: it is not an archive"),
    QT_TRANSLATE_NOOP("filearchive", "The archive %1 is read-only: it was not changed"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot change the archive %1: the folder %2 cannot be written"),
    QT_TRANSLATE_NOOP("filearchive", "The archive %1 was changed by another job or program: the result of this job was not saved"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is no longer in the archive"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot add %1: its name cannot be read in the file-name encoding of this system"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is a FIFO, which cannot be packed: it is left out"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is a socket, which cannot be packed: it is left out"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is a device, which cannot be packed: it is left out"),
    QT_TRANSLATE_NOOP("filearchive", "%1 more FIFOs, sockets or devices are left out"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create folder %1: %2"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot open file %1: %2"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot create the archive %1: the folder %2 cannot be written"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is a file in the archive, so %2 cannot be written below it"),
    QT_TRANSLATE_NOOP("filearchive", "%1 is both a file and a folder in the archive: the folder is left out"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract the file %1: %2 is a folder"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot extract %1: %2 is not a folder"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot rename file %1 to %2: %3"),
    QT_TRANSLATE_NOOP("filearchive", "The archive %1 is damaged: the new archive could not be written into it (%2). "
                                     "The whole new archive is kept in %3"),
    QT_TRANSLATE_NOOP("filearchive", "Cannot write file %1: %2"),
    QT_TRANSLATE_NOOP("filearchive", "The archive %1 was updated, but its temporary file %2 could not be removed: %3"),
    QT_TRANSLATE_NOOP("filearchive", "%1 was extracted as %2: the name %3 is taken by another item of the archive")};

// Fills %1, %2, ... in one pass, so that an argument holding "%2" stays as it is.
QString substituteArguments(const QString &text, const QStringList &args)
{
    QString result;
    result.reserve(text.size());
    // Worked: text "Rename %1 to %2" with args {"a%2", "b"} gives "Rename a%2 to b", because the
    // inserted text is never scanned again.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int digits = 0;
        int number = 0;
        // The loop runs only on a '%' and reads at most two digits, so "%12" means argument 12.
        while (c == QLatin1Char('%') && digits < 2 && i + 1 + digits < text.size()
               && text.at(i + 1 + digits).isDigit()) {
            number = number * 10 + text.at(i + 1 + digits).digitValue();
            ++digits;
        }
        // A number of 0, or one beyond the arguments, keeps the '%' literally, and its digits are
        // copied as plain characters on the next rounds. Worked: "%5" with three args stays "%5".
        if (digits > 0 && number >= 1 && number <= args.size()) {
            result += args.at(number - 1);
            i += digits;
        } else {
            result += c;
        }
    }
    return result;
}

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // Without an application instance there is no GUI thread, and the answer is false.
    return app && QThread::currentThread() == app->thread();
}

// The key under which a file created empty is remembered.
QString emptyFileKey(QString path)
{
    normalizeFilePath(path);
    // The path is normalized and cleaned so that two spellings of one path map to the same key.
    return QDir::cleanPath(path);
}

// A password beyond the basic plane goes as the plug-in reads it, as for names.
BSTR allocateWideString(const QString &text)
{
    const std::wstring wide = pluginText(text);
    return SysAllocString(wide.c_str());
}

} // namespace

bool isQzExtension(const QString &path)
{
    // Matches both a single archive and the first volume of a split one.
    return path.endsWith(QLatin1String(".qz")) || path.endsWith(QLatin1String(".qz.001"));
}

FileArchive::FileArchive(ArchiveProgress *progress)
    : QObject(nullptr)
    , m_progress(progress)
{
}

FileArchive::~FileArchive()
{
    m_archiveItems.clear();
}

void FileArchive::setExtractOptions(const ExtractOptions &options)
{
    m_extractOptions = options;
    // Setting one kind of options clears the other, so process() runs only the job chosen last.
    m_compressOptions = CompressOptions();
}

void FileArchive::setCompressOptions(const CompressOptions &options)
{
    m_compressOptions = options;
    m_extractOptions = ExtractOptions();
}

bool FileArchive::failed() const
{
    // A job counts as failed after any reported error, a nonzero plug-in result, or a refused
    // password prompt.
    return m_jobFailed || m_lastResult != 0 || m_promptCancelled;
}

void FileArchive::setJobFailed()
{
    m_jobFailed = true;
}

void FileArchive::ReportNotice(LangStringID id, QStringList args)
{
    // A notice is recorded and shown like an error, but the job's failed flag is restored
    // afterwards, so the notice alone does not fail the job.
    const bool failedBefore = m_jobFailed;
    ReportError(id, args);
    m_jobFailed = failedBefore;
}

void FileArchive::ReportSourceNotOpened(const QString &path, int error)
{
    // Only access errors get the reason text; any other error, including 0, gets the plain
    // message.
    if (error == EACCES || error == EPERM)
        ReportError(LS_CannotOpenFileBecause, {path, accessFailureText(error)});
    else
        ReportError(LS_CannotOpenFile, {path});
}

void FileArchive::ReportArchiveNotOpened(const QString &path)
{
    const bool readable = ::access(QFile::encodeName(path).constData(), R_OK) == 0;
    // A readable file passes 0, so the plain message is used when the failure has some other
    // cause.
    ReportSourceNotOpened(path, readable ? 0 : errno);
}

bool FileArchive::isStoredLink(const QString &path) const
{
    return m_storedLinks.contains(path);
}

bool FileArchive::isNamedSource(const QString &path) const
{
    return m_namedSources.contains(path);
}

QString FileArchive::getArchiveFileName() const
{
    return m_archiveFileName;
}

QString FileArchive::currentArchiveFileName()
{
    return m_archiveFileName;
}

int FileArchive::getArchiveItemsCount() const
{
    return m_archiveItems.size();
}

ArchiveItemInfo FileArchive::archiveItemInfo(int itemIndex)
{
    // An index out of range gives a default-constructed ArchiveItemInfo.
    return m_archiveItems.value(itemIndex);
}

void FileArchive::clearArchiveItems()
{
    m_archiveItems.clear();
    m_unlistedIndexes.clear();
    m_listedArchive.clear();
}

void FileArchive::forceTerminate()
{
    m_forceTerminate = true;
}

bool FileArchive::isCanceled() const
{
    // Without a progress object the job can never be cancelled.
    return m_progress && m_progress->cancelRequest;
}

bool FileArchive::pauseIfNeeded()
{
    if (!m_progress)
        return true;
    // While paused, events keep being processed every 10 ms; a cancel during the pause gives
    // false.
    while (m_progress->pauseRequest) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
        if (m_progress->cancelRequest)
            return false;
    }
    return true;
}

QString FileArchive::getErrorString(LangStringID id)
{
    // An out-of-range id gives an empty text rather than a read past the table.
    if (id < 0 || id >= LS_Count)
        return QString();
    return QCoreApplication::translate("filearchive", ErrorTexts[id]);
}

QString FileArchive::errorText(LangStringID id, const QStringList &args)
{
    return substituteArguments(getErrorString(id), args);
}

// ---------------------------------------------------------------------------------------------
// Job

void FileArchive::process()
{
    QThread::msleep(200);
    if (!m_extractOptions.archivePath.isEmpty())
        extractArchive(m_extractOptions);
    else if (!m_compressOptions.archivePath.isEmpty())
        updateArchive(m_compressOptions);
    emit finished();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// Progress

HRESULT FileArchive::storeProgress(std::atomic<quint64> &field, quint64 value, HRESULT cancelResult)
{
    // The cancel flag is read before the value is stored, so the last progress still reaches the
    // display when the call refuses to go on.
    const bool cancelled = m_progress->cancelRequest;
    field = value;
    // Every progress report sets the operation to AO_Compressing.
    m_progress->operation = AO_Compressing;
    if (cancelled)
        return cancelResult;
    if (!pauseIfNeeded())
        return E_FAIL;
    return S_OK;
}

HRESULT FileArchive::SetTotal(quint64 total)
{
    if (!m_progress)
        return S_OK;
    // A cancel during totals and counts answers E_FAIL, while ratio reports answer E_ABORT.
    return storeProgress(m_progress->total, total, E_FAIL);
}

HRESULT FileArchive::SetCompleted(const quint64 *completed)
{
    // A null pointer for the completed count is ignored.
    if (!m_progress || !completed)
        return S_OK;
    return storeProgress(m_progress->completed, *completed, E_FAIL);
}

HRESULT FileArchive::SetRatioInfo(const quint64 *size)
{
    if (!m_progress || !size)
        return S_OK;
    return storeProgress(m_progress->packed, *size, E_ABORT);
}

void FileArchive::SetFileIndex(quint32 index)
{
    m_currentFileIndex = index;
}

// ---------------------------------------------------------------------------------------------
// Questions and messages

// The questions are blocking queued connections: asking one on the GUI thread would wait for
// the GUI thread itself. Such a question is refused instead.
FileArchive::Asking FileArchive::askingState(const QMetaMethod &signal) const
{
    // With no receiver there is nobody to ask, and callers then act on their own.
    if (!isSignalConnected(signal))
        return Asking::Nobody;
    const bool gui = onGuiThread();
    Q_ASSERT_X(!gui, "FileArchive", "a blocking question must not be asked on the GUI thread");
    return gui ? Asking::Refused : Asking::Allowed;
}

void FileArchive::ReportError(LangStringID id, QStringList args)
{
    // Every error fails the job and is stored, whether or not it is shown.
    setJobFailed();
    m_reportedErrors << errorText(id, args);
    // Silent mode keeps the message boxes away; the window still records and prints the error.
    if (askingState(QMetaMethod::fromSignal(&FileArchive::progressError)) != Asking::Allowed)
        return;
    emit progressError(m_reportedErrors.constLast());
}

void FileArchive::accessHandler(QString path)
{
    switch (askingState(QMetaMethod::fromSignal(&FileArchive::cannotAccessFile))) {
    case Asking::Allowed: emit cannotAccessFile(path); break;
    case Asking::Refused:
    // When no answer can come, the job is cancelled instead of left waiting. The same rule applies
    // to the question about an existing file below.
    case Asking::Nobody: UserActions::m_actions[UA_Cancel].set(true); break;
    }
}

void FileArchive::handleFileExists(const QString &path, const QDateTime &itemTime)
{
    switch (askingState(QMetaMethod::fromSignal(&FileArchive::fileExists))) {
    case Asking::Allowed: emit fileExists(path, itemTime); break;
    case Asking::Refused:
    case Asking::Nobody: UserActions::m_actions[UA_Cancel].set(true); break;
    }
}

void FileArchive::addEmptyFileExtracted(const QString &path)
{
    // The item that created the empty file is stored with it. isFileExtracted is true only while
    // that same item is in hand, so an empty file left by another item counts as not extracted.
    m_emptyFilesCreated.insert(emptyFileKey(path), m_itemInHand);
}

bool FileArchive::isFileExtracted(const QString &path) const
{
    const auto found = m_emptyFilesCreated.constFind(emptyFileKey(path));
    return found != m_emptyFilesCreated.constEnd() && found.value() == m_itemInHand;
}

void FileArchive::addFolderCreated(const QString &path)
{
    // Folders are keyed by their cleaned path so that trailing slashes or "." parts do not matter.
    m_foldersCreated.insert(QDir::cleanPath(path));
}

bool FileArchive::isFolderCreated(const QString &path) const
{
    return m_foldersCreated.contains(QDir::cleanPath(path));
}

// ---------------------------------------------------------------------------------------------
// Passwords

void FileArchive::getPass(QString &password, bool &doCancel)
{
    QMutexLocker locker(&m_passwordLock);
    // The cache is consulted first; the user is asked only when it holds nothing for this archive.
    password = getPasswordFromCache(m_archiveFileName);
    if (password.isEmpty()) {
        if (refusePromptAfterWrongPassword()) {
            doCancel = true;
        } else if (!onGuiThread()) {
            // On a worker thread the question goes through the getPassword signal. On the GUI
            // thread the dialog is shown directly, because a blocking signal there would wait for
            // the GUI thread itself.
            emit getPassword(password, doCancel);
        } else {
            password.clear();
            // Whatever goes wrong inside the prompt's event loop must not unwind through the
            // plug-in's frames; a prompt that did not come back counts as refused.
            doCancel = true;
            try {
                PasswordDialog dialog(nullptr);
                const bool accepted = dialog.exec() == QDialog::Accepted;
                if (accepted)
                    password = dialog.getPassword();
                doCancel = !accepted;
            } catch (...) {
            }
        }
    }
    // The held password is replaced even with an empty answer, so a refusal leaves nothing to
    // reuse.
    m_password = password;
}

QString FileArchive::passwordText() const
{
    QMutexLocker locker(&m_passwordLock);
    return m_password;
}

bool FileArchive::isPasswordUsed() const
{
    return !passwordText().isEmpty();
}

void FileArchive::setWrongPassword(bool wrong)
{
    QMutexLocker locker(&m_passwordLock);
    if (wrong) {
        // Only a non-empty password that was rejected marks the password as proven wrong, and that
        // mark is never cleared here.
        m_passwordProvedWrong = m_passwordProvedWrong || !m_password.isEmpty();
        m_password.clear();
        // A remembered password that proved wrong must not be offered again.
        setPasswordInTheCache(m_archiveFileName, QString());
    }
    m_wrongPassword = wrong;
}

bool FileArchive::refusePromptAfterWrongPassword()
{
    // A new prompt is refused only when a password has already proven wrong and nobodyCanAnswer()
    // holds.
    if (!m_passwordProvedWrong || !nobodyCanAnswer())
        return false;
    // The archive is named from the extraction path, else the compression path, else the archive
    // currently open.
    const QString archive = !m_extractOptions.archivePath.isEmpty()    ? m_extractOptions.archivePath
                            : !m_compressOptions.archivePath.isEmpty() ? m_compressOptions.archivePath
                                                                       : m_archiveFileName;
    ReportError(LS_GivenPasswordWrong, {archive});
    // Setting m_promptCancelled makes later password requests return S_FALSE at once and makes
    // failed() true.
    m_promptCancelled = true;
    return true;
}

bool FileArchive::retryAfterWrongPassword()
{
    if (!m_wrongPassword || m_promptCancelled)
        return false;
    // A cancelled job must not start over and ask for a password again.
    if (isCanceled()) {
        setJobFailed();
        return false;
    }
    // The counter is raised before the test, so with MaxPasswordRestarts set to n, restart n + 1
    // is refused and the job fails.
    if (++m_passwordRestarts > MaxPasswordRestarts) {
        setJobFailed();
        return false;
    }
    // The failure state of the wrong run is cleared so the restarted run starts clean;
    // m_wrongPassword itself is left for the caller to reset.
    m_jobFailed = false;
    m_lastResult = 0;
    return true;
}

HRESULT FileArchive::CryptoGetTextPassword(wchar_t **password)
{
    QMutexLocker locker(&m_passwordLock);
    // Once a prompt was refused, every later request answers S_FALSE with no string.
    if (m_promptCancelled)
        return S_FALSE;
    // A password already held is reused for every encrypted item; the user is asked only while
    // none is held.
    if (m_password.isEmpty()) {
        QString answer;
        bool doCancel = false;
        getPass(answer, doCancel);
        if (doCancel) {
            m_promptCancelled = true;
            return S_FALSE;
        }
    }
    // The string's ownership passes to the plug-in through the out pointer.
    BSTR text = allocateWideString(m_password);
    if (!text)
        return E_OUTOFMEMORY;
    *password = text;
    return S_OK;
}

HRESULT FileArchive::CryptoGetTextPassword2(int *passwordIsDefined, wchar_t **password)
{
    QMutexLocker locker(&m_passwordLock);
    // This variant never prompts: it only reports whether a password is held, and hands over a
    // copy when one is.
    if (m_password.isEmpty()) {
        *passwordIsDefined = 0;
        return S_OK;
    }
    *passwordIsDefined = 1;
    BSTR text = allocateWideString(m_password);
    if (!text)
        return E_OUTOFMEMORY;
    *password = text;
    return S_OK;
}

void ArchiveItemInfo::toStream(QTextStream &stream) const
{
    // Writes four lines per item in a fixed order, which fromStream reads back in the same order;
    // the folder flag is written as 1 or 0.
    stream << path << '\n' << (isDir ? "1" : "0") << '\n' << size << '\n' << tag << '\n';
}

void ArchiveItemInfo::fromStream(QTextStream &stream)
{
    path = stream.readLine();
    // Any nonzero number reads as a folder, and a line that is not a number reads as 0, meaning
    // not a folder.
    isDir = stream.readLine().toLongLong() != 0;
    size = stream.readLine().toULongLong();
    tag = stream.readLine().toUInt();
}
