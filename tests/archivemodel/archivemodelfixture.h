#pragma once
// Fixtures of the archive panel tests: archives made by the peers (zip, tar, 7z, Python, the
// .qz reference writer), what `7z l -slt` says each entry's index is, and a model that records
// the jobs and openings it would hand on.

#include "app/archivedatamodel.h"

#include "testhelpers.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace archivemodelfixture {

inline bool runShell(const QString &command, const QString &folder)
{
    const auto result = testhelpers::runTool(QStringLiteral("sh"), {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A zip written by Python with the entries named as given, in that order: a name ending in "/"
// is a folder entry; a file holds its name three times. Entries carry only the zip's own local
// time stamp, 2020-01-02 03:04:06.
inline bool writeZip(const QString &path, const QStringList &names)
{
    static const char *const script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
        if name.endswith('/'):
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b'')
        else:
            info.external_attr = 0o644 << 16
            z.writestr(info, name.encode() * 3)
)";
    const auto result = testhelpers::runTool(QStringLiteral("python3"),
                                             QStringList{"-c", QString::fromLatin1(script), path} + names);
    return result.finished && result.exitCode == 0;
}

// One entry as `7z l -slt` prints it.
struct ToolEntry
{
    QString path;
    QString modified; // local time, "yyyy-MM-dd hh:mm:ss"
};

// The entries in the order the tool lists them, which is their index order.
inline QList<ToolEntry> toolEntries(const QString &archive)
{
    const auto result = testhelpers::runTool(QStringLiteral("7z"), {"l", "-slt", "-sccUTF-8", archive});
    const QString text = QString::fromUtf8(result.out);
    const int start = text.indexOf(QLatin1String("\n----------\n"));
    QList<ToolEntry> entries;
    if (start < 0)
        return entries;
    for (const QString &block : text.mid(start + 12).split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        ToolEntry entry;
        for (const QString &line : block.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Path = ")))
                entry.path = line.mid(7);
            else if (line.startsWith(QLatin1String("Modified = ")))
                entry.modified = line.mid(11).section(QLatin1Char('.'), 0, 0);
        }
        if (block.contains(QLatin1String("Path = ")))
            entries << entry;
    }
    return entries;
}

inline QStringList toolPaths(const QString &archive)
{
    QStringList paths;
    for (const ToolEntry &entry : toolEntries(archive))
        paths << entry.path;
    return paths;
}

// A model whose archive jobs and item openings are recorded instead of run.
class RecordingModel : public CArchiveDataModel
{
public:
    RecordingModel()
        : m_tester(new QAbstractItemModelTester(this, QAbstractItemModelTester::FailureReportingMode::QtTest))
    {
    }

    QList<CompressOptions> jobs;
    bool jobResult = true;
    QStringList opened;
    QStringList warnings;

    QModelIndex rowNamed(const QString &name) const
    {
        for (int row = 0; row < rowCount(); ++row)
            if (index(row, 0).data().toString() == name)
                return index(row, 0);
        return QModelIndex();
    }

    QStringList names() const
    {
        QStringList result;
        for (int row = 0; row < rowCount(); ++row)
            result << index(row, 0).data().toString();
        return result;
    }

protected:
    bool runArchiveJob(const CompressOptions &options) override
    {
        jobs << options;
        return jobResult;
    }
    void openEntry(const QString &inArchivePath) override { opened << inArchivePath; }
    void warnAboutArchiveErrors(const QString &problems) override { warnings << problems; }

private:
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace archivemodelfixture
