/*
 * Keeps the last folder asked about and opens it only on a second path in a row there; the
 * descriptor lives until the folder changes.
 */
#include "archive/FolderLookup.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

FolderLookup::~FolderLookup()
{
    forget();
}

void FolderLookup::forget()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_failed = false;
}

int FolderLookup::from(const QString &path, QByteArray &name)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // No folder part, a folder of "/" alone, or a trailing "/": the path goes whole.
    if (slash <= 0 || slash == path.size() - 1) {
        name = QFile::encodeName(path);
        return AT_FDCWD;
    }
    const QStringRef folder = path.leftRef(slash);
    if (folder != m_folder) {
        forget();
        m_folder = folder.toString();
        name = QFile::encodeName(path);
        return AT_FDCWD;
    }
    // A failed open is not retried until forget clears m_failed on a change of folder.
    if (m_fd < 0 && !m_failed) {
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_failed = m_fd < 0;
    }
    if (m_fd < 0) {
        name = QFile::encodeName(path);
        return AT_FDCWD;
    }
    name = QFile::encodeName(path.mid(slash + 1));
    return m_fd;
}
