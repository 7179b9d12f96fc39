/*
 * Tests archive recognition by name and by content, and the names the code proposes for extracted
 * items, volumes, free file names, extraction folders and new archives. initTestCase builds a
 * shared set of fixture files with external tools (7z, tar, gzip, bzip2, xz, zip, sh). detect
 * checks detectArchiveFormat, isArchive and the chosen SupportedFormats entry against that set.
 * The FIFO test starts a blocked writer and checks that detection does not open the FIFO. The
 * remaining tables work on names alone or on small throwaway directories.
 */
#include "core/settings.h"
#include "core/utils.h"
#include "testhelpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Succeeds only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs the command through sh in cwd. It succeeds only when the process finished and exited with
// 0, and a non-zero exit logs the command with its error output.
bool run(const QString &shellCommand, const QString &cwd)
{
    const auto result = testhelpers::runTool(QStringLiteral("sh"), {QStringLiteral("-c"), shellCommand}, cwd);
    if (result.exitCode != 0)
        qWarning() << shellCommand << result.err;
    return result.finished && result.exitCode == 0;
}

// True once the process sleeps in the kernel waiting for the other end of a FIFO.
bool waitUntilBlockedOnFifo(qint64 pid)
{
    QFile wchan(QStringLiteral("/proc/%1/wchan").arg(pid));
    // Up to half a minute: a busy machine may be slow to start the writer.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (wchan.open(QIODevice::ReadOnly)) {
            // The file's whole content is compared, and the writer is treated as blocked only if
            // it equals that literal.
            const bool waiting = wchan.readAll() == "wait_for_partner";
            wchan.close();
            if (waiting)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

class TestDetection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void detect_data();
    void detect();
    void fifoIsRefusedAtOnce();
    void archiveNames_data();
    void archiveNames();
    void singleStreamItemNames_data();
    void singleStreamItemNames();
    void volumes_data();
    void volumes();
    void freeNames_data();
    void freeNames();
    void extractionFolders_data();
    void extractionFolders();
    void suggestedArchivePaths_data();
    void suggestedArchivePaths();

private:
    QTemporaryDir m_dir;
    // Path of m_dir, to which every fixture name in detect is appended.
    QString m_root;
};

void TestDetection::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
    // 4004 bytes of text compressed into every fixture archive, so each archive has real content.
    QVERIFY(writeFile(m_root + "/payload.txt", QByteArray(4000, 'a') + "end\n"));
    // Each command runs inside m_root. Beyond real archives they make copies with changed names,
    // empty files, a folder named like an archive, short files written with printf and two
    // symbolic links, one of them dangling.
    const QStringList commands = {
        "7z a -bd -y f7z.7z payload.txt >/dev/null",
        "7z a -bd -y -twim fwim.wim payload.txt >/dev/null",
        "tar cf ftar.tar payload.txt && cp ftar.tar UPPER.TAR && cp ftar.tar tarnoext",
        "cp ftar.tar split.tar.001",
        "gzip -n -c payload.txt > notes.txt.gz && tar czf data.tar.gz payload.txt",
        "gzip -n -c payload.txt > gzip-unnamed",
        "bzip2 -c payload.txt > b.bz2 && xz -c payload.txt > x.xz && xz -c payload.txt > xz-unnamed",
        "zip -q - payload.txt > zipnoext && cp zipnoext z.qz",
        "mkdir folder.zip && : > empty.7z && : > empty",
        "printf 'Rar!\\032\\007\\001\\000rest' > r5.bin && printf 'Rar!\\032\\007\\000rest' > r4.bin",
        "printf 'not a rar' > junk.RAR && printf 'Rar!\\032\\007\\002' > short.rar",
        "ln -s zipnoext link-to-zip && ln -s missing dangling.zip",
    };
    // A failing command stops the whole test case and names the command.
    for (const QString &command : commands)
        QVERIFY2(run(command, m_root), qPrintable(command));
}

void TestDetection::detect_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format"); // -1: not an archive
    QTest::newRow("7z") << "f7z.7z" << 0;
    QTest::newRow("wim") << "fwim.wim" << 4;
    QTest::newRow("tar by extension") << "ftar.tar" << 3;
    QTest::newRow("tar upper case") << "UPPER.TAR" << 3;
    // The same tar bytes without an extension are not detected, so tar is recognised here only by
    // its name.
    QTest::newRow("tar without extension") << "tarnoext" << -1;
    QTest::newRow("tar first volume") << "split.tar.001" << 3;
    QTest::newRow("gzip") << "notes.txt.gz" << 2;
    QTest::newRow("tar.gz is gzip") << "data.tar.gz" << 2;
    QTest::newRow("gzip by bytes") << "gzip-unnamed" << 2;
    QTest::newRow("bzip2") << "b.bz2" << 1;
    QTest::newRow("xz") << "x.xz" << 5;
    QTest::newRow("xz by bytes") << "xz-unnamed" << 5;
    QTest::newRow("zip by bytes") << "zipnoext" << 6;
    QTest::newRow("own format starts like zip") << "z.qz" << 6;
    QTest::newRow("rar5 bytes") << "r5.bin" << 11;
    QTest::newRow("rar4 bytes") << "r4.bin" << 12;
    QTest::newRow("rar by extension") << "junk.RAR" << 11;
    QTest::newRow("short rar5 falls to extension") << "short.rar" << 11;
    QTest::newRow("empty by extension") << "empty.7z" << 0;
    // An empty file is accepted only when its extension names a format.
    QTest::newRow("empty without extension") << "empty" << -1;
    QTest::newRow("folder named zip") << "folder.zip" << -1;
    // The link is followed and its target's content decides.
    QTest::newRow("link to zip") << "link-to-zip" << 6;
    QTest::newRow("dangling link") << "dangling.zip" << -1;
    QTest::newRow("missing") << "missing.7z" << -1;
    QTest::newRow("plain text") << "payload.txt" << -1;
}

void TestDetection::detect()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const QString path = m_root + QLatin1Char('/') + name;
    // Starts from an unrelated entry with format set to 99. A failed detection must leave 99 in
    // place, and a successful one must overwrite both format and extension.
    ZipFormatInfo info = SupportedFormats[3];
    info.format = 99;
    QCOMPARE(detectArchiveFormat(path, &info), format >= 0);
    QCOMPARE(info.format, format >= 0 ? format : 99);
    if (format >= 0)
        QCOMPARE(info.extension, SupportedFormats[format].extension);
    // isArchive must agree with detectArchiveFormat on every row.
    QCOMPARE(isArchive(path), format >= 0);
}

void TestDetection::fifoIsRefusedAtOnce()
{
    const QString fifo = m_root + QStringLiteral("/p.zip");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(QFile::link(fifo, m_root + QStringLiteral("/fifo-link.7z")));
    // A writer waits in open() until a reader comes; detection must not be that reader.
    QProcess writer;
    // The FIFO path is passed as $0. The shell's open of fd 3 for writing blocks until a reader
    // appears, and only then prints "opened" and exits.
    writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3>\"$0\"; echo opened"), fifo});
    QVERIFY(writer.waitForStarted());
    // Without /proc or the expected wait state the test cannot prove the writer was blocked, so it
    // is skipped rather than failed.
    if (!waitUntilBlockedOnFifo(writer.processId()))
        QSKIP("cannot see the writer wait on the FIFO");
    QVERIFY(!isArchive(fifo));
    QVERIFY(!isArchive(m_root + QStringLiteral("/fifo-link.7z")));
    // If either isArchive call had opened the FIFO for reading, the writer would have finished.
    // Its output, "opened", is the failure message.
    QVERIFY2(!writer.waitForFinished(500), writer.readAllStandardOutput().constData());
    writer.kill();
    writer.waitForFinished();
    QVERIFY(!isArchive(QStringLiteral("/dev/null")));
    // An empty list counts as all archives.
    QVERIFY(areArchives({}));
    // One non-archive in the list makes the whole list false.
    QVERIFY(!areArchives({m_root + "/f7z.7z", fifo}));
}

// By the name alone, nothing read: what the desktop must never be handed back.
void TestDetection::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("archive");
    QTest::newRow("zip") << "/nowhere/a.zip" << true;
    QTest::newRow("upper case") << "A.ZIP" << true;
    QTest::newRow("tar.gz") << "x.tar.gz" << true;
    QTest::newRow("own format") << "x.qz" << true;
    QTest::newRow("rar") << "x.rar" << true;
    QTest::newRow("first volume") << "x.7z.001" << true;
    // A volume number alone does not make an archive name; it needs a known extension before it.
    QTest::newRow("bare volume number") << "x.001" << false;
    QTest::newRow("text") << "notes.txt" << false;
    QTest::newRow("zip in the middle") << "a.zip.txt" << false;
    QTest::newRow("no extension") << "zip" << false;
}

void TestDetection::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(bool, archive);
    QCOMPARE(hasArchiveExtension(name), archive);
}

void TestDetection::singleStreamItemNames_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("item");
    QTest::newRow("gz") << "notes.txt.gz" << "notes.txt";
    QTest::newRow("tar.gz") << "data.tar.gz" << "data.tar";
    QTest::newRow("upper case") << "LOG.XZ" << "LOG";
    QTest::newRow("tgz") << "d.tgz" << "d.tar";
    QTest::newRow("tpz") << "d.TPZ" << "d.tar";
    QTest::newRow("tbz") << "d.tbz" << "d.tar";
    QTest::newRow("tbz2") << "d.tbz2" << "d.tar";
    QTest::newRow("txz") << "/x/d.txz" << "/x/d.tar";
    // When no known extension can be stripped, "~" is appended so the item never takes the
    // archive's own name.
    QTest::newRow("signature only") << "file.bin" << "file.bin~";
    QTest::newRow("no extension") << "gzip-unnamed" << "gzip-unnamed~";
    // The volume number and the archive extension are both removed.
    QTest::newRow("first volume") << "x.gz.001" << "x";
    QTest::newRow("first volume of a tgz") << "x.tgz.001" << "x.tar";
    QTest::newRow("first volume, signature only") << "x.001" << "x~";
    QTest::newRow("all extension") << ".gz" << ".gz~";
    QTest::newRow("all extension in a folder") << "/x/.XZ" << "/x/.XZ~";
}

void TestDetection::singleStreamItemNames()
{
    QFETCH(QString, archive);
    QFETCH(QString, item);
    QCOMPARE(fileNameForArchive(archive), item);
    // Whatever the rule used, the item name must differ from the archive name.
    QVERIFY(fileNameForArchive(archive) != archive);
}

void TestDetection::volumes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("volume");
    QTest::newRow("001") << "v.zip.001" << true;
    QTest::newRow("123") << "/a/v.7z.123" << true;
    // Only a numeric suffix of exactly three digits marks a volume; one, two or four digits do
    // not.
    QTest::newRow("1") << "v.zip.1" << false;
    QTest::newRow("01") << "v.zip.01" << false;
    QTest::newRow("0001") << "v.zip.0001" << false;
    QTest::newRow("7z") << "v.7z" << false;
    QTest::newRow("letters") << "v.a01" << false;
}

void TestDetection::volumes()
{
    QFETCH(QString, path);
    QFETCH(bool, volume);
    QCOMPARE(isMultiVolumeArchive(path), volume);
}

void TestDetection::freeNames_data()
{
    QTest::addColumn<QStringList>("existing"); // made before the call; a trailing "/" makes a folder
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("onlyIfExists");
    QTest::addColumn<QString>("expected");
    // The number goes before the last extension only, so a double extension is split.
    QTest::newRow("before last extension") << QStringList{"a.tar.gz"} << "a.tar.gz" << "_%1" << true
                                           << "a.tar_1.gz";
    QTest::newRow("next number") << QStringList{"a.zip", "a_1.zip", "a_2.zip"} << "a.zip" << "_%1" << true
                                 << "a_3.zip";
    QTest::newRow("folder") << QStringList{"New folder/"} << "New folder" << " (%1)" << true
                            << "New folder (1)";
    QTest::newRow("free stays") << QStringList() << "free.txt" << "_%1" << true << "free.txt";
    // With onlyIfExists false the name is numbered even though it is free.
    QTest::newRow("always numbered") << QStringList() << "free.txt" << "_tmp%1" << false << "free_tmp1.txt";
    QTest::newRow("empty pattern") << QStringList{"b.txt"} << "b.txt" << "" << true << "b.txt";
    // A trailing "@" makes a dangling symbolic link. It still takes the name, so numbering skips
    // to 2.
    QTest::newRow("dangling link counts") << QStringList{"c_1.txt@"} << "c.txt" << "_%1" << false
                                          << "c_2.txt";
}

void TestDetection::freeNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(bool, onlyIfExists);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString base = dir.path() + QLatin1Char('/');
    // Builds the existing entries inside a fresh directory per row.
    for (const QString &name : existing) {
        if (name.endsWith('/'))
            QVERIFY(QDir().mkpath(base + name));
        else if (name.endsWith('@'))
            QVERIFY(QFile::link(base + "nowhere", base + name.chopped(1)));
        else
            QVERIFY(writeFile(base + name, "x"));
    }
    // Both the given and the expected names are relative to the same directory.
    QCOMPARE(getRenameFileName(base + path, pattern, onlyIfExists), base + expected);
}

void TestDetection::extractionFolders_data()
{
    QTest::addColumn<QStringList>("existing"); // a trailing "/" makes a folder
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("subfolder");
    QTest::addColumn<bool>("appendNumber");
    QTest::addColumn<QString>("expected");
    // An empty expected value means the archive's own folder is proposed.
    QTest::newRow("beside") << QStringList() << "photos.2019.zip" << false << false << "";
    // The folder name is cut at the first dot, not the last.
    QTest::newRow("first dot") << QStringList() << "photos.2019.zip" << true << false << "photos";
    QTest::newRow("existing kept") << QStringList{"a/"} << "a.zip" << true << false << "a";
    QTest::newRow("existing numbered") << QStringList{"a/", "a_1/"} << "a.zip" << true << true << "a_2";
    QTest::newRow("free not numbered") << QStringList() << "a.zip" << true << true << "a";
    // With no dot there is nothing to strip, so the proposal would be the archive itself and is
    // numbered instead.
    QTest::newRow("no dot proposes itself") << QStringList{"archive"} << "archive" << true << false
                                            << "archive_1";
    // A plain file holding the name forces a number even when appendNumber is off.
    QTest::newRow("file in the way") << QStringList{"b"} << "b.tar.gz" << true << false << "b_1";
    QTest::newRow("all extension") << QStringList{".zip"} << ".zip" << true << false << "_1";
}

void TestDetection::extractionFolders()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, archive);
    QFETCH(bool, subfolder);
    QFETCH(bool, appendNumber);
    QFETCH(QString, expected);
    // Sets the setting the appendNumber column controls before the proposal is made.
    CSettings::setBoolValue(QStringLiteral("AppendNumberToDirectory"), appendNumber, false);
    QTemporaryDir dir;
    const QString base = dir.path();
    for (const QString &name : existing) {
        if (name.endsWith('/'))
            QVERIFY(QDir().mkpath(base + '/' + name));
        else
            QVERIFY(writeFile(base + '/' + name, "x"));
    }
    const QString proposed = directoryToExtractAccordingToArchive(base + '/' + archive, subfolder);
    QCOMPARE(proposed, expected.isEmpty() ? base : base + '/' + expected);
    if (subfolder) {
        // The proposal may be an existing folder or a free name, but never the archive or another
        // file.
        QVERIFY(proposed != base + '/' + archive);
        QVERIFY(QFileInfo(proposed).isDir() || !QFileInfo::exists(proposed));
    }
}

void TestDetection::suggestedArchivePaths_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << QStringList{"/"} << "/t" << "/t";
    // With the root as the only item and no target, the result is empty.
    QTest::newRow("root without target") << QStringList{"/"} << "" << "";
    QTest::newRow("one file") << QStringList{"/x/f.txt"} << "/t" << "/t/f.txt";
    QTest::newRow("one folder") << QStringList{"/x/dir/"} << "/t" << "/t/dir";
    // Several files in one folder get that folder's name under the target.
    QTest::newRow("several") << QStringList{"/x/y/a", "/x/y/b"} << "/t" << "/t/y";
    QTest::newRow("several in root") << QStringList{"/a", "/b"} << "/t" << "/t";
}

void TestDetection::suggestedArchivePaths()
{
    QFETCH(QStringList, files);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QCOMPARE(getSuggestedArchivePath(files, target), expected);
    // With SupportedFormats[2] the extension is appended to the full name, while with
    // SupportedFormats[0] it replaces ".txt". These checks do not depend on the row and repeat for
    // every row.
    QCOMPARE(archiveNameForFile("/d/a.txt", SupportedFormats[2], false), QStringLiteral("/d/a.txt.gz"));
    QCOMPARE(archiveNameForFile("/d/a.txt", SupportedFormats[0], false), QStringLiteral("/d/a.7z"));
}

// Runs the slots without a GUI, using a QCoreApplication.
QTEST_GUILESS_MAIN(TestDetection)
#include "tst_detection.moc"
