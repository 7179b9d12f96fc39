// Turns a whole-folder selection in panel 0 of the main window into lists of files, the way the
// window's commands do, and prints how long each step took.
// Usage: selectionbench <folder> <rows> lists    prints "<rows> <select ms> <copy list ms> <drag ms>"
//        selectionbench <folder> <rows> delete   Ctrl+A, Shift+Delete, Yes; ends when the folder
//                                                is empty; prints "<rows> <ms from the key on>"
#include "openfolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <memory>

namespace {

// Answers the delete question with its first button, "Yes", as soon as it shows.
void answerYesWhenAsked()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->buttons().isEmpty())
            return;
        timer->deleteLater();
        box->buttons().constFirst()->click();
    });
    timer->start(5);
}

void pressKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int expected = QString::fromLatin1(argv[2]).toInt();
    const QByteArray mode = argv[3];
    MainWindow *window = MainWindow::getInstance();
    int rows = 0;
    QTreeView *view = openFolderAndWait(window, folder, expected, 120000, &rows);
    QElapsedTimer clock;
    if (rows < expected) {
        std::printf("%d\n", rows);
        return 1;
    }
    view->setFocus();
    clock.restart();
    view->selectAll();
    const qint64 selectMs = clock.elapsed();
    if (mode == "lists") {
        clock.restart();
        const QStringList files = window->getSelectedFiles();
        const qint64 listMs = clock.elapsed();
        clock.restart();
        const std::unique_ptr<QMimeData> drag(view->model()->mimeData(view->selectionModel()->selectedRows(0)));
        const qint64 dragMs = clock.elapsed();
        std::printf("%d %lld %lld %lld\n", int(files.size()), qint64(selectMs), qint64(listMs), qint64(dragMs));
        if (files.size() != expected || !drag || drag->urls().size() != expected)
            return 1;
    } else {
        answerYesWhenAsked();
        clock.restart();
        pressKey(view, Qt::Key_Delete, Qt::ShiftModifier);
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        while (!QDir(folder).entryList(all).isEmpty() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const qint64 deleteMs = clock.elapsed();
        std::printf("%d %lld\n", rows, qint64(deleteMs));
        if (!QDir(folder).entryList(all).isEmpty())
            return 1;
    }
    MainWindow::destroyInstance();
    return 0;
}
