// An archive whose tree is far deeper than any path can name (2,000 folders "dd" in one another,
// 6,000 characters): opening its leaf says why it cannot be handed on, a drag out of it
// extracts the whole tree, and when the window is gone no temporary folder is left.

#include "app/archivedatamodel.h"
#include "app/mainwindow.h"

#include "../mainwindow/mainwindowfixture.h"
#include "dialogscript.h"
#include "dragfixture.h"
#include "testhelpers.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

const int Levels = 2000;

QString deepFolder()
{
    QStringList levels;
    for (int level = 0; level < Levels; ++level)
        levels << QStringLiteral("dd");
    return levels.join(QLatin1Char('/'));
}

// The entries of the toolkit's temporary folder that were not there before.
QStringList newTemporaryFolders(const QStringList &before)
{
    QStringList made;
    for (const QString &name : QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!before.contains(name))
            made << name;
    return made;
}

// Whether the leaf was extracted below folder, looked at one level at a time.
bool leafBelow(const QString &folder)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < Levels; ++level) {
        const int child = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    if (fd < 0)
        return false;
    struct stat status;
    const bool found = ::fstatat(fd, "leaf.txt", &status, 0) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return found;
}

} // namespace

class TestDeepArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void openedAndDraggedLeaveNothing();
};

void TestDeepArchive::initTestCase()
{
    clearSettings();
}

void TestDeepArchive::openedAndDraggedLeaveNothing()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = work.path() + "/deep.zip";
    const auto made = testhelpers::runTool(
        "python3", {"-c", "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'w')\nz.writestr(sys.argv[2],'leaf\\n')\nz.close()",
                    archive, deepFolder() + "/leaf.txt"});
    QVERIFY2(made.exitCode == 0, made.err.constData());

    const QStringList before = newTemporaryFolders({});
    MainWindow *window = showWindow(work.path());
    // The leaf: extracted, then refused with a message, as no program can reach it.
    window->setPanelPath(archive + '/' + deepFolder(), 0, false);
    QVERIFY(window->isArchivePanel(0));
    QTRY_COMPARE(shownNames(window, 0), QStringList{"leaf.txt"});
    selectNames(window, 0, {"leaf.txt"});
    QString text;
    {
        UrlRecorder recorder;
        DialogScript script;
        script.handle("Error", "OK", [&](QWidget *box) {
            text = qobject_cast<QMessageBox *>(box)->text();
            DialogScript::pressButton(box, "OK");
        });
        view(window, 0)->setFocus();
        QTest::keyClick(view(window, 0), Qt::Key_Return);
        QVERIFY2(script.pending().isEmpty() && script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
        QCOMPARE(recorder.urls.size(), 0);
    }
    QCOMPARE(text, QString("leaf.txt cannot be opened: its path is longer than programs can use."));
    const QStringList opened = newTemporaryFolders(before);
    QCOMPARE(opened.size(), 1);
    QVERIFY(leafBelow(QDir::tempPath() + '/' + opened.first()));

    // A drag of the top folder, read as a drop reads it, extracts the whole tree.
    window->setPanelPath(archive, 0, false);
    auto *model = qobject_cast<CArchiveDataModel *>(view(window, 0)->model());
    QVERIFY(model);
    QTRY_COMPARE(shownNames(window, 0), QStringList{"dd"});
    std::unique_ptr<MimeData> data(dragfixture::startDrag(*model, {"dd"}));
    QVERIFY(data);
    const QList<QUrl> urls = dragfixture::readAsDrop(data.get());
    QCOMPARE(urls.size(), 1);
    QVERIFY(leafBelow(QFileInfo(urls.first().toLocalFile()).path()));
    QCOMPARE(newTemporaryFolders(before).size(), 2);

    MainWindow::destroyInstance();
    QCOMPARE(newTemporaryFolders(before), QStringList());
}

QTEST_MAIN(TestDeepArchive)
#include "tst_deeparchive.moc"
