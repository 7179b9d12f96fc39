#pragma once
// Fixtures of the .qz tests: archives made by the reference script at test time, and the
// engine's view of an archive gathered into plain records for comparison.

#include "BuiltInZipApi/qzarchive.h"
#include "BuiltInZipApi/qzwriter.h"
#include "BuiltInZipApi/zip.h"

#include "testhelpers.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace qzfixture {

// The interpreter itself, found once: launchers in front of it can cost seconds per call.
inline QString python()
{
    static const QString interpreter = [] {
        const auto result = testhelpers::runTool(QStringLiteral("python3"),
                                                 {QStringLiteral("-c"), QStringLiteral("import sys; print(sys.executable)")});
        const QString found = QString::fromLocal8Bit(result.out).trimmed();
        return found.isEmpty() ? QStringLiteral("python3") : found;
    }();
    return interpreter;
}

inline QString referenceScript()
{
    return testhelpers::testsSourceDir() + QStringLiteral("/qz/qzref.py");
}

// Writes the archive described by a JSON text (see qzref.py) to path.
inline bool writeReference(const QByteArray &layoutJson, const QString &path)
{
    const QString layoutPath = path + QStringLiteral(".layout.json");
    QFile layout(layoutPath);
    if (!layout.open(QIODevice::WriteOnly) || layout.write(layoutJson) != layoutJson.size())
        return false;
    layout.close();
    const auto result = testhelpers::runTool(python(),
                                             {referenceScript(), QStringLiteral("write"), layoutPath, path});
    QFile::remove(layoutPath);
    return result.finished && result.exitCode == 0;
}

inline QJsonObject readReference(const QString &path, const QString &password = QString())
{
    QStringList args {referenceScript(), QStringLiteral("read"), path};
    if (!password.isEmpty())
        args << password;
    const auto result = testhelpers::runTool(python(), args);
    return QJsonDocument::fromJson(result.out).object();
}

struct EngineEntry
{
    QString name;
    bool isDir = false;
    quint64 size = 0;
    quint32 crc = 0;
    bool encrypted = false;
    qint64 time = 0;
    bool intact = false; // the data came back whole with the right size and CRC
    QByteArray data;
};

inline QzSinkResult collect(void *opaque, uint64_t offset, const uint8_t *data, size_t count)
{
    auto out = static_cast<QByteArray *>(opaque);
    if (offset != uint64_t(out->size()))
        return QzSinkResult::Fail;
    out->append(reinterpret_cast<const char *>(data), int(count));
    return QzSinkResult::Continue;
}

inline QByteArray readEntryData(zip_t *zip, int index, bool &intact)
{
    QByteArray data;
    intact = qzExtractToSink(zip, uint32_t(index), collect, &data);
    return data;
}

// Lists and reads every entry; false when the engine does not open the archive.
inline bool readWithEngine(QString path, const QString &password, QList<EngineEntry> &entries)
{
    zip_t *zip = zip_open(path, 0, 'r', -1, QString());
    if (!zip)
        return false;
    zip_set_password(zip, password);
    const int count = zip_total_entries(zip);
    for (int i = 0; i < count; ++i) {
        EngineEntry entry;
        if (zip_entry_openbyindex(zip, i) != 0) {
            zip_close(zip);
            return false;
        }
        entry.name = QString::fromWCharArray(zip_entry_name(zip));
        entry.isDir = zip_entry_isdir(zip) == 1;
        entry.size = zip_entry_size(zip);
        entry.crc = zip_entry_crc32(zip);
        entry.encrypted = zip_entry_encrypted(zip) != 0;
        entry.time = zip_entry_time(zip);
        entry.data = readEntryData(zip, i, entry.intact);
        zip_entry_close(zip);
        entries << entry;
    }
    zip_close(zip);
    return true;
}

} // namespace qzfixture
