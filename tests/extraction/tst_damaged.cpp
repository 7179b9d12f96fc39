// Archives that are damaged or cannot be read: what the plug-in flags about an archive is told
// to the user, a listing goes on with a warning, an extraction writes what it can and fails;
// an archive the program cannot read is named as such; a gzip whose stored name is refused goes
// under the archive's own name.

#include "archive/filearchive.h"
#include "core/settings.h"

#include "diskstate.h"
#include "scriptedextract.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the damaged archives: a GNU tar whose second member has a 10,000-level path, a tar cut
// inside its second member, a zip without the end of its central directory, and a gzip whose
// header names "..".
const char *const kMakeArchives = R"(
import gzip, io, sys, tarfile, zipfile
out = sys.argv[1]
def member(t, name, data):
    info = tarfile.TarInfo(name); info.size = len(data); info.mtime = 1600000000
    t.addfile(info, io.BytesIO(data))
with tarfile.open(out + '/deep.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    member(t, 'ok.txt', b'ok')
    member(t, '/'.join(['d'] * 10000) + '/f', b'deep')
whole = io.BytesIO()
with tarfile.open(fileobj=whole, mode='w') as t:
    member(t, 'a.txt', b'a' * 100)
    member(t, 'b.bin', bytes(range(256)) * 100)
open(out + '/cut.tar', 'wb').write(whole.getvalue()[:512 * 3 + 5000])
whole = io.BytesIO()
with zipfile.ZipFile(whole, 'w') as z:
    z.writestr('a.txt', 'a' * 100)
    z.writestr('b.txt', 'b' * 1000)
open(out + '/cut.zip', 'wb').write(whole.getvalue()[:-30])
with open(out + '/named.txt.gz', 'wb') as raw:
    with gzip.GzipFile(filename='..', mode='wb', fileobj=raw, mtime=1600000000) as g:
        g.write(b'inside')
)";

// Every folder below root that its owner cannot enter.
QStringList foldersWithoutSearchBit(const QString &root)
{
    QStringList shut;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status;
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && !(status.st_mode & S_IXUSR))
            shut << path;
    }
    return shut;
}

} // namespace

class TestDamaged : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { UserActions::reset(); }
    void extractionFails_data();
    void extractionFails();
    void listingWarns();
    void unreadableArchive();
    void refusedStoredNameTakesArchiveName();

private:
    QString fixture(const QString &name) const { return m_dir.filePath(name); }
    QString fresh() { return m_dir.filePath(QStringLiteral("out-%1").arg(++m_runs)); }

    QTemporaryDir m_dir;
    int m_runs = 0;
};

void TestDamaged::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const auto made = testhelpers::runTool("python3", {"-c", kMakeArchives, m_dir.path()});
    QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
    CSettings::setSilent(false);
}

void TestDamaged::extractionFails_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("written"); // a file that could still be read
    QTest::newRow("deep tar") << "deep.tar" << "Headers error" << "ok.txt=ok";
    QTest::newRow("cut tar member") << "cut.tar" << "Unexpected end of archive" << "a.txt";
    QTest::newRow("cut zip") << "cut.zip" << "Unexpected end of archive" << "";
}

void TestDamaged::extractionFails()
{
    QFETCH(QString, archive);
    QFETCH(QString, problem);
    QFETCH(QString, written);

    extracttest::ScriptedJob job;
    const ExtractOptions options = extracttest::optionsFor(fixture(archive), fresh());
    job.run(options);
    QVERIFY(job.failed);
    QVERIFY2(job.messages.contains("The archive has errors: " + problem), qPrintable(job.messages.join('\n')));
    if (!written.isEmpty())
        QVERIFY(testhelpers::describeTree(options.targetDirectory).contains(written));
    QCOMPARE(foldersWithoutSearchBit(options.targetDirectory), QStringList());
}

// A listing shows what can be read and warns; it is no failure of the lister.
void TestDamaged::listingWarns()
{
    FileArchive lister;
    QStringList messages;
    connect(&lister, &FileArchive::progressError, this, [&](const QString &text) { messages << text; },
            Qt::BlockingQueuedConnection);
    bool opened = false;
    testhelpers::runOffGuiThread([&] { opened = lister.openArchive(fixture("deep.tar")); });
    QVERIFY(opened);
    QCOMPARE(messages, QStringList{"The archive has errors: Headers error"});
    QVERIFY(!lister.failed());
    QCOMPARE(lister.m_archiveItems.value(0).path, QString("ok.txt"));
}

// What cannot be read is said to be so, not to be of an unknown format: a FIFO in the place of
// an archive, and, through the program, a file its user may not read.
void TestDamaged::unreadableArchive()
{
    const QString fifo = fixture("fifo.7z");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);
    extracttest::ScriptedJob job;
    job.run(extracttest::optionsFor(fifo, fresh()));
    QVERIFY(job.failed);
    QCOMPARE(job.messages, QStringList{"Cannot open file " + fifo});

    const QString qz = fixture("fifo.qz");
    QVERIFY(::mkfifo(QFile::encodeName(qz).constData(), 0644) == 0);
    extracttest::ScriptedJob qzJob;
    qzJob.run(extracttest::optionsFor(qz, fresh()));
    QCOMPARE(qzJob.messages, QStringList{"Cannot open file " + qz});

    // Through the program, run as user nobody: an archive nobody may not read fails the job.
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        QSKIP("needs root and setpriv to run a job as another user");
    QTemporaryDir root(QStringLiteral("/tmp/damaged-nobody-XXXXXX")); // reachable for nobody
    const QString archive = root.filePath("secret.txt.gz");
    QVERIFY(QFile::copy(fixture("named.txt.gz"), archive));
    QCOMPARE(::chown(QFile::encodeName(root.path()).constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const auto extractAsNobody = [&](const QString &name) {
        const QString job = root.filePath(name + ".xml");
        testhelpers::writeTextFile(job, QStringLiteral("<Main><operation>Extract</operation><target>out-%1</target>"
                                                       "<files><file>%1</file></files></Main>")
                                            .arg(name).toUtf8());
        return testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"),
                                       {"--reuid=65534", "--regid=65534", "--clear-groups", AMBRELIX_BIN, "-c",
                                        "xml", job},
                                       QProcessEnvironment(), root.path(), 60000);
    };
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0644), 0);
    const auto readable = extractAsNobody("secret.txt.gz");
    if (!readable.finished || readable.exitCode != 0)
        QSKIP(qPrintable("the program cannot run as user nobody here: " + QString::fromLocal8Bit(readable.err)));
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0), 0);
    QDir(root.filePath("out-secret.txt.gz")).removeRecursively();
    const auto refused = extractAsNobody("secret.txt.gz");
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(testhelpers::describeTree(root.filePath("out-secret.txt.gz")), QString());
}

void TestDamaged::refusedStoredNameTakesArchiveName()
{
    extracttest::ScriptedJob job;
    const ExtractOptions options = extracttest::optionsFor(fixture("named.txt.gz"), fresh());
    job.run(options);
    QCOMPARE(job.messages, QStringList());
    QVERIFY(!job.failed);
    QCOMPARE(testhelpers::describeTree(options.targetDirectory), QString("named.txt=inside"));
}

QTEST_MAIN(TestDamaged)
#include "tst_damaged.moc"
