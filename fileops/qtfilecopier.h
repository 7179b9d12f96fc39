#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class QtFileCopierPrivate;

// One unit of work of the copy engine: a file, a link or a folder.
struct CopyRequest
{
    QList<int> childRequests; // folder: ids of its direct entries, in processing order
    QString source;
    QString dest;             // absolute
    bool move = false;
    bool dir = false;
    int copyFlags = 0;        // QtFileCopier::CopyFlags
};

// Copies and moves files and folder trees on a worker thread. Every request gets an id;
// the owner follows the requests through the signals and answers questions (destination
// exists, access denied...) through the answer slots.
class QtFileCopier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int progressInterval READ progressInterval WRITE setProgressInterval)
    Q_PROPERTY(bool autoReset READ autoReset WRITE setAutoReset)

public:
    enum CopyFlag {
        NonInteractive = 1, // never stop to ask; an existing destination file is overwritten
        Force = 2,          // a destination that cannot be opened for writing is removed first
        MakeLinks = 4,      // make relative symbolic links instead of copying
        FollowLinks = 8     // a symbolic link to a folder is expanded like a folder
    };
    Q_DECLARE_FLAGS(CopyFlags, CopyFlag)

    enum E_State { Idle = 0, Busy = 1, WaitingForInteraction = 2 };

    // Codes a file server sends back pass through unchanged, so every int is a valid value.
    enum Error : int {
        NoError = 0,
        SourceNotExists = 1,
        DestinationExists = 2,
        SourceDirectoryOmitted = 3,
        SourceFileOmitted = 4,
        PathToDestinationNotExists = 5,
        CannotCreateDestinationDirectory = 6,
        CannotOpenSourceFile = 7,
        CannotOpenDestinationFile = 8,
        CannotRemoveDestinationFile = 9,
        CannotCreateSymLink = 10,
        CannotReadSourceFile = 11,
        CannotWriteDestinationFile = 12,
        CannotRemoveSource = 13,
        Canceled = 14
    };

    explicit QtFileCopier(QObject *parent = nullptr);
    ~QtFileCopier() override;

    // The fixed, translated message of an error code; the decimal number for an unknown code.
    static QString errorText(int error);

    int copy(const QString &sourceFile, const QString &destination, CopyFlags flags = CopyFlags());
    int move(const QString &sourceFile, const QString &destination, CopyFlags flags = CopyFlags());
    QList<int> copyDirectory(const QString &sourceDir, const QString &destinationDir,
                             CopyFlags flags = CopyFlags());
    QList<int> moveDirectory(const QString &sourceDir, const QString &destinationDir,
                             CopyFlags flags = CopyFlags());
    QList<int> copyFiles(const QStringList &sourceFiles, const QString &destinationDir,
                         CopyFlags flags = CopyFlags());
    QList<int> moveFiles(const QStringList &sourceFiles, const QString &destinationDir,
                         CopyFlags flags = CopyFlags());

    QString sourceFilePath(int id) const;
    QString destinationFilePath(int id) const;
    bool isDir(int id) const;
    QList<int> entryList(int id) const;
    QList<int> pendingRequests() const;
    int currentId() const;

    E_State state() const;
    int progressInterval() const;
    void setProgressInterval(int ms);
    bool autoReset() const;
    void setAutoReset(bool on);

public slots:
    void cancelAll();
    void cancel(int id);
    void skip();
    void skipAll();
    void retry();
    void overwrite();
    void overwriteAll();
    void rename();
    void renameAll();
    void reset();
    void resetSkip();
    void resetOverwrite();
    void continueWorking();

signals:
    void started(int id);
    void dataTransferProgress(int id, qint64 progress);
    void error(int id, QtFileCopier::Error error, bool stopped);
    void finished(int id, bool error);
    void stateChanged(QtFileCopier::E_State state);
    void done(bool error);
    void canceled();

private slots:
    void copyStarted(int id);
    void copyError(int id, QtFileCopier::Error error, bool stopped);
    void copyFinished(int id, bool error);
    void copyCanceled();
    void progressRequest();

private:
    friend class QtFileCopierPrivate;
    QtFileCopierPrivate *d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QtFileCopier::CopyFlags)
Q_DECLARE_METATYPE(QtFileCopier::Error)
Q_DECLARE_METATYPE(QtFileCopier::E_State)
