#pragma once
// Looks files up from their folder when the files of one folder come one after another: the
// second file in a row of the same folder opens the folder, and it and the following ones are
// found from there instead of along their whole path. Files of changing folders are looked up
// by their whole path, without a folder opened for each. Not thread-safe.

#include <QByteArray>
#include <QString>

class FolderLookup
{
public:
    FolderLookup() = default;
    FolderLookup(const FolderLookup &) = delete;
    FolderLookup &operator=(const FolderLookup &) = delete;
    ~FolderLookup();

    // The descriptor for an *at() call about path, with the name to give it: the open folder
    // and the file name, or AT_FDCWD and the whole path.
    int from(const QString &path, QByteArray &name);

private:
    void forget();

    QString m_folder;
    int m_fd = -1;
    bool m_failed = false;
};
