/*
 * Tests the reader of XML job files. Each data row writes a small job file into a temporary
 * folder, parses it with parseXml, and checks three things: whether it gives a compress job, an
 * extract job or a failure; which options the job gets; and that any error names the file.
 * initTestCase must run first, because it creates the two folders that writeJob and expand depend
 * on. The other tests check the word tables for formats and path modes, that readFiles stops at
 * the end of its element, paths relative to the working folder, and the error for job files that
 * cannot be read.
 */
#include "core/FileUtils.h"
#include "jobs/XmlReader.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// Each row is a small job file. In the job text and the expectations, {job} stands for the
// folder of the job file, {dir} for another absolute folder and {drive} for the drive root
// of {job}. The expected kind is "compress", "extract" or "fail".
class TestXmlReader : public QObject
{
    Q_OBJECT

private slots:
    // Creates "jobs" and "elsewhere" under the temporary folder; a failure here ends the whole
    // test case, since every row writes into or expands to these folders.
    void initTestCase();
    void jobFiles_data();
    void jobFiles();
    void words();
    void relativeJobFile();
    void unreadable();

private:
    // {drive} takes whatever getFileDrive gives for the job folder, so the full-paths row expects
    // that same value as its base folder.
    QString expand(QString text) const;
    // Returns an empty string when the file cannot be opened, so callers must check the result
    // before parsing.
    QString writeJob(const QString &name, const QString &body) const;

    // The temporary folder and everything in it are removed when the test object is destroyed.
    QTemporaryDir m_temp;
    QString m_jobDir;
    QString m_otherDir;
};

void TestXmlReader::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_jobDir = m_temp.path() + QStringLiteral("/jobs");
    m_otherDir = m_temp.path() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(m_jobDir));
    QVERIFY(QDir().mkpath(m_otherDir));
}

QString TestXmlReader::expand(QString text) const
{
    // The text is taken by value, and replace changes it in place and returns it, so the chain
    // edits one copy.
    return text.replace(QStringLiteral("{job}"), m_jobDir)
            .replace(QStringLiteral("{dir}"), m_otherDir)
            .replace(QStringLiteral("{drive}"), getFileDrive(m_jobDir));
}

QString TestXmlReader::writeJob(const QString &name, const QString &body) const
{
    const QString path = m_jobDir + QLatin1Char('/') + name;
    QFile file(path);
    // Truncate is needed because every row reuses "job.xml"; without it a shorter body would leave
    // the tail of an earlier, longer one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // The body is expanded as well, so job texts can hold absolute folders such as {dir}.
    file.write(expand(body).toUtf8());
    return path;
}

void TestXmlReader::jobFiles_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    // The format number is what stringToZipFormat returns, e.g. 0 for 7z, 3 for tar, 6 for zip and
    // 10 for tar_gzip, as the words test lists.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("baseDirectory");
    // Bytes: <volume>100</volume> gives 100 × 1048576 = 104857600. The value is -1 when the volume
    // is absent, 0 or not a number.
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("target"); // compress: the archive; extract: the destination
    QTest::addColumn<QStringList>("files"); // extract: the archive alone

    // Rows made with row wrap their inner text in Main. The XML-error rows build their own text so
    // that the broken tag stays where it is placed.
    const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n<Main>");
    const QString tail = QStringLiteral("</Main>\n");
    // Returns the row's QTestData so that the expected columns can be appended with <<.
    auto row = [&](const char *name, const QString &inner) -> QTestData & {
        return QTest::newRow(name) << head + inner + tail;
    };

    row("every element of a compress job",
        "<operation>Compress</operation><password>pw</password><pathsMode>relative</pathsMode>"
        "<format>7z</format><volume>100</volume><target>out.7z</target><files><file>docs</file></files>")
            << "compress" << 0 << "{job}" << qint64(104857600) << "pw" << "{job}/out.7z"
            << QStringList{"{job}/docs"};
    // Operation words are matched by case, so "compress" does not make a compress job; an extract
    // job keeps only the first file.
    row("lower-case compress is an extract job taking the first file",
        "<operation>compress</operation><target>out</target><files><file>a.7z</file><file>b.7z</file></files>")
            << "extract" << 0 << "" << qint64(-1) << "" << "{job}/out" << QStringList{"{job}/a.7z"};
    // The entity &amp; reaches the password as "&". Without a target, the destination is the job
    // file's folder.
    row("extract without target goes beside the job file",
        "<password>a&amp;b</password><files><file>sub/a.zip</file></files>")
            << "extract" << 0 << "" << qint64(-1) << "a&b" << "{job}" << QStringList{"{job}/sub/a.zip"};
    row("file, file2 and fileX are taken, path and empty entries are not",
        "<operation>Compress</operation><target>t.zip</target>"
        "<files><file>a</file><path>b</path><file2>c</file2><file></file><fileX>d</fileX></files>")
            << "compress" << 0 << "{job}" << qint64(-1) << "" << "{job}/t.zip"
            << QStringList{"{job}/a", "{job}/c", "{job}/d"};
    // Files and target inside an unknown element are never read.
    row("unknown elements are skipped with their contents",
        "<operation>Compress</operation><extra><files><file>wrong</file></files><target>w</target></extra>"
        "<target>t.tar</target><format>tar</format><files><file>a</file></files>")
            << "compress" << 3 << "{job}" << qint64(-1) << "" << "{job}/t.tar" << QStringList{"{job}/a"};
    // The later <volume>0</volume> replaces 3, and zero gives -1.
    row("a repeated element keeps its last value",
        "<operation>Extract</operation><operation>Compress</operation><target>one.7z</target>"
        "<files><file>first</file></files><target>two.7z</target><files><file>second</file></files>"
        "<volume>3</volume><volume>0</volume>")
            << "compress" << 0 << "{job}" << qint64(-1) << "" << "{job}/two.7z" << QStringList{"{job}/second"};
    // The base folder is the folder of the first file, here {dir}; the relative "rel" still
    // resolves against the job folder.
    row("absolute paths stay absolute",
        "<operation>Compress</operation><target>{dir}/out.zip</target><format>zip</format>"
        "<files><file>{dir}/src</file><file>rel</file></files>")
            << "compress" << 6 << "{dir}" << qint64(-1) << "" << "{dir}/out.zip"
            << QStringList{"{dir}/src", "{job}/rel"};
    row("absolute destination of an extract job",
        "<target>{dir}/x</target><files><file>{dir}/a.7z</file></files>")
            << "extract" << 0 << "" << qint64(-1) << "" << "{dir}/x" << QStringList{"{dir}/a.7z"};
    // 5000 × 1048576 = 5242880000 exceeds a 32-bit int, hence qint64.
    row("full paths and 5000 MiB volumes",
        "<operation>Compress</operation><pathsMode>full</pathsMode><format>tar_gzip</format>"
        "<volume>5000</volume><target>t.tar.gz</target><files><file>a</file></files>")
            << "compress" << 10 << "{drive}" << qint64(5242880000) << "" << "{job}/t.tar.gz"
            << QStringList{"{job}/a"};
    // Absolute mode leaves the base folder empty, the unknown word "rar" gives 6, and "lots" gives
    // -1.
    row("absolute paths mode, unknown format word, volume that is no number",
        "<operation>Compress</operation><pathsMode>absolute</pathsMode><format>rar</format>"
        "<volume>lots</volume><target>t</target><files><file>a</file></files>")
            << "compress" << 6 << "" << qint64(-1) << "" << "{job}/t" << QStringList{"{job}/a"};
    // In relative mode the base folder is the folder of the first file, which here is
    // {job}/sub/deeper.
    row("base folder from the first file's folder",
        "<operation>Compress</operation><target>t.7z</target><files><file>sub/deeper/a</file><file>b</file></files>")
            << "compress" << 0 << "{job}/sub/deeper" << qint64(-1) << "" << "{job}/t.7z"
            << QStringList{"{job}/sub/deeper/a", "{job}/b"};
    row("children named path are no files",
        "<files><path>a.7z</path></files>")
            << "fail" << 0 << "" << qint64(-1) << "" << "" << QStringList();
    row("compress job without target",
        "<operation>Compress</operation><files><file>a</file></files>")
            << "fail" << 0 << "" << qint64(-1) << "" << "" << QStringList();
    // Built without head, because the point of this row is a root other than Main.
    QTest::newRow("root other than Main") << "<Other><files><file>a.7z</file></files></Other>"
            << "fail" << 0 << "" << qint64(-1) << "" << "" << QStringList();
    // A job file counts only as a whole: an XML error anywhere fails it, naming file and line.
    QTest::newRow("XML error after the files") << head + "<files><file>a.7z</file></files><oops>" << "fail" << 0
                                               << "" << qint64(-1) << "" << "" << QStringList();
    QTest::newRow("XML error inside the files")
            << head + "<files><file>a.7z</file><file>b.7z</fil></files>" << "fail" << 0 << "" << qint64(-1) << ""
            << "" << QStringList();
    QTest::newRow("XML error before any file") << head + "<files><file>a.7z</fil></files>" << "fail" << 0 << ""
            << qint64(-1) << "" << "" << QStringList();
    QTest::newRow("element cut short by an XML error")
            << head + "<files><file>a.7z</file></files><target>x</targ>" << "fail" << 0 << "" << qint64(-1)
            << "" << "" << QStringList();
    // A job file with no content fails like any other XML error.
    QTest::newRow("empty file") << "" << "fail" << 0 << "" << qint64(-1) << "" << "" << QStringList();
}

void TestXmlReader::jobFiles()
{
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(int, format);
    QFETCH(QString, baseDirectory);
    QFETCH(qint64, volumeSize);
    QFETCH(QString, password);
    QFETCH(QString, target);
    QFETCH(QStringList, files);

    const QString jobFile = writeJob(QStringLiteral("job.xml"), body);
    QVERIFY(!jobFile.isEmpty());
    // Both are passed in; the checks below allow at most one of them to be set, and neither on
    // failure.
    std::unique_ptr<CompressOptions> compress;
    std::unique_ptr<ExtractOptions> extract;
    QString error;
    const bool ok = parseXml(jobFile, compress, extract, &error);
    QCOMPARE(ok, kind != QLatin1String("fail"));
    QCOMPARE(bool(compress), kind == QLatin1String("compress"));
    QCOMPARE(bool(extract), kind == QLatin1String("extract"));
    if (!ok) {
        // Each failing row, XML error or not, must name the job file in the error.
        QVERIFY2(error.contains(jobFile), qPrintable(error));
        return;
    }
    QStringList expectedFiles;
    for (const QString &file : files)
        expectedFiles << expand(file);
    if (compress) {
        QCOMPARE(compress->format, format);
        QCOMPARE(compress->baseDirectory, expand(baseDirectory));
        QCOMPARE(compress->volumeSize, volumeSize);
        QCOMPARE(compress->password, password);
        QCOMPARE(compress->archivePath, expand(target));
        QCOMPARE(compress->files, expectedFiles);
        // Level 5 and add-and-replace are not set by any element; every compress job gets them.
        QCOMPARE(compress->level, 5);
        QCOMPARE(compress->updateMethod, UM_AddAndReplace);
    } else {
        QCOMPARE(extract->password, password);
        QCOMPARE(extract->targetDirectory, expand(target));
        // The archive path of an extract job is one string, so it is wrapped in a list to compare
        // with the single expected file.
        QCOMPARE(QStringList{extract->archivePath}, expectedFiles);
        QCOMPARE(extract->pathMode, 2);
        QCOMPARE(extract->overwriteMode, UA_Ask);
    }
}

void TestXmlReader::words()
{
    // Only exact lower-case words are recognised; "7Z", "tar.gz" and the empty word all give 6.
    const QList<QPair<QString, int>> formats{
            {"7z", 0}, {"qz", 7},  {"zip", 6},       {"tar", 3},       {"wim", 4}, {"tar_xz", 8},
            {"tar_bzip2", 9}, {"tar_gzip", 10}, {"7Z", 6}, {"tar.gz", 6}, {"", 6}};
    for (const auto &entry : formats)
        QCOMPARE(stringToZipFormat(entry.first), entry.second);
    QCOMPARE(pathTypeFromString("relative"), PT_Relative);
    QCOMPARE(pathTypeFromString("full"), PT_Full);
    QCOMPARE(pathTypeFromString("absolute"), PT_Absolute);
    // Path-mode words are matched by case, so "Absolute" falls back to relative.
    QCOMPARE(pathTypeFromString("Absolute"), PT_Relative);
    QCOMPARE(pathTypeFromString(""), PT_Relative);

    // readFiles stops at the end of its element and leaves the reader behind it.
    QXmlStreamReader reader(QStringLiteral("<r><files><file>a</file><x><file>no</file></x></files><after/></r>"));
    // The first call enters <r>, the second enters <files>, which is the element readFiles expects
    // to be positioned on.
    QVERIFY(reader.readNextStartElement() && reader.readNextStartElement());
    // The file nested in <x> is not taken, and "a" is joined to the folder "/f".
    QCOMPARE(readFiles(reader, QStringLiteral("/f")), QStringList{"/f/a"});
    // The next start element is <after>, which proves the reader was left past </files>.
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name().toString(), QStringLiteral("after"));
}

void TestXmlReader::relativeJobFile()
{
    // A job file named relative to the working folder gives paths relative to it as well.
    const QString jobFile = writeJob(QStringLiteral("relative.xml"),
                                     "<Main><operation>Compress</operation><target>t.7z</target>"
                                     "<files><file>docs</file></files></Main>");
    // The working folder is restored right after each parse and before any check, so a failed
    // QVERIFY cannot leave the process inside the temporary folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_temp.path()));
    std::unique_ptr<CompressOptions> compress;
    std::unique_ptr<ExtractOptions> extract;
    const bool ok = parseXml(QStringLiteral("jobs/relative.xml"), compress, extract);
    QDir::setCurrent(previous);
    QVERIFY(ok && compress && !extract);
    // Paths keep the job file's relative folder "jobs/", while the base folder is still the
    // absolute job folder.
    QCOMPARE(compress->archivePath, QStringLiteral("jobs/t.7z"));
    QCOMPARE(compress->files, QStringList{"jobs/docs"});
    QCOMPARE(compress->baseDirectory, m_jobDir);

    // A bare job file name reads from the working folder.
    QVERIFY(QDir::setCurrent(m_jobDir));
    // The same pointers are reused; the second parse replaces the compress job.
    const bool bare = parseXml(QStringLiteral("relative.xml"), compress, extract);
    QDir::setCurrent(previous);
    QVERIFY(bare);
    QCOMPARE(compress->archivePath, QStringLiteral("t.7z"));
    QCOMPARE(compress->files, QStringList{"docs"});
    QCOMPARE(compress->baseDirectory, m_jobDir);
}

void TestXmlReader::unreadable()
{
    // Neither a missing file nor a folder can be read as a job file.
    for (const QString &jobFile : {m_jobDir + "/missing.xml", m_otherDir}) {
        std::unique_ptr<CompressOptions> compress;
        std::unique_ptr<ExtractOptions> extract;
        QString error;
        QVERIFY(!parseXml(jobFile, compress, extract, &error));
        QVERIFY(!compress && !extract);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot read the job file \"") + jobFile), qPrintable(error));
    }
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestXmlReader)
#include "tst_xmlreader.moc"
