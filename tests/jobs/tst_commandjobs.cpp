// The job commands that run without dialogs, through the real program started as the desktop
// starts it: extraction rows against the reference tool, XML job files checked by the tools
// of each format, exit codes of failed and unreadable jobs, and passwords kept out of the log.

#include "../qz/qzfixture.h"
#include "diskstate.h"
#include "extractedtree.h"
#include "testhelpers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every run of the program here gets this as its timeout, both through runCommand and through
// runAsNobody. Each test then checks result.finished, so a job that hangs fails the test instead
// of blocking it.
constexpr int JobTimeoutMs = 60000;

// Starts the program built at AMBRELIX_BIN with the given arguments. An empty working folder and
// an empty environment are the defaults. Tests pass extra variables through it, for example
// AmbrelixLog to turn on the log or QT_QPA_PLATFORM to pick the window platform.
testhelpers::ProcessResult runCommand(const QStringList &arguments, const QString &workingDirectory = QString(),
                                      const QProcessEnvironment &extra = QProcessEnvironment())
{
    return testhelpers::runProcess(QStringLiteral(AMBRELIX_BIN), arguments, extra, workingDirectory, JobTimeoutMs);
}

// True only when the tool both finished and exited with 0. A run that did not finish counts as a
// failure whatever its exit code, so a tool that hangs cannot pass a check.
bool toolSucceeds(const QString &program, const QStringList &arguments, const QString &workingDirectory = QString())
{
    const auto result = testhelpers::runTool(program, arguments, workingDirectory);
    return result.finished && result.exitCode == 0;
}

QString logFile()
{
    // Built from XDG_DATA_HOME. The tests that read this file remove it before their run, so its
    // contents come from that run alone.
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Ambrelix/Logs/Ambrelix.log");
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // Gives an empty array when the file cannot be opened. A log that was never written therefore
    // compares as empty, and any expected line is then missing from it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tree below root as extractedTree gives it, without the archive lying there itself.
QStringList treeWithout(const QString &root, const QString &archiveName, qint64 freshSince)
{
    QStringList lines = testhelpers::extractedTree(root, freshSince);
    // Walks backwards so that removeAt never shifts an index still to be visited. Only top-level
    // lines match: with archiveName "t.zip", a line "t.zip|…" is dropped, but "sub/t.zip|…" stays.
    for (int i = lines.size() - 1; i >= 0; --i)
        if (lines.at(i).startsWith(archiveName + QLatin1Char('|')))
            lines.removeAt(i);
    return lines;
}

// The files of a .qz archive as "name=content", read by the reference reader.
QStringList qzFiles(const QString &archive, const QString &password = QString())
{
    const QJsonObject listing = qzfixture::readReference(archive, password);
    // An unreadable archive becomes a single line carrying the reader's error. QCOMPARE then
    // prints the reason next to the expected list, instead of only showing an empty result.
    if (!listing.value(QStringLiteral("ok")).toBool())
        return {QStringLiteral("unreadable: ") + listing.value(QStringLiteral("error")).toString()};
    QStringList files;
    for (const QJsonValue &value : listing.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Folders are skipped, as diskFiles lists only files, so an empty folder never makes the
        // two lists differ.
        if (entry.value(QStringLiteral("isdir")).toBool())
            continue;
        // Backslashes become slashes so that names match the paths diskFiles builds, for example
        // "src/docs/deep/c.txt".
        const QString name = entry.value(QStringLiteral("name")).toString().replace(QLatin1Char('\\'), QLatin1Char('/'));
        // An entry whose CRC fails is listed as "name damaged" instead of its content. The
        // comparison then fails at exactly that entry. Good entries carry the base64 "data" field
        // decoded as UTF-8.
        if (!entry.value(QStringLiteral("crc_ok")).toBool())
            files << name + QStringLiteral(" damaged");
        else
            files << name + QLatin1Char('=')
                             + QString::fromUtf8(QByteArray::fromBase64(entry.value(QStringLiteral("data")).toString().toLatin1()));
    }
    // Sorted, so the order in which entries lie in the archive does not matter; diskFiles sorts
    // the same way.
    files.sort();
    return files;
}

// The files below root as "path=content", the form qzFiles gives.
QStringList diskFiles(const QString &root, const QString &prefix)
{
    QStringList files;
    // Takes files only, hidden ones included, from every subfolder. Empty folders add no line,
    // which matches qzFiles.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // Cuts the root and its slash from the path and puts the prefix in front. With root
        // ".../src", prefix "src/" and file ".../src/docs/b.txt", the line is "src/docs/b.txt="
        // followed by the 1800 bytes of "bravo\n".
        files << prefix + path.mid(root.size() + 1) + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    files.sort();
    return files;
}

} // namespace

// Runs the built program as a separate process for each row. initTestCase builds one source tree
// and one archive of it per format once. The tests then copy those archives into fresh folders of
// m_temp and compare the results against the reference tools.
class TestCommandJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void extractCommands_data();
    void extractCommands();
    void manyArchivesEachToTheirOwnFolder_data();
    void manyArchivesEachToTheirOwnFolder();
    void xmlCompressJobs_data();
    void xmlCompressJobs();
    void relativeJobFile_data();
    void relativeJobFile();
    void failedJobsExitOne_data();
    void failedJobsExitOne();
    void unlistableFolderFailsTheJob_data();
    void unlistableFolderFailsTheJob();
    void unreadableJobFileRunsNothing_data();
    void unreadableJobFileRunsNothing();
    void passwordJobKeepsPasswordOutOfLog();
    void platformNobodySees_data();
    void platformNobodySees();

private:
    QString freshFolder(const QString &name) const;
    QString writeJob(const QString &name, const QByteArray &body) const;

    // Holds the source tree, the archives and every folder and job file the tests write. All of it
    // is removed with the test object.
    QTemporaryDir m_temp;
    // Built by initTestCase with spaces, non-ASCII, empty-file and empty-folder cases, and dated
    // to a fixed past time.
    QString m_source;   // the tree every archive is made of
    // Holds t.7z, t.tar, t.tar.gz and t.zip, each with the entries of m_source at its root.
    QString m_archives; // one archive per maker
    // Set to one second before initTestCase starts. It is passed to extractedTree as freshSince
    // for every tree comparison.
    qint64 m_start = 0;
};

void TestCommandJobs::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // Taken before any file is written, so every file a test creates is at least this new.
    m_start = QDateTime::currentSecsSinceEpoch() - 1;
    m_source = m_temp.filePath(QStringLiteral("src"));
    m_archives = m_temp.filePath(QStringLiteral("archives"));
    QVERIFY(QDir().mkpath(m_archives));
    // a.txt is 240 bytes ("alpha\n" six bytes, forty times). The next files cover a name with
    // spaces, a non-ASCII name and an empty file.
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/a.txt", QByteArray("alpha\n").repeated(40)));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/name with spaces.txt", "blanks\n"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + QString::fromUtf8("/\u00fcn\u00ef.txt"), "unicode\n"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/zero.txt", ""));
    // b.txt is 1800 bytes, and c.txt lies two folders deep, so nested paths are checked.
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/docs/b.txt", QByteArray("bravo\n").repeated(300)));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/docs/deep/c.txt", "charlie\n"));
    // An empty folder. The archives hold it, and the tree comparisons see it, while the file-only
    // lists of qzFiles and diskFiles do not.
    QVERIFY(QDir().mkpath(m_source + "/empty"));
    // Times of the past, so that the trees compare the times the extraction gave.
    QVERIFY(toolSucceeds("find", {m_source, "-exec", "touch", "-d", "@1400000000", "{}", "+"}));

    // Top-level names are given relative to m_source, with m_source as the working folder below.
    // The archives thus start at a.txt, docs and so on, with no src/ in front.
    const QStringList names = QDir(m_source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QVERIFY(toolSucceeds("7z", QStringList{"a", "-t7z", m_archives + "/t.7z"} + names, m_source));
    QVERIFY(toolSucceeds("tar", QStringList{"cf", m_archives + "/t.tar"} + names, m_source));
    // -k keeps t.tar beside the new t.tar.gz, so both archives exist.
    QVERIFY(toolSucceeds("gzip", {"-k", m_archives + "/t.tar"}));
    // Python's zipfile writes each folder and file as its own entry, in sorted order, named
    // relative to src. Empty folders are therefore stored too.
    const QString zipScript = QStringLiteral(
            "import os, sys, zipfile\n"
            "src, out = sys.argv[1], sys.argv[2]\n"
            "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for folder, dirs, files in os.walk(src):\n"
            "        for name in sorted(dirs + files):\n"
            "            path = os.path.join(folder, name)\n"
            "            z.write(path, os.path.relpath(path, src))\n");
    QVERIFY(toolSucceeds(qzfixture::python(), {"-c", zipScript, m_source, m_archives + "/t.zip"}));
}

QString TestCommandJobs::freshFolder(const QString &name) const
{
    const QString path = m_temp.filePath(name);
    // Removing first means no row sees what an earlier row left in a folder of the same name.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString TestCommandJobs::writeJob(const QString &name, const QByteArray &body) const
{
    const QString path = m_temp.filePath(name);
    // Returns an empty string when the file cannot be written.
    return testhelpers::writeTextFile(path, body) ? path : QString();
}

void TestCommandJobs::extractCommands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("target");    // below the archive's folder; empty: that folder
    QTest::addColumn<QString>("reference"); // what the reference tool extracts
    const struct
    {
        const char *archive, *folder, *reference;
    } archives[] = {{"t.7z", "t", "t.7z"}, {"t.tar", "t", "t.tar"}, {"t.tar.gz", "t", "t.tar"}, {"t.zip", "t", "t.zip"}};
    for (const auto &a : archives) {
        QTest::addRow("eh %s", a.archive) << "eh" << a.archive << "" << a.reference;
        QTest::addRow("ed %s", a.archive) << "ed" << a.archive << a.folder << a.reference;
        QTest::addRow("em_here %s", a.archive) << "em_here" << a.archive << "" << a.reference;
        QTest::addRow("em_to_archive_dir %s", a.archive) << "em_to_archive_dir" << a.archive << a.folder << a.reference;
    }
}

void TestCommandJobs::extractCommands()
{
    QFETCH(QString, command);
    QFETCH(QString, archive);
    QFETCH(QString, target);
    QFETCH(QString, reference);
    const QString work = freshFolder(QStringLiteral("work"));
    // The archive is copied into a fresh folder so that its folder holds nothing else before the
    // run.
    QVERIFY(QFile::copy(m_archives + '/' + archive, work + '/' + archive));
    const QString expected = freshFolder(QStringLiteral("expected"));
    // The expected tree comes from the reference tool extracting the untouched archive of
    // m_archives.
    QVERIFY(testhelpers::referenceExtract(m_archives + '/' + reference, expected));

    const auto result = runCommand({"-c", command, work + '/' + archive});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // cleanPath turns "work/" with an empty target into the work folder itself.
    const QString targetFolder = QDir::cleanPath(work + '/' + target);
    // treeWithout drops the archive's own line, since for eh and em_here the archive lies in the
    // folder being compared.
    QCOMPARE(treeWithout(targetFolder, archive, m_start), testhelpers::extractedTree(expected, m_start));
}

// Each archive goes to its own place; a bare name is extracted into the working folder.
void TestCommandJobs::manyArchivesEachToTheirOwnFolder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("targets");
    // For em_here, t.7z lands in the working folder and sub/t.zip in sub. For em_to_archive_dir,
    // they land in t and sub/t, each beside its own archive.
    QTest::newRow("em_here") << "em_here" << QStringList{"", "sub"};
    QTest::newRow("em_to_archive_dir") << "em_to_archive_dir" << QStringList{"t", "sub/t"};
}

void TestCommandJobs::manyArchivesEachToTheirOwnFolder()
{
    QFETCH(QString, command);
    QFETCH(QStringList, targets);
    const QString work = freshFolder(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(work + "/sub"));
    QVERIFY(QFile::copy(m_archives + "/t.7z", work + "/t.7z"));
    QVERIFY(QFile::copy(m_archives + "/t.zip", work + "/sub/t.zip"));
    // The archives are named relative to the working folder, work, rather than by absolute paths.
    const auto result = runCommand({"-c", command, "t.7z", "sub/t.zip"}, work);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    const QStringList archives{"t.7z", "t.zip"};
    for (int i = 0; i < archives.size(); ++i) {
        const QString expected = freshFolder(QStringLiteral("expected"));
        QVERIFY(testhelpers::referenceExtract(m_archives + '/' + archives.at(i), expected));
        // The working folder also holds sub/, the second archive's place.
        const QStringList extracted = treeWithout(QDir::cleanPath(work + '/' + targets.at(i)), archives.at(i), m_start)
                                              .filter(QRegularExpression(i == 0 ? "^(?!sub)" : ""));
        QCOMPARE(extracted, testhelpers::extractedTree(expected, m_start));
    }
}

void TestCommandJobs::xmlCompressJobs_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("tester"); // the peer that checks the archive: tool and its options
    QTest::newRow("7z") << "7z" << "out.7z" << "7z t";
    QTest::newRow("zip") << "zip" << "out.zip" << "7z t";
    QTest::newRow("wim") << "wim" << "out.wim" << "7z t";
    QTest::newRow("tar") << "tar" << "out.tar" << "tar tvf";
    QTest::newRow("tar.xz") << "tar_xz" << "out.tar.xz" << "xz -t";
    QTest::newRow("tar.bz2") << "tar_bzip2" << "out.tar.bz2" << "bzip2 -t";
    QTest::newRow("tar.gz") << "tar_gzip" << "out.tar.gz" << "gzip -t";
    QTest::newRow("qz") << "qz" << "out.qz" << "";
    QTest::newRow("unknown word makes zip") << "rar" << "out.zip" << "7z t";
}

// The job file lies beside the source folder and names it relatively: the archive holds
// src/ and everything in it.
void TestCommandJobs::xmlCompressJobs()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    QFETCH(QString, tester);
    const QString out = freshFolder(QStringLiteral("out"));
    // The job names out/… and src relatively, and runCommand gets no working folder. The archive
    // can only land in m_temp's out if those paths are taken from the job file's folder.
    const QString job = writeJob(QStringLiteral("compress.xml"),
                                 QStringLiteral("<Main><operation>Compress</operation><format>%1</format>"
                                                "<target>out/%2</target><files><file>src</file></files></Main>")
                                         .arg(format, archive).toUtf8());
    const auto result = runCommand({"-c", "xml", job});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    const QString written = out + '/' + archive;
    QVERIFY(QFileInfo::exists(written));

    // qz is compared file by file with the "src/" prefix, because the archive holds the folder src
    // itself.
    if (format == QLatin1String("qz")) {
        QCOMPARE(qzFiles(written), diskFiles(m_source, "src/"));
        return;
    }
    // The tester string is split at blanks, for example "tar tvf" becomes the program tar with tvf
    // and the archive path as arguments.
    const QStringList testCommand = tester.split(' ');
    QVERIFY2(toolSucceeds(testCommand.first(), testCommand.mid(1) << written), qPrintable(tester));
    const QString unpacked = freshFolder(QStringLiteral("unpacked"));
    // Formats that 7z tests are unpacked by the reference extractor. The tar family is unpacked by
    // tar xf, which reads the xz, bzip2 and gzip variants.
    if (tester == QLatin1String("7z t"))
        QVERIFY(testhelpers::referenceExtract(written, unpacked));
    else
        QVERIFY(toolSucceeds("tar", {"xf", written, "-C", unpacked}));
    // The unpacked tree is compared below src/, since the archive keeps the folder name.
    QCOMPARE(testhelpers::describeTree(unpacked + "/src"), testhelpers::describeTree(m_source));
}

void TestCommandJobs::relativeJobFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    // Two rows, a 7z archive and a qz archive, written by the same pair of jobs.
    QTest::newRow("7z") << "7z" << "r.7z";
    QTest::newRow("qz") << "qz" << "r.qz";
}

// A job file named relative to the current folder gives relative paths: the job writes the
// archive, and a second job adds to it and puts it in place, leaving nothing else.
void TestCommandJobs::relativeJobFile()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    const QString out = freshFolder(QStringLiteral("out"));
    const QString job = QStringLiteral("<Main><operation>Compress</operation><format>%1</format>"
                                       "<target>out/%2</target><files><file>src/%3</file></files></Main>");
    // The same target is written twice: first with a.txt, then with the docs folder. The second
    // run must add to the archive the first one wrote.
    for (const QString &source : {"a.txt", "docs"}) {
        writeJob(QStringLiteral("relative.xml"), job.arg(format, archive, source).toUtf8());
        // The job is given by a bare name, and the working folder is m_temp, so the job's relative
        // paths resolve there.
        const auto result = runCommand({"-c", "xml", "relative.xml"}, m_temp.path());
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
    }
    // out must hold the archive and nothing more, hidden files included. No working copy or
    // temporary file may be left behind.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{archive});
    // Each source goes in under its own name: a.txt at the root and docs with its tree. The
    // expected list is "a.txt=…" plus every file of docs, prefixed "docs/".
    const QStringList expected = QStringList{"a.txt=" + QString("alpha\n").repeated(40)}
                                 + diskFiles(m_source + "/docs", "docs/");
    if (format == QLatin1String("qz")) {
        QCOMPARE(qzFiles(out + '/' + archive), expected);
        return;
    }
    const QString unpacked = freshFolder(QStringLiteral("unpacked"));
    QVERIFY(testhelpers::referenceExtract(out + '/' + archive, unpacked));
    // The unpacked root is listed with an empty prefix, so its lines match the form of the
    // expected list.
    QCOMPARE(diskFiles(unpacked, QString()), expected);
}

void TestCommandJobs::failedJobsExitOne_data()
{
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<bool>("relative"); // the job file named relative to the current folder
    QTest::addColumn<QByteArray>("said"); // a part of the error line, where it matters
    QTest::newRow("missing archive")
            << QByteArray("<Main><target>x</target><files><file>missing.7z</file></files></Main>") << false << QByteArray();
    QTest::newRow("extract target is a file")
            << QByteArray("<Main><target>src/a.txt</target><files><file>archives/t.7z</file></files></Main>") << false
            << QByteArray("Cannot extract: /");
    QTest::newRow("extract target is a file, tar.gz")
            << QByteArray("<Main><target>src/a.txt</target><files><file>archives/t.tar.gz</file></files></Main>") << false
            << QByteArray("src/a.txt is not a folder");
    QTest::newRow("extract target below a file")
            << QByteArray("<Main><target>src/a.txt/deeper</target><files><file>archives/t.7z</file></files></Main>")
            << false << QByteArray("src/a.txt is not a folder");
    QTest::newRow("damaged archive")
            << QByteArray("<Main><target>x</target><files><file>damaged.7z</file></files></Main>") << false << QByteArray();
    QTest::newRow("compress into a folder")
            << QByteArray("<Main><operation>Compress</operation><format>7z</format><target>src</target>"
                          "<files><file>src/a.txt</file></files></Main>") << false << QByteArray();
    // The target lies inside the folder being compressed. failedJobsExitOne checks after every row
    // that src/self.7z does not exist.
    const QByteArray intoItself("<Main><operation>Compress</operation><format>7z</format><target>src/self.7z</target>"
                                "<files><file>src</file></files></Main>");
    QTest::newRow("compress a folder into itself") << intoItself << false << QByteArray();
    QTest::newRow("compress a folder into itself, relative job file") << intoItself << true << QByteArray();
    // Its tar would be written anew from the sources alone.
    QTest::newRow("add to an existing tar.gz")
            << QByteArray("<Main><operation>Compress</operation><format>tar_gzip</format><target>archives/t.tar.gz</target>"
                          "<files><file>src/a.txt</file></files></Main>") << false << QByteArray();
}

void TestCommandJobs::failedJobsExitOne()
{
    QFETCH(QByteArray, job);
    QFETCH(bool, relative);
    QFETCH(QByteArray, said);
    // Removes the target x of the extraction rows, so no tree left by an earlier row lies there.
    QDir(m_temp.filePath("x")).removeRecursively();
    // damaged.7z is rebuilt for every row: a fresh copy of t.7z with the 64 bytes from offset 64
    // overwritten.
    QFile archive(m_temp.filePath("damaged.7z"));
    QFile::remove(archive.fileName());
    QVERIFY(QFile::copy(m_archives + "/t.7z", archive.fileName()));
    QVERIFY(archive.open(QIODevice::ReadWrite));
    QVERIFY(archive.seek(64));
    archive.write(QByteArray(64, '\x5a'));
    archive.close();
    // The original bytes are kept, so the add-to-tar.gz row can prove the archive was left as it
    // was.
    const QByteArray compressedTar = fileBytes(m_archives + "/t.tar.gz");

    const QString jobFile = writeJob(QStringLiteral("failing.xml"), job);
    // The log is removed so that it holds only what this run wrote. The loop below then checks
    // that each error line was logged by this job.
    QFile::remove(logFile());
    QProcessEnvironment logging;
    logging.insert(QStringLiteral("AmbrelixLog"), QStringLiteral("1"));
    // The relative row runs in m_temp with the bare file name. The others pass the absolute path
    // and keep the default working folder.
    const auto result = relative ? runCommand({"-c", "xml", "failing.xml"}, m_temp.path(), logging)
                                 : runCommand({"-c", "xml", jobFile}, QString(), logging);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    // The job says why, on standard error and in the log.
    const QList<QByteArray> lines = result.err.trimmed().split('\n');
    QVERIFY2(!result.err.trimmed().isEmpty(), "no error line");
    QVERIFY2(result.err.contains(said), result.err.constData());
    const QByteArray log = fileBytes(logFile());
    for (const QByteArray &line : lines)
        QVERIFY2(log.contains(line), line.constData());
    // Checked for every row, not only the into-itself rows, so no failing job may leave that
    // archive behind.
    QVERIFY(!QFileInfo::exists(m_source + "/self.7z"));
    QCOMPARE(fileBytes(m_archives + "/t.tar.gz"), compressedTar);
}

void TestCommandJobs::unlistableFolderFailsTheJob_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("archive");
    // The same check runs for a 7z archive and a qz archive.
    QTest::newRow("7z") << "7z" << "u.7z";
    QTest::newRow("qz") << "qz" << "u.qz";
}

// A folder among the sources that cannot be listed fails the job instead of going into the
// archive empty; the archive of an earlier run stays as it was. Root lists every folder, so
// the program runs as user nobody.
void TestCommandJobs::unlistableFolderFailsTheJob()
{
    QFETCH(QString, format);
    QFETCH(QString, archive);
    // Skipped unless the test runs as root and setpriv exists, since switching to uid 65534 needs
    // both.
    if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
        QSKIP("needs root and setpriv to run a job as another user");
    // Placed under /tmp rather than in m_temp, which may lie below a folder nobody cannot enter.
    QTemporaryDir root(QStringLiteral("/tmp/commandjobs-nobody-XXXXXX")); // reachable for nobody
    QVERIFY(testhelpers::writeFileWithFolders(root.filePath("src/a.txt"), "a"));
    QVERIFY(testhelpers::writeFileWithFolders(root.filePath("src/locked/secret.txt"), "secret"));
    const QString job = root.filePath(QStringLiteral("job.xml"));
    QVERIFY(testhelpers::writeTextFile(job, QStringLiteral("<Main><operation>Compress</operation><format>%1</format>"
                                                           "<target>%2</target><files><file>src</file></files></Main>")
                                                    .arg(format, archive).toUtf8()));
    // Collects the root and every entry below it, so the whole tree can be handed to uid and gid
    // 65534.
    QStringList entries{root.path()};
    QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    for (const QString &entry : entries)
        QCOMPARE(::lchown(QFile::encodeName(entry).constData(), 65534, 65534), 0);
    // Mode 0755 lets nobody, now the owner, work in the root folder.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    // Runs the program with real and effective uid and gid 65534 and no extra groups, in the
    // temporary root, on the absolute job path.
    const auto runAsNobody = [&] {
        return testhelpers::runProcess(QStringLiteral("/usr/bin/setpriv"),
                                       {"--reuid=65534", "--regid=65534", "--clear-groups", AMBRELIX_BIN, "-c",
                                        "xml", job},
                                       QProcessEnvironment(), root.path(), JobTimeoutMs);
    };
    const auto first = runAsNobody();
    // The first run, with everything readable, must succeed, or the test is skipped. This
    // separates a host where nobody cannot run the program from the behaviour under test. The run
    // also writes the earlier archive the second run must leave alone.
    if (!first.finished || first.exitCode != 0)
        QSKIP(qPrintable("the program cannot run as user nobody here: " + QString::fromLocal8Bit(first.err)));
    // This snapshot already includes the archive from the first run.
    const QStringList before = testhelpers::fullSnapshot(root.path());

    const QByteArray locked = QFile::encodeName(root.filePath("src/locked"));
    struct stat status;
    QCOMPARE(::stat(locked.constData(), &status), 0);
    // Mode 0 keeps nobody from listing src/locked. The original permission bits are saved first.
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    const auto result = runAsNobody();
    // The mode is restored before any check, so a failing check below still leaves the folder in
    // its first state.
    QCOMPARE(::chmod(locked.constData(), status.st_mode & 07777), 0);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    // An equal snapshot shows that the earlier archive is unchanged and that no partial file was
    // left.
    QCOMPARE(testhelpers::fullSnapshot(root.path()), before);
}

void TestCommandJobs::unreadableJobFileRunsNothing_data()
{
    QTest::addColumn<QString>("jobName");
    // An empty body writes nothing, so the job path names whatever already lies there: no file for
    // absent.xml, the src folder for "a folder".
    QTest::addColumn<QByteArray>("body"); // empty: no such file
    QTest::addColumn<QString>("message");
    QTest::newRow("no such file") << "absent.xml" << QByteArray() << "Cannot read the job file";
    QTest::newRow("a folder") << "src" << QByteArray() << "Cannot read the job file";
    // Bytes that are not XML must fail with "file:line:", here "garbage.xml:1:".
    QTest::newRow("not XML") << "garbage.xml" << QByteArray("\x01\x02 no xml <<<") << "garbage.xml:1:";
    // Read whole or not at all: the file, line and column of the fault, and nothing runs.
    const QByteArray compressHead("<Main><operation>Compress</operation><format>7z</format><target>never.7z</target>");
    // The document ends inside an unclosed password element, after a complete files list. Nothing
    // may run even though the sources and the target are already known.
    QTest::newRow("cut off in password")
            << "cut.xml" << compressHead + "<files><file>src</file></files><password>Secret" << "cut.xml:1:";
    QTest::newRow("cut off in files")
            << "cut.xml" << compressHead + "<files><file>src/a.txt</file><file>src/docs</file><file>src/ze"
            << "cut.xml:1:";
    QTest::newRow("undefined entity")
            << "entity.xml" << compressHead + "<password>Secret&bogus;</password><files><file>src</file></files></Main>"
            << "entity.xml:1:";
    QTest::newRow("external entity naming a file")
            << "external.xml"
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE Main [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>\n" + compressHead
                       + "<password>&ext;</password><files><file>src</file></files></Main>"
            << "external.xml:2:";
    QTest::newRow("entity of an outside DTD")
            << "external.xml"
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE Main SYSTEM \"file:///etc/hostname\">\n" + compressHead
                       + "<password>&ext;</password><files><file>src</file></files></Main>"
            << "external.xml:3:";
    // A compress job with an empty files element fails with "names no file".
    QTest::newRow("names no file")
            << "nofile.xml"
            << QByteArray("<Main><operation>Compress</operation><target>never.7z</target><files/></Main>")
            << "names no file";
    // Without an operation and without a files element, the job fails the same way.
    QTest::newRow("extract without files") << "nofile.xml" << QByteArray("<Main><target>never.7z</target></Main>")
                                           << "names no file";
}

void TestCommandJobs::unreadableJobFileRunsNothing()
{
    QFETCH(QString, jobName);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Rows with a body get their file written. Rows without one use the bare path in m_temp.
    const QString job = body.isEmpty() ? m_temp.filePath(jobName) : writeJob(jobName, body);
    // The snapshot of all of m_temp, taken after the job file is written and compared after the
    // run, proves nothing was created or changed, for example never.7z.
    const QStringList before = testhelpers::fullSnapshot(m_temp.path());

    const auto result = runCommand({"-c", "xml", job});
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 1);
    // The message column is matched against standard error as UTF-8.
    QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    QCOMPARE(testhelpers::fullSnapshot(m_temp.path()), before);
}

// The password travels in the job file only; the log of both jobs never shows it.
void TestCommandJobs::passwordJobKeepsPasswordOutOfLog()
{
    // This password is written into both job files below, and the log is then searched for it.
    const QString password = QStringLiteral("Sesame-4711");
    QFile::remove(logFile());
    QProcessEnvironment logging;
    logging.insert(QStringLiteral("AmbrelixLog"), QStringLiteral("1"));
    const QString out = freshFolder(QStringLiteral("out"));
    const QString compressJob = writeJob(
            QStringLiteral("secret.xml"),
            QStringLiteral("<Main><operation>Compress</operation><format>7z</format><password>%1</password>"
                           "<target>out/secret.7z</target><files><file>src</file></files></Main>")
                    .arg(password).toUtf8());
    auto result = runCommand({"-c", "xml", compressJob}, QString(), logging);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // 7z t must pass with the right password and fail with a wrong one, which shows the archive
    // really is encrypted.
    QVERIFY(toolSucceeds("7z", {"t", "-p" + password, out + "/secret.7z"}));
    QVERIFY(!toolSucceeds("7z", {"t", "-pwrong", out + "/secret.7z"}));

    // A job without an operation, so it extracts out/secret.7z into out/plain with the same
    // password.
    const QString extractJob = writeJob(
            QStringLiteral("unsecret.xml"),
            QStringLiteral("<Main><password>%1</password><target>out/plain</target>"
                           "<files><file>out/secret.7z</file></files></Main>")
                    .arg(password).toUtf8());
    result = runCommand({"-c", "xml", extractJob}, QString(), logging);
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    // The archive holds the folder src, so the extracted tree is compared below plain/src.
    QCOMPARE(testhelpers::describeTree(out + "/plain/src"), testhelpers::describeTree(m_source));

    QFile log(logFile());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // "xml path: " shows the log was written during these jobs, so the password's absence below
    // means something.
    QVERIFY2(text.contains("xml path: "), text.constData());
    QVERIFY2(!text.contains(password.toUtf8()), text.constData());
    // The password is also sought in base64 form, not only as plain text.
    QVERIFY(!text.contains(password.toUtf8().toBase64()));
}

// On a platform that shows no window to anyone, the commands that would open a window nobody
// sees end at once with one line that says why; the jobs without dialogs still run.
void TestCommandJobs::platformNobodySees_data()
{
    // Each row runs the program on one window platform and expects the given exit code. It also
    // expects either a single error line containing said, or nothing at all on standard error.
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("arguments"); // %1: the work folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // empty: nothing on standard error
    // %1 is filled with the platform name, for example "offscreen".
    const QString noScreen = QStringLiteral("There is no screen to show the main window on: the platform \"%1\"");
    // Six rows for each of the two platforms, twelve rows in all.
    for (const char *platform : {"offscreen", "minimal"}) {
        const QString reason = noScreen.arg(platform);
        QTest::addRow("%s: mistyped command", platform)
                << platform << QStringList{"-c", "xlm", "job.xml"} << 1 << "The command \"xlm\" is unknown";
        QTest::addRow("%s: bare path", platform) << platform << QStringList{"%1"} << 1 << reason;
        QTest::addRow("%s: o on a folder", platform) << platform << QStringList{"-c", "o", "%1"} << 1 << reason;
        QTest::addRow("%s: t", platform) << platform << QStringList{"-c", "t"} << 1 << reason;
        QTest::addRow("%s: no argument", platform) << platform << QStringList() << 1 << reason;
        // Extraction opens no window, so it must succeed with nothing on standard error.
        QTest::addRow("%s: eh still runs", platform) << platform << QStringList{"-c", "eh", "%1/t.7z"} << 0 << "";
    }
}

void TestCommandJobs::platformNobodySees()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const QString work = freshFolder(QStringLiteral("work"));
    QVERIFY(QFile::copy(m_archives + "/t.7z", work + "/t.7z"));
    // Every "%1" in the arguments becomes the fresh work folder that holds t.7z.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), work);
    QProcessEnvironment environment;
    // QT_QPA_PLATFORM chooses the platform the started program uses.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    const auto result = runCommand(arguments, work, environment);
    // A program that waited on a window nobody sees would run into the timeout here.
    QVERIFY2(result.finished, "the program keeps running");
    QVERIFY2(result.exitCode == exitCode, result.err.constData());
    if (said.isEmpty()) {
        // For "eh", standard error must be empty, and the tree must sit beside the archive in
        // work, down to docs/deep/c.txt.
        QCOMPARE(result.err, QByteArray());
        QVERIFY(QFileInfo(work + "/docs/deep/c.txt").isFile());
        return;
    }
    // Exactly one newline means exactly one line of error output.
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY2(result.err.contains(said.toUtf8()), result.err.constData());
}

// The tests drive the program as separate processes, so this test needs no widgets of its own.
QTEST_GUILESS_MAIN(TestCommandJobs)
#include "tst_commandjobs.moc"
