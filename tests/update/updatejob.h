#pragma once
// Runs compress jobs through a real archive worker on a job thread, as the progress window does,
// with the worker's questions answered from a script on the GUI thread.

#include "archive/filearchive.h"
#include "fileops/UserActions.h"

#include "testhelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <functional>

namespace updatetest {

// A real worker that lets the test look in at every progress report of the writer.
class HookedWorker : public FileArchive
{
public:
    using FileArchive::FileArchive;
    std::function<void(ArchiveProgress &)> onProgress;

    HRESULT SetCompleted(const quint64 *completed) override
    {
        if (onProgress && m_progress)
            onProgress(*m_progress);
        return FileArchive::SetCompleted(completed);
    }
};

// Answers the worker's questions in place of the progress window and records them.
class ScriptedWindow : public QObject
{
public:
    QStringList passwords;   // handed out in turn; none left means the prompt is refused
    int passwordPrompts = 0;
    QStringList messages;    // the error texts the worker reported
    QStringList accessQuestions;
    // Runs in the worker's thread at each SetCompleted, with the progress record.
    std::function<void(ArchiveProgress &)> onProgress;

    // Runs the job to its end; true when the worker did not count it as failed.
    bool run(const CompressOptions &options)
    {
        ArchiveProgress progress;
        HookedWorker worker(&progress);
        worker.onProgress = onProgress;
        connect(&worker, &FileArchive::getPassword, this, [this](QString &password, bool &doCancel) {
            ++passwordPrompts;
            doCancel = passwords.isEmpty();
            password = doCancel ? QString() : passwords.takeFirst();
        }, Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::progressError, this, [this](QString message) { messages << message; },
                Qt::BlockingQueuedConnection);
        connect(&worker, &FileArchive::cannotAccessFile, this, [this](QString path) {
            accessQuestions << path;
            UserActions::m_actions[UA_Cancel].set(true);
        }, Qt::BlockingQueuedConnection);
        testhelpers::runOffGuiThread([&] { worker.updateArchive(options); });
        lastArchiveFileName = worker.getArchiveFileName();
        return !worker.failed();
    }

    QString lastArchiveFileName;
};

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// Bytes that do not compress.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    return bytes;
}

inline testhelpers::ProcessResult tool(const QString &program, const QStringList &arguments,
                                       const QString &folder = QString())
{
    return testhelpers::runTool(program, arguments, folder);
}

inline bool toolSucceeds(const QString &program, const QStringList &arguments)
{
    const auto result = tool(program, arguments);
    return result.finished && result.exitCode == 0;
}

// Every field of every entry `7z l -slt` prints, as path -> (field -> value).
inline QMap<QString, QMap<QString, QString>> toolEntries(const QString &archive, const QString &password = QString())
{
    QStringList arguments{"l", "-slt", "-sccUTF-8"};
    arguments << (QStringLiteral("-p") + password) << archive;
    const auto result = tool(QStringLiteral("7z"), arguments);
    QMap<QString, QMap<QString, QString>> entries;
    const QString text = QString::fromUtf8(result.out);
    const int start = text.indexOf(QLatin1String("\n----------\n"));
    if (start < 0)
        return entries;
    for (const QString &block : text.mid(start + 12).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        QMap<QString, QString> fields;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            const int equals = line.indexOf(QLatin1String(" = "));
            if (equals > 0)
                fields.insert(line.left(equals), line.mid(equals + 3));
        }
        if (fields.contains(QStringLiteral("Path")))
            entries.insert(fields.value(QStringLiteral("Path")), fields);
    }
    return entries;
}

// What a folder holds, names only, sorted.
inline QStringList folderNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace updatetest
