#pragma once
// Driving the .qz writer as the archive worker does: a worker with a progress record, its
// messages collected and its password questions answered from a list, the job run off the
// GUI thread; plus the disk trees and listings the writing tests start from.

#include "qzfixture.h"

#include "archive/qzupdate.h"
#include "archive/filearchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <thread>

namespace qzjob {

struct Job
{
    ArchiveProgress progress;
    FileArchive worker {&progress};
    QStringList messages;
    QStringList passwordAnswers; // each question takes the first; none left: the user refuses
    int questions = 0;

    Job()
    {
        QObject::connect(&worker, &FileArchive::progressError, &worker,
                         [this](const QString &message) { messages << message; }, Qt::DirectConnection);
        QObject::connect(&worker, &FileArchive::getPassword, &worker,
                         [this](QString &password, bool &doCancel) {
                             ++questions;
                             doCancel = passwordAnswers.isEmpty();
                             if (!doCancel)
                                 password = passwordAnswers.takeFirst();
                         },
                         Qt::DirectConnection);
    }

    // The questions of a worker are asked from the job's own thread, never from the GUI thread.
    template <typename F>
    bool runOffGuiThread(F step)
    {
        bool result = false;
        std::thread thread([&] { result = step(); });
        thread.join();
        return result;
    }

    bool update(CompressOptions &options, const QList<ArchiveItemInfo> &items, QString *written = nullptr)
    {
        worker.m_archiveFileName = options.archivePath;
        return runOffGuiThread([&] { return zip_updateArchive(options, items, &worker, written); });
    }
};

// The options of a job writing the files below base into archive.
inline CompressOptions optionsFor(const QString &archive, const QString &base, const QStringList &files,
                                  const QString &password = QString(), qint64 volumeSize = -1)
{
    CompressOptions options;
    options.archivePath = archive;
    options.baseDirectory = base;
    options.files = files;
    options.filesToAdd = files;
    options.format = 7;
    options.password = password;
    options.volumeSize = volumeSize;
    return options;
}

// Writes a file (making its folder) with the given bytes and modification time.
inline QString makeFile(const QString &path, const QByteArray &data,
                        const QDateTime &modified = QDateTime(QDate(2021, 7, 15), QTime(14, 30, 12)))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return QString();
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    file.close();
    return path;
}

inline QByteArray randomBytes(int count, quint32 seed)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// Word-like text that Deflate shrinks to about a third.
inline QByteArray randomText(int count, quint32 seed)
{
    static const char *const words[] = {"archive", "volume", "entry", "data", "the", "of", "and", "folder",
                                        "name", "size", "time", "deflate", "stream", "block", "offset", "\n"};
    QRandomGenerator generator(seed);
    QByteArray text;
    text.reserve(count + 16);
    while (text.size() < count)
        text.append(words[generator.bounded(16)]).append(' ');
    text.truncate(count);
    return text;
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry list of an archive as the worker keeps it: path without a leading "/", index, folder flag.
inline QList<ArchiveItemInfo> listItems(const QString &archive)
{
    QList<ArchiveItemInfo> items;
    QString path = archive;
    zip_t *zip = zip_open(path, 0, 'r', -1, QString());
    for (int i = 0; zip && i < zip_total_entries(zip); ++i) {
        if (zip_entry_openbyindex(zip, i) != 0)
            break;
        ArchiveItemInfo item;
        item.path = QString::fromWCharArray(zip_entry_name(zip));
        if (item.path.startsWith('/'))
            item.path.remove(0, 1);
        item.isDir = zip_entry_isdir(zip) == 1;
        if (item.isDir && item.path.endsWith('/'))
            item.path.chop(1);
        item.index = quint32(i);
        item.size = zip_entry_size(zip);
        zip_entry_close(zip);
        items << item;
    }
    zip_close(zip);
    return items;
}

// The reference reader's view of an archive, or an empty object when it finds any fault: a
// refused archive, an entry it cannot reach or inflate, or a wrong CRC or size.
inline QJsonObject validated(const QString &archive, const QString &password, QString &problem)
{
    const QJsonObject reference = qzfixture::readReference(archive, password);
    if (!reference.value("ok").toBool()) {
        problem = reference.value("error").toString();
        return QJsonObject();
    }
    for (const QJsonValue &value : reference.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        if (entry.contains("error") || !entry.value("crc_ok").toBool()) {
            problem = entry.value("name").toString() + ": " + entry.value("error").toString("CRC or size");
            return QJsonObject();
        }
    }
    return reference;
}

inline QByteArray entryData(const QJsonObject &entry)
{
    return QByteArray::fromBase64(entry.value("data").toString().toLatin1());
}

// Files in a folder whose names start with the given text.
inline QStringList filesStartingWith(const QString &folder, const QString &start)
{
    return QDir(folder).entryList({start + "*"}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace qzjob
