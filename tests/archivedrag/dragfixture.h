#pragma once
// Fixtures of the archive drag tests: archives made by the peers from a short recipe, what a
// peer extracts from them, folder trees as lines, and a stand-in for the main window's add job.

#include "app/MimeData.h"
#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "jobs/ArchiveProgressDlg.h"

#include "../archivemodel/archivemodelfixture.h"
#include "../qz/qzfixture.h"
#include "extractedtree.h"
#include "testhelpers.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QObject>
#include <QUrl>

namespace dragfixture {

// Recipes: "zip:name|name/|..." (Python's zipfile), "qz:<layout json>" (the reference writer),
// "sh:<command>" run in the work folder with $A the archive's path.
inline bool buildArchive(const QString &recipe, const QString &archive, const QString &work)
{
    const QString kind = recipe.section(QLatin1Char(':'), 0, 0);
    const QString body = recipe.section(QLatin1Char(':'), 1);
    if (kind == QLatin1String("zip"))
        return archivemodelfixture::writeZip(archive, body.split(QLatin1Char('|')));
    if (kind == QLatin1String("qz"))
        return qzfixture::writeReference(body.toUtf8(), archive);
    return archivemodelfixture::runShell(QStringLiteral("A='%1'; %2").arg(archive, body), work);
}

// Extracts a .qz archive as the reference reader reads it, names as stored.
inline bool extractQzReference(const QString &archive, const QString &target)
{
    static const char *const script = R"(
import base64, json, os, subprocess, sys
listing = json.loads(subprocess.check_output([sys.executable, sys.argv[1], 'read', sys.argv[2]]))
for entry in listing['entries']:
    path = os.path.join(sys.argv[3], entry['name'])
    if entry['name'].endswith('/'):
        os.makedirs(path, exist_ok=True)
        continue
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as out:
        out.write(base64.b64decode(entry['data']))
)";
    const auto result = testhelpers::runTool(qzfixture::python(), {"-c", QString::fromLatin1(script),
                                                                    qzfixture::referenceScript(), archive, target});
    return result.finished && result.exitCode == 0;
}

// "path|type|size|digest" of everything below root, sorted; times left out.
inline QStringList treeLines(const QString &root)
{
    QStringList lines;
    for (const QString &line : testhelpers::extractedTree(root, 0))
        lines << line.section(QLatin1Char('|'), 0, 3);
    return lines;
}

// The lines at or below one of the relative paths.
inline QStringList linesBelow(const QStringList &lines, const QStringList &paths)
{
    QStringList kept;
    for (const QString &line : lines) {
        const QString path = line.section(QLatin1Char('|'), 0, 0);
        for (const QString &wanted : paths) {
            if (path == wanted || path.startsWith(wanted + QLatin1Char('/'))) {
                kept << line;
                break;
            }
        }
    }
    return kept;
}

// Every path below root, relative, sorted.
inline QStringList pathsBelow(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next().mid(root.size() + 1);
    paths.sort();
    return paths;
}

inline QModelIndex rowNamed(const CArchiveDataModel &model, const QString &name)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.index(row, 0).data().toString() == name)
            return model.index(row, 0);
    return QModelIndex();
}

inline QStringList rowNames(const CArchiveDataModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data().toString();
    return names;
}

inline MimeData *startDrag(CArchiveDataModel &model, const QStringList &names)
{
    QModelIndexList indexes;
    for (const QString &name : names)
        indexes << rowNamed(model, name);
    return qobject_cast<MimeData *>(model.mimeData(indexes));
}

// The URLs as a panel of this program reads them while it hands a drop to its model.
inline QList<QUrl> readAsDrop(QMimeData *data)
{
    MainWindow::setDropEventStarted();
    const QList<QUrl> urls = data->urls();
    MainWindow::setDropEventEnded();
    return urls;
}

// What the main window does with an add request: one add job into the archive's folder.
class Adder : public QObject
{
    Q_OBJECT
public:
    int requests = 0;
    QStringList lastFiles;
    QString lastFolder;
    bool lastMove = false;

public slots:
    bool add(QString archivePath, QString archiveFolder, QStringList files, bool shouldRemoveSource)
    {
        ++requests;
        lastFiles = files;
        lastFolder = archiveFolder;
        lastMove = shouldRemoveSource;
        CompressOptions options;
        options.archivePath = archivePath;
        options.files = files;
        options.inArchiveDirectory = archiveFolder;
        options.baseDirectory = QFileInfo(files.first()).absolutePath();
        options.addToExistingArchive = true;
        options.moveFiles = shouldRemoveSource;
        options.format = archivePath.endsWith(QLatin1String(".qz")) ? 7 : 0;
        ArchiveProgressDlg window(nullptr);
        window.doCompress(options);
        return !window.failed() && !window.canceled();
    }
};

} // namespace dragfixture
