// Opening and listing archives through the archive worker: every readable format through the
// real plug-in against the reference tool, volumes, passwords, and the own format through the
// built-in engine against its reference reader.

#include "archive/CArchiveOpenCallback.h"
#include "archive/MyWindows.h"
#include "archive/filearchive.h"
#include "archive/passworddialog.h"
#include "core/passwordcache.h"
#include "core/settings.h"

#include "../qz/qzfixture.h"
#include "listingref.h"
#include "testhelpers.h"

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <sys/stat.h>

namespace {

using testhelpers::runOffGuiThread;

// Sentinel answer: in a row's answer list it stands for cancelling the question, and it is also
// what a question gets once the list has run out.
const QString Refuse = QStringLiteral("<refuse>");

// Stands in for a job's progress window: answers password questions from a script and
// collects the messages.
class Window : public QObject
{
    Q_OBJECT

public:
    // Consumed front to back, one answer per question, whether it comes as a signal or as a
    // dialog.
    QStringList answers;
    // Counts every question, including one that found the list empty and was refused. For the row
    // {"wrong", Refuse} the value ends at 2.
    int prompts = 0;
    // The text of each progressError, in the order the worker sent it; tests compare the whole
    // list, so an extra or repeated message fails them.
    QStringList messages;

    void watch(FileArchive *worker)
    {
        // The password slot writes into reference arguments, so the emitting thread has to block
        // until the slot on the window's thread returns for the answer to reach it. Errors are
        // delivered the same way so that messages is complete when openArchive returns.
        connect(worker, &FileArchive::getPassword, this, &Window::getPassword, Qt::BlockingQueuedConnection);
        connect(worker, &FileArchive::progressError, this, &Window::progressError, Qt::BlockingQueuedConnection);
    }

    // Answers the worker's own password dialog, shown when it lists on the GUI thread.
    void answerDialogs()
    {
        // Polls the active modal widget every 10 ms. A modal dialog runs its own event loop, so
        // the timer keeps firing while openArchive is blocked in it.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<PasswordDialog *>(QApplication::activeModalWidget());
            // A tick without a password dialog consumes no answer, so prompts counts only the
            // dialogs actually seen.
            if (!dialog)
                return;
            const QString answer = nextAnswer();
            if (answer == Refuse) {
                // Refusing presses the dialog's cancel button instead of filling in the field.
                QTest::mousePress(dialog->findChild<QPushButton *>(QStringLiteral("pbCancel")), Qt::LeftButton);
                return;
            }
            // The field and the OK button are found by their object names; the answer is typed in
            // before OK is pressed.
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(answer);
            QTest::mousePress(dialog->findChild<QPushButton *>(QStringLiteral("pbOk")), Qt::LeftButton);
        });
        m_timer.start(10);
    }

public slots:
    // Refuse sets doCancel and leaves the password empty; any other answer is handed over as the
    // password.
    void getPassword(QString &password, bool &doCancel)
    {
        const QString answer = nextAnswer();
        doCancel = answer == Refuse;
        password = doCancel ? QString() : answer;
    }
    void progressError(QString message) { messages << message; }

private:
    QString nextAnswer()
    {
        // Counted before the list is checked, so a question that finds the list empty still counts
        // as a prompt.
        ++prompts;
        return answers.isEmpty() ? Refuse : answers.takeFirst();
    }
    QTimer m_timer;
};

// A tool that did not finish counts as a failure, the same as a nonzero exit code.
bool runShell(const QString &command, const QString &folder)
{
    const auto result = testhelpers::runTool(QStringLiteral("sh"), {"-c", command}, folder);
    return result.finished && result.exitCode == 0;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // The mkpath result is not checked: if the folder cannot be made, the open below fails.
    // Success also needs every byte written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class TestListing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listsLikeTheReference_data();
    void listsLikeTheReference();
    void currentFolderTar();
    void passwords_data();
    void passwords();
    void openCallbackAnswers();
    void missingVolumeIsReportedOnce_data();
    void missingVolumeIsReportedOnce();
    void failedOpenIsTriedAgain();
    void manyEntriesLetEventsThrough();
    void ownFormat_data();
    void ownFormat();
    void ownFormatRefused_data();
    void ownFormatRefused();
    void directoryAndFile_data();
    void directoryAndFile();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Shared by all test functions: src/ and enc.7z are made once in initTestCase, and each row
    // writes its archive under its own name so that rows do not meet.
    QTemporaryDir m_dir;
    // Used both to encrypt enc.7z and as the value the cache must hold after a successful open.
    const QString m_password = QStringLiteral("right pass");
};

void TestListing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // 120000 deterministic bytes: the same data on every run, and pseudo-random so compression
    // keeps it near full size and 40k or 64k volumes really span several parts.
    QByteArray random(120000, Qt::Uninitialized);
    quint32 state = 7;
    for (char &byte : random) {
        // Linear congruential step seeded with 7; only the top byte is kept, because the low bits
        // of such a generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const QString src = path(QStringLiteral("src"));
    // The tree has a hidden file at the top and one in a subfolder, an empty folder, a nested
    // binary file and a non-ASCII name.
    QVERIFY(writeFile(src + QStringLiteral("/a.txt"), "alpha\n"));
    QVERIFY(writeFile(src + QStringLiteral("/.hidden"), "dot file"));
    QVERIFY(writeFile(src + QStringLiteral("/dir/b.txt"), QByteArray("bravo ").repeated(300)));
    QVERIFY(writeFile(src + QStringLiteral("/dir/.inner"), "inside"));
    QVERIFY(writeFile(src + QStringLiteral("/dir/sub/c.bin"), random));
    QVERIFY(writeFile(src + QStringLiteral("/Ünïcode name.txt"), "u"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/dir/empty")));
    // -mhe=on also encrypts the headers, so even the names cannot be listed without the password.
    // The password is quoted because it contains a space.
    QVERIFY(runShell(QStringLiteral("7z a -bd -p'%1' -mhe=on ../enc.7z . >/dev/null").arg(m_password), src));
}

void TestListing::init()
{
    CSettings::setSilent(false);
}

void TestListing::listsLikeTheReference_data()
{
    QTest::addColumn<QString>("command"); // run in the test folder; the sources are in src/
    QTest::addColumn<QString>("archive");
    // The name the reference tool should give a single stream whose format stores none. For
    // example, plain.gz made with gzip -n lists as "plain" and t.tar.gz as "t.tar"; it is empty
    // when the archive names its own entries.
    QTest::addColumn<QString>("unnamedItem");
    QTest::newRow("7z") << "cd src && 7z a -bd ../t.7z . >/dev/null" << "t.7z" << "";
    QTest::newRow("zip with folder entries") << "cd src && zip -qr ../z.zip ." << "z.zip" << "";
    QTest::newRow("zip without folder entries") << "cd src && zip -qrD ../zd.zip ." << "zd.zip" << "";
    QTest::newRow("tar") << "cd src && tar -cf ../t.tar a.txt .hidden dir 'Ünïcode name.txt'" << "t.tar" << "";
    QTest::newRow("tar of the current folder") << "tar -C src -cf dot.tar ." << "dot.tar" << "";
    QTest::newRow("wim") << "cd src && 7z a -bd -twim ../w.wim . >/dev/null" << "w.wim" << "";
    QTest::newRow("tar.gz") << "tar -C src -czf t.tar.gz ." << "t.tar.gz" << "t.tar";
    QTest::newRow("gz keeping its name") << "gzip -c src/a.txt > named.gz" << "named.gz" << "";
    QTest::newRow("gz without a name") << "gzip -n -c src/a.txt > plain.gz" << "plain.gz" << "plain";
    QTest::newRow("bz2") << "bzip2 -c src/dir/b.txt > b.txt.bz2" << "b.txt.bz2" << "b.txt";
    QTest::newRow("xz") << "xz -c src/dir/b.txt > b.xz" << "b.xz" << "b";
    QTest::newRow("7z volumes through the first") << "cd src && 7z a -bd -v40k ../s.7z . >/dev/null" << "s.7z.001"
                                                  << "";
    // The xz stream is split into 50000-byte parts named cv.xz.001, cv.xz.002 and so on, and it is
    // opened through the first part.
    QTest::newRow("xz volumes, no name kept")
        << "xz -c src/dir/sub/c.bin > cv.xz && split -b 50000 -d -a 3 --numeric-suffixes=1 cv.xz cv.xz. && rm cv.xz"
        << "cv.xz.001" << "cv";
    // zip -s writes sz.z01, sz.z02 and so on, with sz.zip as the last part. It is opened through
    // sz.zip, so the plug-in asks for the earlier parts through the open callback.
    QTest::newRow("zip volumes asked by the plug-in") << "cd src && zip -qr -s 64k ../sz.zip ." << "sz.zip" << "";
}

void TestListing::listsLikeTheReference()
{
    QFETCH(QString, command);
    QFETCH(QString, archive);
    QFETCH(QString, unnamedItem);
    QVERIFY(runShell(command, m_dir.path()));
    bool toolOk = false;
    const QStringList expected = listingref::toolListing(path(archive), {}, unnamedItem, &toolOk);
    // Both checks are needed so that a failing or empty reference run cannot match an empty worker
    // listing.
    QVERIFY(toolOk);
    QVERIFY(!expected.isEmpty());

    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(path(archive)));
    QVERIFY(!lister.failed());
    QCOMPARE(listingref::workerListing(lister), expected);
    QCOMPARE(lister.getArchiveFileName(), path(archive));
    for (int i = 0; i < lister.getArchiveItemsCount(); ++i) {
        const ArchiveItemInfo item = lister.archiveItemInfo(i);
        // Hidden only when the whole path starts with a dot: ".hidden" is hidden, but "dir/.inner"
        // is not, because its path starts with "dir".
        QCOMPARE(item.hidden, item.path.startsWith(QLatin1Char('.')));
        // A plain listing leaves the in-archive path, the disk path and the creation time unset.
        QVERIFY(item.inArchivePath.isEmpty() && item.diskPath.isEmpty() && !item.created.isValid());
    }
}

// Tarballs of "." name every entry "./x": they list as x, and only a name that itself starts
// with a dot is hidden.
void TestListing::currentFolderTar()
{
    // A separate name from dot.tar, which the reference test already built in the same folder.
    QVERIFY(runShell(QStringLiteral("tar -C src -cf dot2.tar ."), m_dir.path()));
    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(path(QStringLiteral("dot2.tar"))));
    QMap<QString, bool> hidden;
    for (const ArchiveItemInfo &item : lister.m_archiveItems)
        hidden.insert(item.path, item.hidden);
    // Each "./x" entry must arrive as x, with the hidden flag taken from the name without the
    // "./".
    const QMap<QString, bool> expected{{"a.txt", false},      {".hidden", true},    {"dir", false},
                                       {"dir/b.txt", false},  {"dir/.inner", false}, {"dir/sub", false},
                                       {"dir/sub/c.bin", false}, {"dir/empty", false}, {"Ünïcode name.txt", false}};
    QCOMPARE(hidden, expected);
}

void TestListing::passwords_data()
{
    QTest::addColumn<bool>("onGuiThread");
    QTest::addColumn<QString>("cached");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<bool>("opened");
    const QString right = m_password;
    QTest::newRow("wrong then right, worker's own dialog") << true << "" << QStringList{"wrong", right} << 2 << true;
    QTest::newRow("wrong then right, job thread") << false << "" << QStringList{"wrong", right} << 2 << true;
    // The stale cached password is tried first without a prompt and fails, so only one question is
    // asked. With the right one cached, none is asked.
    QTest::newRow("wrong cached password") << false << "stale" << QStringList{right} << 1 << true;
    QTest::newRow("right cached password") << false << right << QStringList() << 0 << true;
    QTest::newRow("refused") << false << "" << QStringList{"wrong", Refuse} << 2 << false;
    QTest::newRow("refused in the dialog") << true << "" << QStringList{Refuse} << 1 << false;
}

// An archive with encrypted names: a wrong password is dropped (also from the cache) and asked
// again; only the last attempt decides whether the worker failed.
void TestListing::passwords()
{
    QFETCH(bool, onGuiThread);
    QFETCH(QString, cached);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    QFETCH(bool, opened);
    // Each row gets its own copy, named after its data tag, so its cache entry and its result do
    // not leak into other rows.
    const QString archive = path(QStringLiteral("enc-%1.7z").arg(QTest::currentDataTag()));
    QVERIFY(QFile::copy(path(QStringLiteral("enc.7z")), archive));
    setPasswordInTheCache(archive, cached);

    FileArchive worker(nullptr);
    Window window;
    window.answers = answers;
    window.watch(&worker);
    bool result = false;
    // On the GUI thread the worker shows its own dialog, which the timer answers; otherwise the
    // open runs on another thread and asks the window through the blocking signal.
    if (onGuiThread) {
        window.answerDialogs();
        result = worker.openArchive(archive);
    } else {
        runOffGuiThread([&] { result = worker.openArchive(archive); });
    }
    QCOMPARE(result, opened);
    QCOMPARE(window.prompts, prompts);
    QCOMPARE(worker.failed(), !opened);
    // Neither a wrong password nor a refusal is reported as an error message.
    QVERIFY(window.messages.isEmpty());
    if (opened) {
        QCOMPARE(getPasswordFromCache(archive), m_password);
        QCOMPARE(listingref::workerListing(worker), listingref::toolListing(archive, {"-p" + m_password}));
        // The same archive again is answered from the list already read.
        setPasswordInTheCache(archive, QStringLiteral("other"));
        QVERIFY(worker.openArchive(archive));
        QCOMPARE(window.prompts, prompts);
        QCOMPARE(getPasswordFromCache(archive), QStringLiteral("other"));
    } else {
        QCOMPARE(worker.getArchiveItemsCount(), 0);
    }
}

// Whatever property the plug-in asks the open callback for, it gets the archive's full path.
void TestListing::openCallbackAnswers()
{
    // The file is never created; the callback only has to return the long path it was given.
    const QString archive = path(QStringLiteral("long/") + QString(200, QLatin1Char('n')) + QStringLiteral(".zip"));
    FileArchive worker(nullptr);
    CMyComPtr<CArchiveOpenCallback> callback(new CArchiveOpenCallback(&worker, archive));
    for (const PROPID id : {PROPID(kpidName), PROPID(kpidPath), PROPID(kpidSize)}) {
        PROPVARIANT value{};
        QCOMPARE(callback->GetProperty(id, &value), S_OK);
        QCOMPARE(value.vt, VARTYPE(VT_BSTR));
        QCOMPARE(QString::fromWCharArray(value.bstrVal), archive);
        // Frees the BSTR the callback allocated for the value.
        VariantClear(&value);
    }
    // Preset to a non-null value, so the check below shows that a refused QueryInterface clears
    // the output.
    void *out = &worker;
    QCOMPARE(callback->QueryInterface(IID_IArchiveUpdateCallback2, &out), E_NOINTERFACE);
    QVERIFY(!out);
    QCOMPARE(callback->QueryInterface(IID_IArchiveOpenVolumeCallback, &out), S_OK);
    QCOMPARE(out, static_cast<void *>(static_cast<IArchiveOpenVolumeCallback *>(callback.operator->())));
    // QueryInterface added a reference, so this release drops back to the one still held by
    // callback.
    QCOMPARE(static_cast<IArchiveOpenVolumeCallback *>(out)->Release(), 1u);
}

void TestListing::missingVolumeIsReportedOnce_data()
{
    // Each command leaves the folder with a zip whose first part, name.z01, is missing.
    QTest::addColumn<QString>("command"); // run in the folder gap/, the sources are in src/
    QTest::addColumn<QString>("name");
    QTest::newRow("split zip without its first part")
        << "cd ../src && zip -qr -s 64k ../gap/m.zip . && rm ../gap/m.z01" << "m";
    // 111 bytes that would otherwise bring one message for each of thousands of parts
    QTest::newRow("one-part zip whose end record claims 60000 parts")
        << "cd ../src && zip -q ../gap/c.zip a.txt && cd ../gap && " + qzfixture::python()
               + " -c 'import struct; d = bytearray(open(\"c.zip\", \"rb\").read()); e = d.rfind(b\"PK\\5\\6\");"
                 " struct.pack_into(\"<HH\", d, e + 4, 60000, 60000); open(\"c.zip\", \"wb\").write(d)'"
        << "c";
}

// The zip plug-in asks for the volumes before the last one through the open callback, and
// goes on looking (for a self-extracting first part, for later parts) once one is missing:
// only the first missing volume is named.
void TestListing::missingVolumeIsReportedOnce()
{
    QFETCH(QString, command);
    QFETCH(QString, name);
    const QString folder = path(QStringLiteral("gap"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(runShell(command, folder));
    FileArchive worker(nullptr);
    Window window;
    window.watch(&worker);
    runOffGuiThread([&] { worker.openArchive(folder + QStringLiteral("/%1.zip").arg(name)); });
    // The listing goes on with what it can read and says what the plug-in found wrong.
    QCOMPARE(window.messages, (QStringList{QStringLiteral("Cannot open file %1/%2.z01").arg(folder, name),
                                           QStringLiteral("The archive has errors: Missing volume : %1/%2.z01").arg(folder, name)}));
    QVERIFY(worker.failed());
}

// A failed open does not leave the worker believing it holds that archive.
void TestListing::failedOpenIsTriedAgain()
{
    const QString archive = path(QStringLiteral("late.zip"));
    FileArchive lister(nullptr);
    // The file does not exist yet; the second attempt meets a file that starts like a zip but is
    // not one, and the third meets a real one-entry zip. The last open succeeding shows that
    // neither failure was kept.
    QVERIFY(!lister.openArchive(archive));
    QVERIFY(writeFile(archive, "PK\x03\x04 not a zip yet"));
    QVERIFY(!lister.openArchive(archive));
    QVERIFY(QFile::remove(archive));
    QVERIFY(runShell(QStringLiteral("cd src && zip -qr ../late.zip a.txt"), m_dir.path()));
    QVERIFY(lister.openArchive(archive));
    QCOMPARE(lister.getArchiveItemsCount(), 1);
}

// A listing on the GUI thread lets pending events through after entries 0, 10000 and 20000.
void TestListing::manyEntriesLetEventsThrough()
{
    const QString archive = path(QStringLiteral("many.zip"));
    const auto made = testhelpers::runTool(
        qzfixture::python(),
        {"-c", "import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
               "    for i in range(25000): z.writestr('d%02d/f%05d.txt' % (i // 1000, i), str(i))\n",
         archive});
    QVERIFY(made.exitCode == 0);

    QObject context;
    int rounds = 0;
    // Each run queues the next one, so one call is always pending, and rounds counts how many
    // times the listing let events through. Nothing runs before openArchive because no event loop
    // is entered until then.
    std::function<void()> count = [&] {
        ++rounds;
        QMetaObject::invokeMethod(&context, count, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&context, count, Qt::QueuedConnection);
    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(archive));
    QCOMPARE(rounds, 3);
    QCOMPARE(lister.getArchiveItemsCount(), 25000);
    for (int i : {0, 12345, 24999}) {
        const ArchiveItemInfo item = lister.archiveItemInfo(i);
        // For example, i = 12345 gives "d12/f12345.txt" with a size of 5, the length of "12345".
        QCOMPARE(item.path, QString::asprintf("d%02d/f%05d.txt", i / 1000, i));
        QCOMPARE(item.index, quint32(i));
        QCOMPARE(item.size, quint64(QByteArray::number(i).size()));
    }
}

void TestListing::ownFormat_data()
{
    // JSON that the fixture turns into an archive in the own format.
    QTest::addColumn<QByteArray>("layout");
    QTest::addColumn<QString>("openName");
    QTest::newRow("folders, a leading slash, an attribute folder")
        << QByteArray(R"({"entries":[{"name":"docs/","data":""},
            {"name":"docs/a.txt","data":"alpha alpha alpha","time":[2011,3,4,5,6,8]},
            {"name":"/lead/ing.txt","data":"z"},{"name":".dot","data":"d"},
            {"name":"attr-folder","data":"","extattr":2175008784},
            {"name":"rand.bin","random":70000,"seed":3,"time":[2100,1,2,3,4,6]}]})")
        << "own.qz";
    QTest::newRow("scrambled entries list without a password")
        << QByteArray(R"({"password":"key","entries":[{"name":"p.bin","random":3000,"seed":1}]})") << "key.qz";
    QTest::newRow("volumes through the first")
        << QByteArray(R"({"volume":1000,"entries":[{"name":"small","data":"first"},
            {"name":"cross.bin","random":3000,"seed":5},{"name":"after","data":"after"}]})")
        << "vol.qz.001";
    QTest::newRow("empty") << QByteArray(R"({"entries":[]})") << "none.qz";
}

void TestListing::ownFormat()
{
    QFETCH(QByteArray, layout);
    QFETCH(QString, openName);
    const QString archive = path(openName);
    // For volumes the writer gets the base name vol.qz, while the open goes through vol.qz.001.
    QVERIFY(qzfixture::writeReference(layout, openName.endsWith(".001") ? archive.chopped(4) : archive));
    const QJsonObject reference = qzfixture::readReference(archive);
    QVERIFY(reference.value("ok").toBool());
    QStringList expected;
    for (const QJsonValue &value : reference.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        QString name = entry.value("name").toString();
        // A trailing slash marks a folder and is dropped; a leading slash is dropped too, so
        // "/lead/ing.txt" lists as "lead/ing.txt".
        const bool isDir = entry.value("isdir").toBool() || name.endsWith(QLatin1Char('/'));
        if (name.endsWith(QLatin1Char('/')))
            name.chop(1);
        if (name.startsWith(QLatin1Char('/')))
            name.remove(0, 1);
        // DOS date and time fields: the year since 1980, month and day in date; hour, minute and
        // seconds halved in time. [2011,3,4,5,6,8] decodes to 2011-03-04 05:06:08 local time.
        const int time = entry.value("time").toInt();
        const int date = entry.value("date").toInt();
        const QDateTime local(QDate(1980 + (date >> 9), (date >> 5) & 15, date & 31),
                              QTime(time >> 11, (time >> 5) & 63, (time & 31) * 2), Qt::LocalTime);
        expected << listingref::describe(name, isDir, quint64(entry.value("usize").toDouble()),
                                         listingref::localSeconds(local));
    }
    expected.sort();

    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(archive));
    QVERIFY(!lister.failed());
    QCOMPARE(listingref::workerListing(lister), expected);
    for (int i = 0; i < lister.getArchiveItemsCount(); ++i) {
        QCOMPARE(lister.archiveItemInfo(i).index, quint32(i));
        // Index matches position, and the worker marks no entry of this format hidden, not even
        // ".dot".
        QVERIFY(!lister.archiveItemInfo(i).hidden);
    }
}

void TestListing::ownFormatRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not an archive") << "garbage";
    QTest::newRow("cut short") << "truncated";
    QTest::newRow("a FIFO") << "fifo";
}

// An own-format archive that cannot be read is an error, never an empty listing.
void TestListing::ownFormatRefused()
{
    QFETCH(QString, kind);
    const QString archive = path(kind + QStringLiteral(".qz"));
    if (kind == QLatin1String("garbage")) {
        // Starts with "PK" but is no archive at all.
        QVERIFY(writeFile(archive, QByteArray("PK not an archive at all").repeated(20)));
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(qzfixture::writeReference(R"({"entries":[{"name":"a","random":5000}]})", archive));
        // Dropping the last 10 bytes leaves an archive that starts correctly but cannot be read
        // through to its end.
        QVERIFY(QFile(archive).resize(QFileInfo(archive).size() - 10));
    } else {
        QVERIFY(::mkfifo(QFile::encodeName(archive).constData(), 0600) == 0);
    }
    FileArchive worker(nullptr);
    Window window;
    window.watch(&worker);
    bool opened = true;
    runOffGuiThread([&] { opened = worker.openArchive(archive); });
    QVERIFY(!opened);
    QVERIFY(worker.failed());
    // What cannot be read as a file is named as such; what begins like an archive is damaged.
    const QString expected = kind == QLatin1String("fifo")
                                     ? "Cannot open file " + archive
                                     : "Cannot open " + kind + ".qz: the qz archive is damaged";
    QCOMPARE(window.messages, QStringList{expected});
    QCOMPARE(worker.getArchiveItemsCount(), 0);
}

void TestListing::directoryAndFile_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("file");
    QTest::newRow("a folder") << "dir/sub" << "dir/sub" << "";
    // The directory and file come back in the letter case they were asked in, not as stored in the
    // archive.
    QTest::newRow("a file in a folder, other letter case") << "DIR/Sub/C.BIN" << "DIR/Sub" << "C.BIN";
    // A file at the root and a missing entry leave both outputs untouched; the "unchanged" presets
    // below make this visible.
    QTest::newRow("a file at the root") << "a.txt" << "unchanged" << "unchanged";
    QTest::newRow("no such entry") << "dir/none" << "unchanged" << "unchanged";
}

void TestListing::directoryAndFile()
{
    QFETCH(QString, asked);
    QFETCH(QString, dir);
    QFETCH(QString, file);
    QVERIFY(runShell(QStringLiteral("cd src && 7z a -bd ../df.7z . >/dev/null"), m_dir.path()));
    FileArchive lister(nullptr);
    QVERIFY(lister.openArchive(path(QStringLiteral("df.7z"))));
    QString gotDir = QStringLiteral("unchanged");
    QString gotFile = QStringLiteral("unchanged");
    lister.getDirectoryAndFile(asked, gotDir, gotFile);
    QCOMPARE(gotDir, dir);
    QCOMPARE(gotFile, file);
}

// With QApplication included, QTEST_MAIN creates a widget application, which the password dialog
// needs.
QTEST_MAIN(TestListing)
#include "tst_listing.moc"
