// Lists one folder and prints "<rows> <milliseconds>".
//   fsmodelbench model <folder>: through the panel's file-system model, sorted by name, until
//       every row is there; then it reads the texts of every row as painting them would and
//       prints the milliseconds of that too: "<rows> <milliseconds> <milliseconds of the texts>";
//   fsmodelbench qdir <folder>: the toolkit's folder listing in name order, reading each
//       entry's size and modification time.
#include "app/FileSystemModel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

namespace {

int listWithModel(const QString &folder, qint64 &elapsed, qint64 &textsElapsed)
{
    QElapsedTimer timer;
    timer.start();
    FileSystemModel model;
    const int expected = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    bool loaded = false;
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&](const QString &path) {
        loaded = loaded || QDir(path) == QDir(folder);
    });
    model.sort(0, Qt::AscendingOrder);
    const QModelIndex root = model.setRootPath(folder);
    while (!loaded || model.rowCount(root) < expected)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The model sorts shortly after the last rows came in.
    QCoreApplication::processEvents();
    elapsed = timer.restart();
    int texts = 0;
    for (int row = 0; row < model.rowCount(root); ++row) {
        for (const int column : {0, 1, 3})
            texts += model.index(row, column, root).data().toString().isEmpty() ? 0 : 1;
    }
    textsElapsed = timer.elapsed();
    return texts > 0 ? model.rowCount(root) : 0;
}

int listWithQDir(const QString &folder, qint64 &elapsed)
{
    QElapsedTimer timer;
    timer.start();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    qint64 total = 0;
    for (const QFileInfo &entry : entries)
        total += entry.size() + entry.lastModified().toSecsSinceEpoch() % 2;
    elapsed = timer.elapsed();
    return total >= 0 ? entries.size() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != "model" && args[1] != "qdir")) {
        QTextStream(stderr) << "usage: fsmodelbench model|qdir <folder>\n";
        return 2;
    }
    qint64 elapsed = 0;
    if (args[1] == "qdir") {
        const int rows = listWithQDir(args[2], elapsed);
        QTextStream(stdout) << rows << ' ' << elapsed << '\n';
        return 0;
    }
    qint64 textsElapsed = 0;
    const int rows = listWithModel(args[2], elapsed, textsElapsed);
    QTextStream(stdout) << rows << ' ' << elapsed << ' ' << textsElapsed << '\n';
    return 0;
}
