// A small window from another program that takes file drops, as a file manager or a mail
// program would: it reads the dropped URLs and copies (or, when asked to and offered, moves)
// the files into its folder, then writes the action it answered and the names it received.
//   drop_target <folder> <copy|move> <report file> <x> <y>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

namespace {

bool copyTree(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (!info.isDir())
        return QFile::copy(source, target);
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    bool ok = true;
    while (it.hasNext()) {
        it.next();
        ok = copyTree(it.filePath(), target + QLatin1Char('/') + it.fileName()) && ok;
    }
    return ok;
}

class DropTarget : public QLabel
{
public:
    DropTarget(const QString &folder, bool moves, const QString &report)
        : QLabel(QStringLiteral("Drop here"))
        , m_folder(folder)
        , m_moves(moves)
        , m_report(report)
    {
        setAcceptDrops(true);
        setAlignment(Qt::AlignCenter);
        setWindowTitle(moves ? QStringLiteral("Move target") : QStringLiteral("Copy target"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (!event->mimeData()->hasUrls())
            return;
        accept(event);
    }

    void dragMoveEvent(QDragMoveEvent *event) override { accept(event); }

    void dropEvent(QDropEvent *event) override
    {
        accept(event);
        // Reading the URLs is the request for the data.
        const QList<QUrl> urls = event->mimeData()->urls();
        QStringList lines{event->dropAction() == Qt::MoveAction ? QStringLiteral("move") : QStringLiteral("copy")};
        for (const QUrl &url : urls) {
            const QString source = url.toLocalFile();
            const QString target = m_folder + QLatin1Char('/') + QFileInfo(source).fileName();
            bool ok = event->dropAction() == Qt::MoveAction ? QDir().rename(source, target)
                                                            : copyTree(source, target);
            lines << (ok ? QStringLiteral("ok ") : QStringLiteral("failed ")) + url.toString();
        }
        QSaveFile file(m_report);
        if (file.open(QIODevice::WriteOnly)) {
            QTextStream(&file) << lines.join(QLatin1Char('\n')) << '\n';
            file.commit();
        }
    }

private:
    void accept(QDropEvent *event)
    {
        if (m_moves && event->possibleActions().testFlag(Qt::MoveAction))
            event->setDropAction(Qt::MoveAction);
        else
            event->setDropAction(Qt::CopyAction);
        event->accept();
    }

    QString m_folder;
    bool m_moves;
    QString m_report;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    DropTarget window(args[1], args[2] == QLatin1String("move"), args[3]);
    window.setGeometry(args[4].toInt(), args[5].toInt(), 300, 150);
    window.show();
    return app.exec();
}
