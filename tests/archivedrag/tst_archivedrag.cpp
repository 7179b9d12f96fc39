// Dragging entries out of an archive panel (lazy extraction into a private folder per drag,
// compared with what a peer extracts) and dropping files into one (the add request, checked
// by the peers' listings).

#include "app/FileSystemModel.h"
#include "app/FileTreeView.h"
#include "app/MimeData.h"
#include "app/archivedatamodel.h"
#include "app/mainwindow.h"
#include "core/passwordcache.h"
#include "fileops/CopyProgressDialog.h"
#include "jobs/ArchiveProgressDlg.h"

#include "../dialogs/dialogtesthelpers.h"
#include "dialogscript.h"
#include "diskstate.h"
#include "dragfixture.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <sys/stat.h>

using namespace dragfixture;

namespace {

// Progress windows run; any other modal window is a question nobody expected.
struct UnexpectedQuestions
{
    QStringList titles;
    QStringList texts; // of the message boxes among them
    ModalAnswerer answerer{[this](QWidget *modal) {
                               if (qobject_cast<ArchiveProgressDlg *>(modal))
                                   return;
                               titles << modal->windowTitle();
                               if (const auto *box = qobject_cast<QMessageBox *>(modal))
                                   texts << box->text();
                               modal->close();
                           },
                           120000};
};

int modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// Everything under the temporary folder except the drag's own folder.
QStringList outsideDragFolder(const QString &dragFolder)
{
    QStringList paths;
    const QString prefix = QFileInfo(dragFolder).fileName();
    for (const QString &path : pathsBelow(QDir::tempPath()))
        if (path != prefix && !path.startsWith(prefix + QLatin1Char('/')))
            paths << path;
    return paths;
}

// The paths (relative to the drag's folder) of the URLs; the folder from the first one.
QStringList relativeUrls(const QList<QUrl> &urls, const QString &folder)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile().mid(folder.size() + 1);
    return paths;
}

QString folderOf(const QList<QUrl> &urls, const QString &firstRelative)
{
    const QString first = urls.value(0).toLocalFile();
    return first.left(first.size() - firstRelative.size() - 1);
}

QStringList peerEntries(const QString &archive)
{
    if (!archive.endsWith(QLatin1String(".qz"))) {
        QStringList paths = archivemodelfixture::toolPaths(archive);
        paths.sort();
        return paths;
    }
    QStringList names;
    const QJsonObject listing = qzfixture::readReference(archive);
    if (!listing.value("ok").toBool())
        return {QStringLiteral("<unreadable>")};
    for (const QJsonValue &value : listing.value("entries").toArray())
        names << value.toObject().value("name").toString();
    names.sort();
    return names;
}

} // namespace

class TestArchiveDrag : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dragOut_data();
    void dragOut();
    void dataIsMadeOnlyOnceTheButtonIsUp();
    void twoDragsInOneSecond();
    void dragEndsWithoutDrop();
    void dropMimeData_data();
    void dropMimeData();
    void dropBackIntoTheSameArchive_data();
    void dropBackIntoTheSameArchive();
    void copyDropAfterAnArchiveDrag();
    void namesThatExtractToOne_data();
    void namesThatExtractToOne();
    void progressNamesEntries_data();
    void progressNamesEntries();

private:
    QString makeArchive(const QString &name, const QString &recipe);
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestArchiveDrag::init()
{
    m_work = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/work-XXXXXX"));
    QVERIFY(m_work->isValid());
    MainWindow::m_lastTimeLeftButtonWasPressed = 0;
    MainWindow::setDropEventEnded();
}

void TestArchiveDrag::cleanup()
{
    m_work.reset();
}

QString TestArchiveDrag::makeArchive(const QString &name, const QString &recipe)
{
    const QString archive = m_work->filePath(name);
    if (!buildArchive(recipe, archive, m_work->path()))
        return QString();
    return archive;
}

void TestArchiveDrag::dragOut_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("recipe");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("expected"); // the URLs, relative to the drag's folder
    QTest::addColumn<QString>("peer");         // extracts $A into $R; empty for a failing drag

    const QString sevenZip = QStringLiteral("7z x -y -o\"$R\" \"$A\" >/dev/null");
    const QString nested = QStringLiteral(
        "sh:mkdir -p t/d/e && echo 1 >t/d/e/g.txt && echo 22 >t/d/h.txt && echo 3 >t/top.txt && "
        "(cd t && 7z a \"$A\" d top.txt >/dev/null)");
    QTest::newRow("root file") << "a.zip" << "zip:f.txt|d/|d/g.txt" << "" << "" << QStringList{"f.txt"}
                               << QStringList{"f.txt"} << sevenZip;
    QTest::newRow("nested folder, shown from its parent")
        << "a.7z" << nested << "" << "d" << QStringList{"e", "h.txt"} << QStringList{"d/e", "d/h.txt"} << sevenZip;
    QTest::newRow("folder and file at the root")
        << "a.7z" << nested << "" << "" << QStringList{"d", "top.txt"} << QStringList{"d", "top.txt"} << sevenZip;
    QTest::newRow("colons") << "a.zip" << "zip:x:y|k/a:b.txt|other.txt" << "" << "" << QStringList{"x:y", "k"}
                            << QStringList{"x_y", "k"} << sevenZip;
    // Letter case makes two folders: a row of one brings nothing of the other.
    QTest::newRow("folders apart by letter case")
        << "a.zip" << "zip:Docs/x.txt|docs/y.txt|Docs/z.txt" << "" << "" << QStringList{"Docs"}
        << QStringList{"Docs"} << sevenZip;
    QTest::newRow("inside one of them") << "a.zip" << "zip:Docs/x.txt|docs/y.txt|Docs/z.txt" << "" << "docs"
                                        << QStringList{"y.txt"} << QStringList{"docs/y.txt"} << sevenZip;
    // A folder stored as /x and as x is one row, and brings both.
    QTest::newRow("folder stored as /x and x")
        << "m.tar"
        << "sh:mkdir -p x && echo f >x/f.txt && echo g >x/g.txt && "
           "tar -P -cf \"$A\" --transform 's,^x/f.txt,/x/f.txt,' x/f.txt x/g.txt"
        << "" << "" << QStringList{"x"} << QStringList{"x"}
        << QStringLiteral("tar xf \"$A\" -C \"$R\" 2>/dev/null");
    QTest::newRow("encrypted 7z, password cached")
        << "s.7z"
        << "sh:mkdir s && echo secret >s/s.txt && echo more >s/m.txt && "
           "(cd s && 7z a -pSECRET -mhe=on \"$A\" s.txt m.txt >/dev/null)"
        << "SECRET" << "" << QStringList{"s.txt"} << QStringList{"s.txt"}
        << QStringLiteral("7z x -pSECRET -y -o\"$R\" \"$A\" >/dev/null");
    const QString hostile = QStringLiteral(
        "sh:python3 -c \"import io, sys, tarfile\n"
        "t = tarfile.open(sys.argv[1], 'w')\n"
        "for name in ['../x', 'a/../../x', 'a/ok.txt', 'ok.txt']:\n"
        "    data = name.encode(); info = tarfile.TarInfo(name); info.size = len(data)\n"
        "    t.addfile(info, io.BytesIO(data))\n"
        "t.close()\" \"$A\"");
    QTest::newRow("hostile tar") << "h.tar" << hostile << "" << "" << QStringList{"a", "ok.txt"}
                                 << QStringList{"a", "ok.txt"}
                                 << QStringLiteral("tar xf \"$A\" -C \"$R\" a/ok.txt ok.txt");
    // The folder a shows a row ".." made by a/../../x: no drag starts from it.
    QTest::newRow("hostile tar, the row named ..") << "h.tar" << hostile << "" << "a" << QStringList{".."}
                                                  << QStringList() << "";
    // A name stored twice shows as one row: the drag extracts its later copy, as the peer does,
    // and asks nothing about the two copies.
    const QString twice = QStringLiteral(
        "sh:python3 -W ignore -c \"import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for name, data in [('a.txt', 'first'), ('d/x.txt', 'first in d'), ('a.txt', 'second'), ('d/x.txt', 'second in d')]:\n"
        "    z.writestr(name, data)\n"
        "z.close()\" \"$A\"");
    QTest::newRow("name stored twice") << "twice.zip" << twice << "" << "" << QStringList{"a.txt", "d"}
                                       << QStringList{"a.txt", "d"} << sevenZip;
    // One path in two spellings is one name stored twice: its later copy, whichever spelling.
    const QString spellings = QStringLiteral(
        "sh:python3 -c \"import io, sys, tarfile\n"
        "t = tarfile.open(sys.argv[1], 'w')\n"
        "for name, data in [('x/a.txt', b'EARLY'), ('/x/a.txt', b'LATER'), ('./x/b.txt', b'EARLY'), ('x/b.txt', b'LATER')]:\n"
        "    info = tarfile.TarInfo(name); info.size = len(data); t.addfile(info, io.BytesIO(data))\n"
        "t.close()\" \"$A\"");
    QTest::newRow("one path in two spellings") << "sp.tar" << spellings << "" << "x" << QStringList{"a.txt", "b.txt"}
                                               << QStringList{"x/a.txt", "x/b.txt"}
                                               << QStringLiteral("tar xf \"$A\" -C \"$R\" 2>/dev/null");
    QTest::newRow("own format, colon kept")
        << "q.qz"
        << R"(qz:{"entries": [{"name": "q/x:y", "data": "colon"}, {"name": "q/z.txt", "text": 3000, "seed": 2},
                              {"name": "top.txt", "data": "t"}]})"
        << "" << "" << QStringList{"q"} << QStringList{"q"} << "qz";
    // A backslash is part of a name, in the own format as in the others.
    QTest::newRow("own format, backslash kept")
        << "b.qz" << R"(qz:{"entries": [{"name": "back\\slash", "data": "b"}, {"name": "q/x\\y.txt", "data": "xy"}]})"
        << "" << "" << QStringList{"back\\slash", "q"} << QStringList{"back\\slash", "q"} << "qz";
    QTest::newRow("backslash kept") << "b.zip" << "zip:back\\slash|q/x\\y.txt" << "" << ""
                                    << QStringList{"back\\slash", "q"} << QStringList{"back\\slash", "q"} << sevenZip;
    QTest::newRow("damaged own format")
        << "d.qz" << R"(qz:{"entries": [{"name": "bad.txt", "text": 5000, "seed": 1, "truncate": 40}]})" << ""
        << "" << QStringList{"bad.txt"} << QStringList{"bad.txt"} << "";
    QTest::newRow("single stream")
        << "r.txt.gz" << "sh:echo gz >r.txt && gzip -c r.txt >\"$A\"" << "" << "" << QStringList{"r.txt"}
        << QStringList{"r.txt"} << QStringLiteral("gzip -dc \"$A\" >\"$R/r.txt\"");
    // The tar inside a tar.gz is shown, but an extraction unpacks it: the URL handed out never
    // appears, and that is a failed drag.
    QTest::newRow("tar shown inside a tar.gz")
        << "r.tar.gz" << "sh:mkdir g && echo gz >g/r.txt && tar czf \"$A\" -C g r.txt" << "" << ""
        << QStringList{"r.tar"} << QStringList{"r.tar"} << "";
}

void TestArchiveDrag::dragOut()
{
    QFETCH(QString, archiveName);
    QFETCH(QString, recipe);
    QFETCH(QString, password);
    QFETCH(QString, folder);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, expected);
    QFETCH(QString, peer);

    const QString archive = makeArchive(archiveName, recipe);
    QVERIFY(!archive.isEmpty());
    if (!password.isEmpty())
        setPasswordInTheCache(archive, password);
    UnexpectedQuestions questions;
    CArchiveDataModel model;
    QVERIFY(model.openArchive(archive, QString()));
    if (!folder.isEmpty())
        model.setCurrentDir(folder);

    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    for (const QString &row : rows)
        QVERIFY2(rowNamed(model, row).isValid(), qPrintable(rowNames(model).join(',')));
    const QStringList tempBefore = pathsBelow(QDir::tempPath());
    std::unique_ptr<MimeData> data(startDrag(model, rows));
    if (expected.isEmpty()) {
        QVERIFY(!data);
        QCOMPARE(pathsBelow(QDir::tempPath()), tempBefore);
        return;
    }
    QVERIFY2(data, qPrintable(rowNames(model).join(',')));
    const QList<QUrl> handedOut = data->urls();
    const QString dragFolder = folderOf(handedOut, expected.first());
    QCOMPARE(relativeUrls(handedOut, dragFolder), expected);
    QVERIFY(QFileInfo(dragFolder).fileName().startsWith(QStringLiteral("Ambrelix_")));
    QCOMPARE(modeOf(dragFolder), 0700);
    // Reading the data outside a drop makes nothing.
    QCOMPARE(pathsBelow(dragFolder), QStringList());
    QCOMPARE(model.getLastDragExtractionTime(), qint64(0));
    const QStringList outsideBefore = outsideDragFolder(dragFolder);

    QCOMPARE(readAsDrop(data.get()), handedOut);
    QCOMPARE(outsideDragFolder(dragFolder), outsideBefore);
    QVERIFY(model.getLastDragExtractionTime() >= started);

    if (peer.isEmpty()) {
        QVERIFY(!QFileInfo::exists(dragFolder));
        QVERIFY(model.getLastDragCancelationTime() >= started);
        // The failed drag is not extracted again.
        readAsDrop(data.get());
        QVERIFY(!QFileInfo::exists(dragFolder));
        return;
    }
    QVERIFY(questions.titles.isEmpty());
    QCOMPARE(model.getLastDragCancelationTime(), qint64(0));
    QCOMPARE(modeOf(dragFolder), 0700);
    for (const QUrl &url : handedOut)
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toLocalFile()));
    // Nothing but the dragged entries and the folders that lead to them.
    for (const QString &path : pathsBelow(dragFolder)) {
        bool expectedPath = false;
        for (const QString &wanted : expected)
            expectedPath = expectedPath || path == wanted || path.startsWith(wanted + '/')
                           || wanted.startsWith(path + '/');
        QVERIFY2(expectedPath, qPrintable(path));
    }

    const QString reference = m_work->filePath(QStringLiteral("reference"));
    QVERIFY(QDir().mkpath(reference));
    if (peer == QLatin1String("qz"))
        QVERIFY(extractQzReference(archive, reference));
    else
        QVERIFY(archivemodelfixture::runShell(QStringLiteral("A='%1'; R='%2'; %3").arg(archive, reference, peer),
                                              m_work->path()));
    QStringList peerLines = treeLines(reference);
    // The plug-in's extraction writes a ":" of a name as "_".
    if (!archive.endsWith(QLatin1String(".qz")))
        for (QString &line : peerLines)
            line = line.section('|', 0, 0).replace(':', '_') + '|' + line.section('|', 1);
    peerLines.sort();
    QCOMPARE(linesBelow(treeLines(dragFolder), expected), linesBelow(peerLines, expected));
    QVERIFY(!linesBelow(peerLines, expected).isEmpty());

    // A second read of the same drag extracts nothing again.
    const qint64 extractedAt = model.getLastDragExtractionTime();
    readAsDrop(data.get());
    QCOMPARE(model.getLastDragExtractionTime(), extractedAt);

    QVERIFY(CArchiveDataModel::isInDragFolder(handedOut.first().toLocalFile()));
    model.clearTemporaryData();
    QVERIFY(!QFileInfo::exists(dragFolder));
    QVERIFY(!CArchiveDataModel::isInDragFolder(handedOut.first().toLocalFile()));
}

// While the left button is down the data is only looked at (a drop target under a hovering
// drag): nothing is made until the button is up.
void TestArchiveDrag::dataIsMadeOnlyOnceTheButtonIsUp()
{
    const QString archive = makeArchive("a.zip", "zip:f.txt");
    QVERIFY(!archive.isEmpty());
    UnexpectedQuestions questions;
    CArchiveDataModel model;
    QVERIFY(model.openArchive(archive, QString()));
    QWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    std::unique_ptr<MimeData> data(startDrag(model, {"f.txt"}));
    QVERIFY(data);
    const QString file = data->urls().value(0).toLocalFile();

    // The button is down: neither the main window's recent sighting nor a panel's drop counts.
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    MainWindow::m_lastTimeLeftButtonWasPressed = QDateTime::currentMSecsSinceEpoch();
    readAsDrop(data.get());
    QVERIFY(!QFileInfo::exists(file));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));

    // Up, but neither a drop under way nor a press just seen.
    MainWindow::m_lastTimeLeftButtonWasPressed = 0;
    data->urls();
    QVERIFY(!QFileInfo::exists(file));

    // Up, just after the main window saw it down: a drop onto another program.
    MainWindow::m_lastTimeLeftButtonWasPressed = QDateTime::currentMSecsSinceEpoch();
    data->urls();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(questions.titles.isEmpty());
}

// Drags made in the same second each get a folder of their own; clearing or destroying a
// model removes its own folders and nothing else.
void TestArchiveDrag::twoDragsInOneSecond()
{
    const QString archive = makeArchive("a.zip", "zip:f.txt|g.txt");
    QVERIFY(!archive.isEmpty());
    UnexpectedQuestions questions;
    // A folder of the old one-name-per-second kind, as another run would leave it.
    const QString stranger = QDir::tempPath() + QStringLiteral("/Ambrelix_%1").arg(QDateTime::currentSecsSinceEpoch());
    QVERIFY(QDir().mkpath(stranger + "/keep"));

    auto first = std::make_unique<CArchiveDataModel>();
    auto second = std::make_unique<CArchiveDataModel>();
    QVERIFY(first->openArchive(archive, QString()));
    QVERIFY(second->openArchive(archive, QString()));
    QStringList files;
    std::vector<std::unique_ptr<MimeData>> drags;
    for (CArchiveDataModel *model : {first.get(), first.get(), second.get()}) {
        drags.emplace_back(startDrag(*model, {"f.txt"}));
        QVERIFY(drags.back());
        files << readAsDrop(drags.back().get()).value(0).toLocalFile();
        QVERIFY(QFileInfo::exists(files.last()));
    }
    QCOMPARE(QSet<QString>(files.begin(), files.end()).size(), 3);

    first->clearTemporaryData();
    QVERIFY(!QFileInfo::exists(QFileInfo(files.at(0)).path()));
    QVERIFY(!QFileInfo::exists(QFileInfo(files.at(1)).path()));
    QVERIFY(QFileInfo::exists(files.at(2)));
    first.reset();
    QVERIFY(QFileInfo::exists(files.at(2)));
    drags.clear();
    QCoreApplication::processEvents();
    QVERIFY(QFileInfo::exists(files.at(2))); // an extracted drag keeps its files past its end
    second.reset();
    QVERIFY(!QFileInfo::exists(QFileInfo(files.at(2)).path()));
    QVERIFY(QFileInfo::exists(stranger + "/keep"));
    QVERIFY(questions.titles.isEmpty());
}

// A drag that ends without a drop leaves no folder behind and no longer counts as started in
// its panel: a later drop onto the panel's empty space is an ordinary drop.
void TestArchiveDrag::dragEndsWithoutDrop()
{
    const QString archive = makeArchive("a.zip", "zip:f.txt");
    QVERIFY(!archive.isEmpty());
    const QString source = m_work->filePath("new.txt");
    QVERIFY(archivemodelfixture::writeFile(source, "new"));
    UnexpectedQuestions questions;
    CArchiveDataModel model;
    Adder adder;
    connect(&model, &CArchiveDataModel::addToArchive, &adder, &Adder::add);
    QVERIFY(model.openArchive(archive, QString()));

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(source)});
    std::unique_ptr<MimeData> first(startDrag(model, {"f.txt"}));
    QVERIFY(first);
    // Let go on its own panel, not on a folder: refused.
    QVERIFY(!model.dropMimeData(&files, Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(adder.requests, 0);
    first.reset();

    QPointer<MimeData> drag = startDrag(model, {"f.txt"});
    QVERIFY(drag);
    const QString dragFolder = QFileInfo(drag->urls().value(0).toLocalFile()).path();
    QVERIFY(QFileInfo::exists(dragFolder));
    drag->deleteLater(); // as a drag does with its data when it is over
    QVERIFY(QTest::qWaitFor([&] { return drag.isNull(); }));
    QVERIFY(!QFileInfo::exists(dragFolder));
    QVERIFY(model.dropMimeData(&files, Qt::CopyAction, -1, -1, QModelIndex()));
    QCOMPARE(adder.requests, 1);
    QVERIFY(peerEntries(archive).contains("new.txt"));
    QVERIFY(questions.titles.isEmpty());
}

void TestArchiveDrag::dropMimeData_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("target"); // "" the empty space, else the row's name in "sub"
    QTest::addColumn<QString>("urls");   // "existing", "missing", "web"
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("addedAt"); // folder the files land in; empty when none is added

    const QString zip = "a.zip", qz = "a.qz", tarxz = "a.tar.xz";
    const int copy = Qt::CopyAction, move = Qt::MoveAction, link = Qt::LinkAction;
    QTest::newRow("copy, empty space") << zip << copy << "" << "existing" << true << "sub";
    QTest::newRow("copy, file row") << zip << copy << "f.txt" << "existing" << true << "sub";
    QTest::newRow("copy, folder row") << zip << copy << "inner" << "existing" << true << "sub/inner";
    QTest::newRow("move, empty space") << zip << move << "" << "existing" << true << "sub";
    QTest::newRow("move, file row") << zip << move << "f.txt" << "existing" << true << "sub";
    QTest::newRow("move, folder row") << zip << move << "inner" << "existing" << true << "sub/inner";
    QTest::newRow("link, empty space") << zip << link << "" << "existing" << false << "";
    QTest::newRow("link, folder row") << zip << link << "inner" << "existing" << false << "";
    QTest::newRow("missing files") << zip << copy << "inner" << "missing" << false << "";
    QTest::newRow("web address") << zip << copy << "inner" << "web" << false << "";
    QTest::newRow("own format, file row") << qz << move << "f.txt" << "existing" << true << "sub";
    QTest::newRow("own format, folder row") << qz << copy << "inner" << "existing" << true << "sub/inner";
    QTest::newRow("own format, missing") << qz << copy << "" << "missing" << false << "";
    QTest::newRow("tar.xz, file row") << tarxz << copy << "a.tar" << "existing" << false << "";
    QTest::newRow("tar.xz, empty space") << tarxz << move << "" << "existing" << false << "";
    QTest::newRow("damaged zip") << "bad.zip" << copy << "" << "existing" << false << "";
}

void TestArchiveDrag::dropMimeData()
{
    QFETCH(QString, archiveName);
    QFETCH(int, action);
    QFETCH(QString, target);
    QFETCH(QString, urls);
    QFETCH(bool, result);
    QFETCH(QString, addedAt);

    const QString zip = "a.zip", qz = "a.qz";
    QString recipe;
    if (archiveName.endsWith(".qz"))
        recipe = R"(qz:{"entries": [{"name": "sub/f.txt", "data": "f"}, {"name": "sub/inner/", "data": ""},
                                    {"name": "sub/inner/g.txt", "data": "g"}]})";
    else if (archiveName.endsWith(".tar.xz"))
        recipe = "sh:mkdir -p t/sub/inner && echo f >t/sub/f.txt && echo g >t/sub/inner/g.txt && "
                 "tar cJf \"$A\" -C t sub";
    else
        recipe = "zip:sub/f.txt|sub/inner/|sub/inner/g.txt";
    const QString archive = makeArchive(archiveName, recipe);
    QVERIFY(!archive.isEmpty());
    if (archiveName == "bad.zip") {
        // The central directory's signature broken: the archive cannot be read or changed.
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const int central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        bytes[central + 2] = 'X';
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    }
    QByteArray before;
    {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        before = file.readAll();
    }
    const QStringList entriesBefore = peerEntries(archive);

    const QString sources = m_work->filePath("src");
    QVERIFY(archivemodelfixture::writeFile(sources + "/new.txt", "new file"));
    QVERIFY(archivemodelfixture::writeFile(sources + "/newdir/n.txt", "nested"));
    QList<QUrl> offered;
    if (urls == "existing")
        offered = {QUrl::fromLocalFile(sources + "/new.txt"), QUrl::fromLocalFile(sources + "/gone.txt"),
                   QUrl::fromLocalFile(sources + "/newdir")};
    else if (urls == "missing")
        offered = {QUrl::fromLocalFile(sources + "/gone.txt")};
    else
        offered = {QUrl("http://example.com/new.txt")};
    QMimeData data;
    data.setUrls(offered);

    UnexpectedQuestions questions;
    CArchiveDataModel model;
    Adder adder;
    connect(&model, &CArchiveDataModel::addToArchive, &adder, &Adder::add);
    model.openArchive(archive, QString());
    // A tar.xz shows the tar inside it.
    if (archiveName == zip || archiveName == qz)
        model.setCurrentDir(QStringLiteral("sub"));
    const QModelIndex parent = target.isEmpty() ? QModelIndex() : rowNamed(model, target);
    QVERIFY2(parent.isValid() == !target.isEmpty(), qPrintable(rowNames(model).join(',')));

    QCOMPARE(model.dropMimeData(&data, Qt::DropAction(action), -1, -1, parent), result);
    // Only a failed job has something to report.
    QCOMPARE(questions.titles.isEmpty(), archiveName != "bad.zip");
    // The sources stay, whatever the action.
    QVERIFY(QFileInfo::exists(sources + "/new.txt"));
    QVERIFY(QFileInfo::exists(sources + "/newdir/n.txt"));
    if (addedAt.isEmpty()) {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
        if (archiveName != "bad.zip")
            QCOMPARE(adder.requests, 0);
        return;
    }
    QCOMPARE(adder.requests, 1);
    QCOMPARE(adder.lastFolder, addedAt);
    QCOMPARE(adder.lastMove, action == Qt::MoveAction);
    QStringList expected = entriesBefore;
    for (const QString &name : {QStringLiteral("new.txt"), QStringLiteral("newdir"), QStringLiteral("newdir/n.txt")})
        expected << addedAt + '/' + name;
    QStringList entriesAfter = peerEntries(archive);
    for (QString &entry : entriesAfter)
        if (entry.endsWith('/'))
            entry.chop(1);
    for (QString &entry : expected)
        if (entry.endsWith('/'))
            entry.chop(1);
    expected.sort();
    QCOMPARE(entriesAfter, expected);
}

void TestArchiveDrag::dropBackIntoTheSameArchive_data()
{
    QTest::addColumn<QStringList>("dragged");  // rows at the root
    QTest::addColumn<QString>("shownFolder");  // the folder the receiving panel shows
    QTest::addColumn<QString>("ontoRow");      // the row dropped on; empty for the empty space
    QTest::addColumn<QString>("added");        // the entry that appears; empty for none

    QTest::newRow("into its own folder") << QStringList{"docs"} << "" << "" << "";
    QTest::newRow("onto itself") << QStringList{"docs"} << "" << "docs" << "";
    QTest::newRow("into a folder below itself") << QStringList{"docs"} << "docs" << "sub" << "";
    QTest::newRow("onto a sibling sharing its name's start") << QStringList{"docs"} << "" << "docs2"
                                                             << "docs2/docs/x.txt";
    QTest::newRow("file into another folder") << QStringList{"top.txt"} << "" << "docs2" << "docs2/top.txt";
}

void TestArchiveDrag::dropBackIntoTheSameArchive()
{
    QFETCH(QStringList, dragged);
    QFETCH(QString, shownFolder);
    QFETCH(QString, ontoRow);
    QFETCH(QString, added);

    const QString archive = makeArchive("a.zip", "zip:docs/x.txt|docs/sub/|docs2/y.txt|top.txt");
    QVERIFY(!archive.isEmpty());
    const QStringList entriesBefore = peerEntries(archive);
    UnexpectedQuestions questions;
    CArchiveDataModel source;
    CArchiveDataModel receiver;
    Adder adder;
    connect(&receiver, &CArchiveDataModel::addToArchive, &adder, &Adder::add);
    QVERIFY(source.openArchive(archive, QString()));
    QVERIFY(receiver.openArchive(archive, shownFolder));
    if (!shownFolder.isEmpty())
        receiver.setCurrentDir(shownFolder);
    std::unique_ptr<MimeData> data(startDrag(source, dragged));
    QVERIFY(data);
    const QModelIndex parent = ontoRow.isEmpty() ? QModelIndex() : rowNamed(receiver, ontoRow);
    QCOMPARE(parent.isValid(), !ontoRow.isEmpty());

    MainWindow::setDropEventStarted();
    const bool dropped = receiver.dropMimeData(data.get(), Qt::CopyAction, -1, -1, parent);
    MainWindow::setDropEventEnded();
    QVERIFY(questions.titles.isEmpty());
    QCOMPARE(dropped, !added.isEmpty());
    QStringList entriesAfter = peerEntries(archive);
    if (added.isEmpty()) {
        QCOMPARE(entriesAfter, entriesBefore);
        QCOMPARE(source.getLastDragExtractionTime(), qint64(0));
    } else {
        QVERIFY2(entriesAfter.contains(added), qPrintable(entriesAfter.join(',')));
    }
}

// Right after entries were dragged out of an archive panel, a copy drop onto a folder panel moves
// what lies in the drag's folder out of it; the user's own files dropped as a copy stay a copy.
void TestArchiveDrag::copyDropAfterAnArchiveDrag()
{
    const QString archive = makeArchive(QStringLiteral("a.zip"), QStringLiteral("zip:a.txt|b.txt"));
    QVERIFY(!archive.isEmpty());
    QVERIFY(QDir(m_work->path()).mkpath(QStringLiteral("dest")));
    const QString own = m_work->filePath(QStringLiteral("own.txt"));
    {
        QFile file(own);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
    }

    MainWindow::destroyInstance();
    MainWindow *window = MainWindow::getInstance();
    window->show(m_work->path());
    window->setPanelPath(archive, 0, true);
    auto *panel = qobject_cast<CArchiveDataModel *>(window->findChild<FileTreeView *>(QStringLiteral("fileTreeView"))->model());
    QVERIFY(panel);
    std::unique_ptr<MimeData> dragged(startDrag(*panel, {QStringLiteral("a.txt")}));
    QVERIFY(dragged);
    const QList<QUrl> extracted = readAsDrop(dragged.get());
    QVERIFY(QFileInfo::exists(extracted.value(0).toLocalFile()));
    QVERIFY(window->getLastDragExtractionTime() > 0);

    FileSystemModel folder;
    folder.setReadOnly(false);
    const QString destination = m_work->filePath(QStringLiteral("dest"));
    folder.setRootPath(destination);
    const QModelIndex target = folder.index(destination);
    QSignalSpy moves(&folder, &FileSystemModel::moveFiles);
    QSignalSpy copies(&folder, &FileSystemModel::copyFiles);

    QMimeData ownFiles;
    ownFiles.setUrls({QUrl::fromLocalFile(own)});
    QVERIFY(folder.dropMimeData(&ownFiles, Qt::CopyAction, -1, -1, target));
    QCOMPARE(copies.count(), 1);
    QCOMPARE(moves.count(), 0);

    QMimeData dragFiles;
    dragFiles.setUrls(extracted);
    QVERIFY(folder.dropMimeData(&dragFiles, Qt::CopyAction, -1, -1, target));
    QCOMPARE(copies.count(), 1);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.at(0).at(0).toStringList(), QStringList{extracted.value(0).toLocalFile()});

    dragged.reset();
    MainWindow::destroyInstance();
}

// Two entries whose names extract to one (":" is written as "_"), dragged at the root or in
// their folder and moved onto a folder, as a folder panel does after a drag: both arrive, each
// with its own bytes, through the copy's usual question, which names the entry.
void TestArchiveDrag::namesThatExtractToOne_data()
{
    QTest::addColumn<QString>("source");      // the archive dragged from
    QTest::addColumn<QString>("folder");      // the folder row dragged; empty: both files at the root
    QTest::addColumn<bool>("mine");           // the user's own file lies where both extract to
    QTest::addColumn<QStringList>("answers"); // to "File exists", in turn
    QTest::addColumn<QStringList>("asked");   // the entries the questions name
    QTest::addColumn<QString>("after");       // the target's files afterwards
    QTest::addColumn<QStringList>("told");    // what the drag's extraction says

    const QString renamed = QStringLiteral("%1a:b.txt was extracted as %1a_b_1.txt: the name %1a_b.txt is taken by "
                                           "another item of the archive");
    // The entry whose name needs no change keeps it; the changed one comes out under a numbered
    // name, as an extraction of both writes them. Only the user's own file is asked about.
    QTest::newRow("root") << "n.zip" << "" << false << QStringList() << QStringList()
                          << "a_b.txt=underscore a_b_1.txt=colon" << QStringList{renamed.arg("")};
    QTest::newRow("folder") << "n.tar" << "dir" << false << QStringList() << QStringList()
                            << "dir/ dir/a_b.txt=underscore dir/a_b_1.txt=colon" << QStringList{renamed.arg("dir/")};
    QTest::newRow("folder, onto the user's file")
        << "n.zip" << "dir" << true << QStringList{"Skip"} << QStringList{"dir/a_b.txt"}
        << "dir/ dir/a_b.txt=mine dir/a_b_1.txt=colon" << QStringList{renamed.arg("dir/")};
}

void TestArchiveDrag::namesThatExtractToOne()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(bool, mine);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, after);
    QFETCH(QStringList, told);

    const QString prefix = folder.isEmpty() ? QString() : folder + '/';
    const QString archive = makeArchive(source, QStringLiteral(
        "sh:python3 -c \"import io, sys, tarfile, zipfile\n"
        "entries = [('%1a:b.txt', b'colon'), ('%1a_b.txt', b'underscore')]\n"
        "if sys.argv[1].endswith('.zip'):\n"
        "    with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "        for name, data in entries: z.writestr(name, data)\n"
        "else:\n"
        "    with tarfile.open(sys.argv[1], 'w') as t:\n"
        "        for name, data in entries:\n"
        "            info = tarfile.TarInfo(name); info.size = len(data); t.addfile(info, io.BytesIO(data))\n"
        "\" \"$A\"").arg(prefix));
    QVERIFY(!archive.isEmpty());
    CArchiveDataModel model;
    QVERIFY(model.openArchive(archive, QString()));
    std::unique_ptr<MimeData> data(startDrag(model, folder.isEmpty() ? QStringList{"a:b.txt", "a_b.txt"}
                                                                     : QStringList{folder}));
    QVERIFY(data);
    const QString destination = m_work->filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));
    if (mine)
        QVERIFY(archivemodelfixture::writeFile(destination + "/dir/a_b.txt", "mine"));
    QStringList files;
    {
        UnexpectedQuestions questions;
        for (const QUrl &url : readAsDrop(data.get()))
            files << url.toLocalFile();
        QCOMPARE(questions.texts, told);
        QCOMPARE(questions.titles.size(), told.size());
    }

    testhelpers::DialogScript script;
    QStringList named;
    for (const QString &answer : answers)
        script.handle(QStringLiteral("File exists"), answer, [&named, answer](QWidget *dialog) {
            // A long line is shortened in the middle; the tool tip holds it whole.
            const QLabel *label = dialog->findChild<QLabel *>(QStringLiteral("lblLowerInfo"));
            named << (label->toolTip().isEmpty() ? label->text() : label->toolTip()).section('\n', 0, 0);
            testhelpers::DialogScript::pressButton(dialog, answer);
        });
    (new CopyProgressDialog(files, destination, nullptr, true))->exec();
    QCOMPARE(script.unexpected, QStringList());
    QVERIFY(script.pending().isEmpty());
    QCOMPARE(testhelpers::describeTree(destination), after);
    QStringList expectedNames;
    for (const QString &entry : asked)
        expectedNames << archive + '/' + entry;
    QCOMPARE(named, expectedNames);
    model.clearTemporaryData();
}

// The move out of a drag's folder, as a folder panel makes it of a drop, is shown as the copy
// the user made: titled so, and naming the entries being copied, never the private folder. The
// user's own files moved stay a move.
void TestArchiveDrag::progressNamesEntries_data()
{
    QTest::addColumn<QString>("dragged"); // the row dragged out; empty: the user's own file moved
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown"); // what the current-file line may read at the end

    QTest::newRow("file") << "a.txt" << "Copying..." << QStringList{"a.zip/a.txt"};
    QTest::newRow("folder") << "dir" << "Copying..." << QStringList{"a.zip/dir", "a.zip/dir/x.txt"};
    QTest::newRow("own file") << "" << "Moving..." << QStringList{"own.txt"};
}

void TestArchiveDrag::progressNamesEntries()
{
    QFETCH(QString, dragged);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    const QString archive = makeArchive(QStringLiteral("a.zip"), QStringLiteral("zip:a.txt|dir/|dir/x.txt"));
    QVERIFY(!archive.isEmpty());
    CArchiveDataModel model;
    QVERIFY(model.openArchive(archive, QString()));
    std::unique_ptr<MimeData> data;
    QStringList files;
    if (dragged.isEmpty()) {
        files << m_work->filePath(QStringLiteral("own.txt"));
        QVERIFY(archivemodelfixture::writeFile(files.first(), "mine"));
    } else {
        data.reset(startDrag(model, {dragged}));
        QVERIFY(data);
        UnexpectedQuestions questions;
        for (const QUrl &url : readAsDrop(data.get()))
            files << url.toLocalFile();
        QCOMPARE(questions.titles, QStringList());
    }
    const QString destination = m_work->filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(destination));

    auto *window = new CopyProgressDialog(files, destination, nullptr, true);
    // Kept open after the copy, so that its last state can be read.
    window->findChild<QCheckBox *>(QStringLiteral("cbDontClose"))->setChecked(true);
    QString shownTitle;
    QString currentFile;
    ModalAnswerer answerer([&](QWidget *modal) {
        if (modal != window) {
            modal->close();
            return;
        }
        const QString count = QStringLiteral("%1/%1").arg(dragged == "dir" ? 2 : 1);
        QTRY_COMPARE(window->findChild<QLabel *>(QStringLiteral("lbCountValue"))->text(), count);
        shownTitle = window->windowTitle();
        currentFile = window->findChild<QLabel *>(QStringLiteral("lbCurrentFile"))->text();
        window->close();
    });
    window->exec();
    QCOMPARE(answerer.titles, QStringList{title});
    QCOMPARE(shownTitle, title);
    QStringList expected;
    for (const QString &name : shown)
        expected << m_work->filePath(name);
    QVERIFY2(expected.contains(currentFile), qPrintable(currentFile));
    QCOMPARE(QFileInfo::exists(destination + '/' + (dragged.isEmpty() ? QStringLiteral("own.txt") : dragged)), true);
    model.clearTemporaryData();
}

QTEST_MAIN(TestArchiveDrag)
#include "tst_archivedrag.moc"
