// Updating .qz archives: kept entries are copied as they are into a temporary archive beside
// the archive, which itself never changes; protected entries that move are scrambled again for
// their new place, or the update is refused; a failure or a cancel leaves no temporary archive.

#include "qzjob.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>

#include <sys/resource.h>

using namespace qzfixture;
using namespace qzjob;

class TestQzUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updates_data();
    void updates();
    void protectedUpdateRefused_data();
    void protectedUpdateRefused();
    void failuresLeaveTheArchiveAlone_data();
    void failuresLeaveTheArchiveAlone();

private:
    QTemporaryDir m_dir;
    // A source tree (a.txt, b.bin, c/d.txt, c/e.txt) and an archive of it, in a folder of their own.
    struct Fixture
    {
        QString src;
        QString archive;
        QByteArray bytes; // the archive as it was written
    };
    // emptyFiles: every file of the tree is empty.
    bool makeArchive(const QString &password, Fixture &fixture, int bigFile = 0, bool emptyFiles = false);
};

namespace {
const QString kTemporaryName = QStringLiteral("arc_tmp1.qz");

// The bytes an entry spans in an archive file, from its local header to the end of its data.
QByteArray entryBytes(const QByteArray &archive, const QJsonObject &entry)
{
    const int local = int(entry.value("offset").toDouble());
    const int nameLength = qFromLittleEndian<quint16>(archive.constData() + local + 34);
    const int extraLength = qFromLittleEndian<quint16>(archive.constData() + local + 36);
    return archive.mid(local, 38 + nameLength + extraLength + int(entry.value("csize").toDouble()));
}
}

void TestQzUpdate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    std::signal(SIGXFSZ, SIG_IGN);
}

bool TestQzUpdate::makeArchive(const QString &password, Fixture &fixture, int bigFile, bool emptyFiles)
{
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '-'
                                          + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    fixture.src = folder + "/src";
    fixture.archive = folder + "/arc.qz";
    const auto data = [emptyFiles](const QByteArray &bytes) { return emptyFiles ? QByteArray() : bytes; };
    QStringList files {makeFile(fixture.src + "/a.txt", data(QByteArray("first entry, ").repeated(200)))};
    files << makeFile(fixture.src + "/b.bin", data(bigFile ? randomBytes(bigFile, 7) : randomBytes(20000, 7)));
    files << fixture.src + "/c";
    files << makeFile(fixture.src + "/c/d.txt", data("d in the folder d in the folder"));
    files << makeFile(fixture.src + "/c/e.txt", data("e in the folder e in the folder"));
    CompressOptions options = optionsFor(fixture.archive, fixture.src, files, password);
    Job job;
    if (files.contains(QString()) || !job.update(options, {}))
        return false;
    fixture.bytes = fileBytes(fixture.archive);
    return !fixture.bytes.isEmpty();
}

void TestQzUpdate::updates_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("password");
    for (const QString &password : {QString(), QStringLiteral("pw123")}) {
        const QString kind = password.isEmpty() ? "plain archive" : "protected archive";
        QTest::newRow(qPrintable("add, " + kind)) << "add" << password;
        QTest::newRow(qPrintable("replace the first entry, " + kind)) << "replace" << password;
        QTest::newRow(qPrintable("delete the first of three, " + kind)) << "delete" << password;
        QTest::newRow(qPrintable("rename a folder with children, " + kind)) << "rename" << password;
    }
}

void TestQzUpdate::updates()
{
    QFETCH(QString, operation);
    QFETCH(QString, password);
    Fixture fixture;
    QVERIFY(makeArchive(password, fixture));
    QList<ArchiveItemInfo> items = listItems(fixture.archive);
    QCOMPARE(items.size(), 5);
    // dropping the first entry moves the others by its length, which must shift them against
    // the key, or scrambling them again would go unseen
    const QJsonArray written = readReference(fixture.archive).value("entries").toArray();
    const int firstLength = written.at(1).toObject().value("offset").toInt() - written.at(0).toObject().value("offset").toInt();
    QVERIFY(password.isEmpty() || firstLength % password.size() != 0);
    QStringList names {"a.txt", "b.bin", "c/", "c/d.txt", "c/e.txt"};
    QMap<QString, QByteArray> data {{"a.txt", fileBytes(fixture.src + "/a.txt")},
                                    {"b.bin", fileBytes(fixture.src + "/b.bin")}, {"c/", QByteArray()},
                                    {"c/d.txt", fileBytes(fixture.src + "/c/d.txt")},
                                    {"c/e.txt", fileBytes(fixture.src + "/c/e.txt")}};
    CompressOptions options = optionsFor(fixture.archive, fixture.src, {});
    bool moves = false;
    if (operation == "add") {
        options.filesToAdd << makeFile(fixture.src + "/new.txt", "a new entry, a new entry");
        names << "new.txt";
        data.insert("new.txt", "a new entry, a new entry");
    } else if (operation == "replace") {
        items[0].replace = true;
        items[0].diskPath = makeFile(fixture.src + "/a.txt", "replaced replaced replaced");
        names.removeFirst();
        names << "a.txt";
        data["a.txt"] = "replaced replaced replaced";
        moves = true;
    } else if (operation == "delete") {
        items.removeFirst();
        names.removeFirst();
        moves = true;
    } else if (operation == "rename") {
        items[2].newName = "x";
        items[3].newName = "x/d.txt";
        items[4].newName = "x/e.txt";
        names = QStringList {"a.txt", "b.bin", "x/", "x/d.txt", "x/e.txt"};
        data.insert("x/", QByteArray());
        data.insert("x/d.txt", data.value("c/d.txt"));
        data.insert("x/e.txt", data.value("c/e.txt"));
    }
    // the password is asked for only where protected bytes move or join the archive
    const bool asks = !password.isEmpty() && operation != "rename";
    // a temporary archive left by an earlier run is neither used nor changed
    const QString folder = QFileInfo(fixture.archive).absolutePath();
    QVERIFY(!makeFile(folder + '/' + kTemporaryName, "left over").isEmpty());
    Job job;
    job.passwordAnswers = QStringList {"wrong", password};
    QString updated;
    QVERIFY(job.update(options, items, &updated));
    QCOMPARE(job.messages, QStringList());
    QCOMPARE(job.questions, asks ? 2 : 0);

    QCOMPARE(fileBytes(fixture.archive), fixture.bytes);
    QCOMPARE(fileBytes(folder + '/' + kTemporaryName), QByteArray("left over"));
    QCOMPARE(updated, folder + "/arc_tmp2.qz");
    QString problem;
    const QJsonObject reference = validated(updated, password, problem);
    QVERIFY2(!reference.isEmpty(), qPrintable(problem));
    const QJsonArray entries = reference.value("entries").toArray();
    QCOMPARE(entries.size(), names.size());
    const QJsonArray before = readReference(fixture.archive, password).value("entries").toArray();
    const QByteArray after = fileBytes(updated);
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value("name").toString(), names.at(i));
        QCOMPARE(entryData(entry), data.value(names.at(i)));
        QCOMPARE(entry.value("pwflag").toInt(), password.isEmpty() ? 0 : 1);
        // an entry that stays where it was is the same bytes, local name included
        if (!moves && i < before.size())
            QCOMPARE(entryBytes(after, entry), entryBytes(fixture.bytes, before.at(i).toObject()));
    }
}

void TestQzUpdate::protectedUpdateRefused_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("messages"); // %1 the archive
    QTest::addColumn<bool>("emptyFiles");
    const QStringList wrong = QString("wrong,").repeated(10).split(',', Qt::SkipEmptyParts);
    const QStringList refused {"Wrong password: the archive %1 was not changed"};
    QTest::newRow("the user refuses to give the password") << QStringList() << QStringList() << false;
    QTest::newRow("only wrong passwords") << wrong << refused << false;
    // an empty file still holds scrambled bytes, which a wrong password would spoil
    QTest::newRow("only wrong passwords, every file empty") << wrong << refused << true;
}

void TestQzUpdate::protectedUpdateRefused()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, messages);
    QFETCH(bool, emptyFiles);
    Fixture fixture;
    QVERIFY(makeArchive("pw", fixture, 0, emptyFiles));
    QList<ArchiveItemInfo> items = listItems(fixture.archive);
    items.removeFirst();
    CompressOptions options = optionsFor(fixture.archive, fixture.src, {}, "also wrong");
    Job job;
    job.passwordAnswers = answers;
    QVERIFY(!job.update(options, items));
    QCOMPARE(job.messages, messages.replaceInStrings("%1", fixture.archive));
    // the job's own password is tried first, then each answer
    QCOMPARE(job.questions, answers.isEmpty() ? 1 : 10);
    QCOMPARE(fileBytes(fixture.archive), fixture.bytes);
    QCOMPARE(filesStartingWith(QFileInfo(fixture.archive).absolutePath(), "arc"), QStringList {"arc.qz"});
}

void TestQzUpdate::failuresLeaveTheArchiveAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("messages"); // %1 the archive's folder
    QTest::newRow("the copy reaches the file size limit")
        << "copy limit" << QStringList {"Cannot write file %1/arc.qz: File too large"};
    QTest::newRow("adding reaches the file size limit")
        << "add limit" << QStringList {"Cannot write file %1/arc.qz: File too large"};
    QTest::newRow("cancelled while copying") << "copy cancel" << QStringList();
    QTest::newRow("cancelled while adding") << "add cancel" << QStringList();
    QTest::newRow("volumes asked of an existing archive")
        << "volumes" << QStringList {"Error: cannot add to multi-volume archive %1/arc.qz"};
}

void TestQzUpdate::failuresLeaveTheArchiveAlone()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, messages);
    Fixture fixture;
    QVERIFY(makeArchive("pw", fixture, 3 << 20));
    const QString folder = QFileInfo(fixture.archive).absolutePath();
    QList<ArchiveItemInfo> items = listItems(fixture.archive);
    items.removeFirst(); // the kept entries move: copied piece by piece and scrambled again
    CompressOptions options = optionsFor(fixture.archive, fixture.src, {}, "pw");
    if (kind.startsWith("add"))
        options.filesToAdd << makeFile(fixture.src + "/more.bin", randomBytes(3 << 20, 8));
    if (kind == "add cancel")
        items.clear(); // nothing to copy, so the first pause comes from adding
    if (kind == "volumes")
        options.volumeSize = 1000;

    struct rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    if (kind.endsWith("limit")) {
        struct rlimit limited = saved;
        limited.rlim_cur = kind == "copy limit" ? rlim_t(fixture.bytes.size() / 2) : rlim_t(fixture.bytes.size() + (1 << 20));
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    Job job;
    job.progress.pauseRequest = kind.endsWith("cancel");
    // the job pauses at its first progress report, and is cancelled there
    std::atomic_bool done {false};
    bool updated = true;
    std::thread runner([&] {
        updated = job.update(options, items);
        done = true;
    });
    if (kind.endsWith("cancel")) {
        const bool adding = kind == "add cancel";
        for (int i = 0; i < 1000 && !done && (adding ? job.progress.completed == 0 : job.progress.packed == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        job.progress.cancelRequest = true;
    }
    runner.join();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(!updated);
    QCOMPARE(job.messages, messages.replaceInStrings("%1", folder));
    if (kind == "copy cancel")
        QCOMPARE(quint64(job.progress.packed), quint64(38 + 65536)); // one local header and one piece
    if (kind == "add cancel")
        QCOMPARE(quint64(job.progress.completed), quint64(1000000));
    QCOMPARE(fileBytes(fixture.archive), fixture.bytes);
    QCOMPARE(filesStartingWith(folder, "arc"), QStringList {"arc.qz"});
}

QTEST_GUILESS_MAIN(TestQzUpdate)
#include "tst_qzupdate.moc"
