#include "fileops/FileDeleter.h"

#include <QCoreApplication>
#include <QDebug>

#include "core/FileUtils.h"
#include "core/settings.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

namespace {

bool isSelected(E_UserAction action)
{
    return UserActions::m_actions[action].selected;
}

} // namespace

FileDeleter::FileDeleter(QStringList paths, bool toTrash, DeleteProgress *progress)
    : m_paths(std::move(paths))
    , m_toTrash(toTrash)
    , m_progress(progress)
{
}

void FileDeleter::deletePaths()
{
    if (m_paths.isEmpty() || isSelected(UA_Cancel)) {
        end();
        return;
    }
    int finishedCount = 0;
    for (const QString &path : qAsConst(m_paths)) {
        UserActions::resetAfterSingleAction();
        m_progress->currentFile = path;
        // Nothing may remove the root, and no answer to a question could change that.
        if (isFileSystemRoot(path))
            qDebug() << "Refusing to delete the file-system root:" << path;
        else if (!deleteOne(path))
            break;
        m_progress->done = ++finishedCount;
        if (m_progress->cancel || isSelected(UA_Cancel))
            break;
    }
    end();
}

// True when the path is finished (deleted or skipped), false when the run is to stop.
bool FileDeleter::deleteOne(const QString &path)
{
    // "As administrator" for all earns one attempt through the file server per path; when
    // that fails too, the user is asked again rather than the attempt repeated for ever.
    bool serverTried = false;
    for (;;) {
        if (m_progress->cancel)
            return false;
        serverTried = serverTried || fileActionsThroughServer();
        if (deleteFileGeneric(path, m_toTrash) || isSelected(UA_Skip))
            return true;
        if (UserActions::m_actions[UA_AsAdministrator].isForAll() && !serverTried) {
            CSettings::setElevated(true);
            continue;
        }
        emit cannotAccessFile(path);
        if (isSelected(UA_Cancel))
            return false;
        if (isSelected(UA_Skip))
            return true;
    }
}

void FileDeleter::end()
{
    emit finished();
    QCoreApplication::sendPostedEvents();
}
