// Jobs of the real program where nobody can answer: started without a display (the program
// picks the offscreen platform itself), each question answered at once, and what a job leaves out
// or cannot do named on standard error.

#include "unattendedjobs.h"

using namespace unattendedjobs;

// Qt Test runs each private slot as a test function in declaration order, and each slot ending in
// _data fills the rows for the slot of the same name without that suffix. Both initTestCase and
// freshFolder work inside m_temp, which is removed with the object at the end of the run.
class TestUnattendedJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobsRunWithoutDisplay();
    void windowCommandsNeedDisplay_data();
    void windowCommandsNeedDisplay();
    void questionsWithoutDisplayFailTheItem_data();
    void questionsWithoutDisplayFailTheItem();
    void unwritableEntriesAreLeftOut_data();
    void unwritableEntriesAreLeftOut();
    void unpackableFilesAreLeftOut_data();
    void unpackableFilesAreLeftOut();
    void wrongPasswordIsNamed_data();
    void wrongPasswordIsNamed();
    void unreadableArchiveIsNamed_data();
    void unreadableArchiveIsNamed();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void jobCasesSayWhatHappened_data();
    void jobCasesSayWhatHappened();

private:
    QString freshFolder(const QString &name) const;

    QTemporaryDir m_temp;
    // Source tree made once in initTestCase and read by several tests; no test writes into it, so
    // each test may assume its two files as they were made.
    QString m_source;
};

// Runs once before any test. The tree has one file at the top and one in the docs subfolder, so
// archives made of it always hold a nested folder as well as files.
void TestUnattendedJobs::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_source = m_temp.filePath(QStringLiteral("src"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/a.txt", "alpha\n"));
    QVERIFY(testhelpers::writeFileWithFolders(m_source + "/docs/b.txt", "bravo\n"));
}

// Removes whatever an earlier run or row left under this name and makes the folder again, so a
// data-driven test that reuses one name still starts every row from an empty folder.
QString TestUnattendedJobs::freshFolder(const QString &name) const
{
    const QString path = m_temp.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

// A compress and an extract job file run to their end and say nothing.
void TestUnattendedJobs::jobsRunWithoutDisplay()
{
    const QString work = freshFolder(QStringLiteral("plain"));
    // The job's one file is the absolute path of the source folder, while its target is the
    // relative name out.7z; the check below expects that archive directly in the work folder.
    const QString compress = jobFile(work, QStringLiteral("<Main><operation>Compress</operation><format>7z</format>"
                                                          "<target>out.7z</target><files><file>%1</file></files></Main>")
                                                   .arg(m_source));
    auto run = runWithoutDisplay({"-c", "xml", compress});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // An unattended job that succeeds writes nothing at all to standard error, not even a notice.
    QCOMPARE(run.err, QByteArray());
    QVERIFY(toolSucceeds("7z", {"t", work + "/out.7z"}));

    run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(work + "/out.7z", "unpacked"))});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // The compress job named the folder itself rather than its contents, so the extracted tree
    // sits under unpacked/src and must match the source tree entry for entry.
    QCOMPARE(testhelpers::describeTree(work + "/unpacked/src"), testhelpers::describeTree(m_source));
}

void TestUnattendedJobs::windowCommandsNeedDisplay_data()
{
    QTest::addColumn<QString>("command"); // empty: the main window on the path
    QTest::newRow("eh") << "eh";
    QTest::newRow("a") << "a";
    // The empty row runs the program with the archive path alone and no -c, which opens the main
    // window on it.
    QTest::newRow("main window") << "";
}

// One line on standard error, exit code 1, nothing touched.
void TestUnattendedJobs::windowCommandsNeedDisplay()
{
    QFETCH(QString, command);
    const QString work = freshFolder(QStringLiteral("window"));
    QVERIFY(toolSucceeds("7z", {"a", work + "/x.7z", m_source}));
    const QStringList before = testhelpers::fullSnapshot(work);
    const QStringList path{work + "/x.7z"};
    // For the row "eh" the arguments are -c, eh and the archive path; for the empty row they are
    // the archive path only.
    const auto run = runWithoutDisplay(command.isEmpty() ? path : QStringList{"-c", command} + path);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // Exactly one newline, so the refusal is one line with no further output.
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY2(run.err.contains("needs a display"), run.err.constData());
    // The snapshot taken before the run must equal the one after: the refused command created,
    // changed and removed nothing in the folder.
    QCOMPARE(testhelpers::fullSnapshot(work), before);
}

void TestUnattendedJobs::questionsWithoutDisplayFailTheItem_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("named"); // what standard error must name
    QTest::newRow("two entries of one name, a file there") << "duplicate" << "dup.txt";
    QTest::newRow("existing file in the target") << "existing" << "a.txt";
    QTest::newRow("wrong password, encrypted names") << "wrong password" << "locked.7z";
    QTest::newRow("no password, encrypted names") << "no password" << "locked.7z";
    QTest::newRow("read-only target") << "read-only" << "/target/";
}

// Each question that would wait for an answer is answered at once (skip the file, cancel the
// password or access question): the job ends with 1 and names what it left out.
void TestUnattendedJobs::questionsWithoutDisplayFailTheItem()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QTemporaryDir root(QStringLiteral("/tmp/unattended-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    const QString target = work + "/target";
    QString archive = work + "/t.7z";
    QString password;
    QStringList asUser;
    QByteArray keptContent;
    // The base archive holds a.txt and docs; the existing and read-only rows extract it, while the
    // duplicate and password rows point archive at a file of their own.
    QVERIFY(toolSucceeds("7z", {"a", archive, "a.txt", "docs"}, m_source));

    if (kind == QLatin1String("duplicate")) {
        archive = work + "/dup.zip";
        // Python's zipfile writes both entries under the one name dup.txt and warns about the
        // duplicate name, which is why warnings are silenced: a warning on standard error must not
        // hide the tool's result.
        QVERIFY(toolSucceeds("python3", {"-c",
                                         "import sys, zipfile, warnings\n"
                                         "warnings.simplefilter('ignore')\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                         "    z.writestr('dup.txt', 'first')\n"
                                         "    z.writestr('dup.txt', 'second')\n",
                                         archive}));
        // The two copies raise no question between them; the later one meets the file there.
        QVERIFY(testhelpers::writeFileWithFolders(target + "/dup.txt", "mine"));
    } else if (kind == QLatin1String("existing")) {
        keptContent = "mine";
        QVERIFY(testhelpers::writeFileWithFolders(target + "/a.txt", keptContent));
    } else if (kind.endsWith(QLatin1String("password"))) {
        archive = work + "/locked.7z";
        // With -mhe=on the entry names are encrypted too, so the archive cannot even be listed
        // without the password; the "no password" row leaves password empty and the "wrong
        // password" row sets a wrong one.
        QVERIFY(toolSucceeds("7z", {"a", "-psesame", "-mhe=on", archive, "a.txt"}, m_source));
        if (kind.startsWith(QLatin1String("wrong")))
            password = QStringLiteral("wrong");
    } else {
        // The read-only row runs the job as user 65534 with setpriv; the target folder is made
        // here by the test's own user and keeps the mode mkpath gives it, so that user may not
        // write into it.
        if (::geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("needs root and setpriv to run a job as another user");
        QVERIFY(QDir().mkpath(target));
        // QTemporaryDir makes its folder for its owner only; opening it to 0755 lets the other
        // user reach the job, the archive and the target.
        QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
        asUser = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const QString job = jobFile(work, extractJob(archive, "target", password));
    // The job file must be readable for the other user in the read-only row; the other rows run as
    // the test's own user and are not affected by it.
    QCOMPARE(::chmod(QFile::encodeName(job).constData(), 0644), 0);

    const auto run = runWithoutDisplay({"-c", "xml", job}, asUser);
    // finished is the check that the job ended on its own: a question left waiting for an answer
    // would keep the process running.
    QVERIFY2(run.finished, "the job waits for an answer");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(named.toUtf8()), run.err.constData());
    // Only the existing row sets keptContent: the user's file in the target must still hold its
    // own bytes, so skipping means not replacing.
    if (!keptContent.isEmpty())
        QCOMPARE(fileBytes(target + "/a.txt"), keptContent);
    if (kind == QLatin1String("duplicate")) {
        QCOMPARE(fileBytes(target + "/dup.txt"), QByteArray("mine"));
        // The user's file survives, and the duplicate name is reported exactly once, so only one
        // of the two copies was left out.
        QCOMPARE(run.err.count("dup.txt"), 1);
    }
}

void TestUnattendedJobs::unwritableEntriesAreLeftOut_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("reason");
    // The reason is the system's own error text, in the language the job runs in, so the Russian
    // row checks that the translated text is passed through.
    QTest::newRow("7z") << "7z" << "en" << "Permission denied";
    QTest::newRow("zip") << "zip" << "en" << "Permission denied";
    QTest::newRow("qz") << "qz" << "en" << "Permission denied";
    QTest::newRow("7z, Russian") << "7z" << "ru" << QString::fromUtf8("Отказано в доступе");
}

// Run as an ordinary user into a target whose docs folder it may not write: every other entry
// is extracted as the reference tool extracts it, each entry left out is named with the
// reason, and the job exits with 1.
void TestUnattendedJobs::unwritableEntriesAreLeftOut()
{
    QFETCH(QString, format);
    QFETCH(QString, language);
    QFETCH(QString, reason);
    if (!canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    QTemporaryDir root(QStringLiteral("/tmp/unwritable-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    // Opened to 0755 so that user nobody can reach the sources, the archive, the job and the
    // target below it.
    QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
    const QStringList files{"docs/d1.txt", "docs/d2.txt", "notes.txt", "sub/a.txt"};
    for (const QString &file : files)
        QVERIFY(testhelpers::writeFileWithFolders(work + "/src/" + file, file.toUtf8() + "\n"));
    const QString archive = work + "/t." + format;
    // The reference copy packs the same files as 7z and is extracted by the reference tool;
    // removing the two docs files then leaves the expected result, with the docs folder present
    // but empty.
    QVERIFY(writeArchiveOf(work + "/src", files, format, archive));
    QVERIFY(writeArchiveOf(work + "/src", files, "7z", work + "/reference.7z"));
    QVERIFY(testhelpers::referenceExtract(work + "/reference.7z", work + "/reference"));
    QVERIFY(QFile::remove(work + "/reference/docs/d1.txt") && QFile::remove(work + "/reference/docs/d2.txt"));

    const QString target = work + "/target";
    QVERIFY(QDir().mkpath(target + "/docs"));
    // The target is open to everybody so the other user can create notes.txt and sub; docs is
    // 0555, so nothing can be created inside it, while the folder itself already exists in both
    // trees.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(target + "/docs").constData(), 0555), 0);
    const QString job = jobFile(work, extractJob(archive, "target"));
    QCOMPARE(::chmod(QFile::encodeName(job).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(archive).constData(), 0644), 0);

    const auto run = runWithoutDisplay({"-c", "xml", job}, Nobody, inLanguage(language));
    QVERIFY2(run.finished, "the job waits for an answer");
    QCOMPARE(run.exitCode, 1);
    // Every entry the job could write is compared with what the reference tool extracted, so
    // leaving docs out must not change the rest.
    QCOMPARE(testhelpers::describeTree(target), testhelpers::describeTree(work + "/reference"));
    const QString err = QString::fromUtf8(run.err);
    for (const QString &left : {QStringLiteral("docs/d1.txt"), QStringLiteral("docs/d2.txt")}) {
        // For the entry docs/d1.txt and the target /tmp/unwritable-abc/target the pattern is the
        // escaped entry name, a space, anything, then /tmp/unwritable-abc/target/docs/d1.txt
        // followed by a colon, a space and the reason; escaping keeps the dots and the path
        // literal.
        const QString line = QStringLiteral("%1 .*%2: %3").arg(QRegularExpression::escape(left),
                                                               QRegularExpression::escape(target + '/' + left),
                                                               QRegularExpression::escape(reason));
        QVERIFY2(err.contains(QRegularExpression(line)), qPrintable(err));
    }
    // Entries that were extracted must not be mentioned at all.
    QVERIFY2(!err.contains(QLatin1String("notes.txt")) && !err.contains(QLatin1String("sub/a.txt")), qPrintable(err));
}

void TestUnattendedJobs::unpackableFilesAreLeftOut_data()
{
    QTest::addColumn<QString>("format"); // as the job file names it
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("keepsLinks");
    QTest::addColumn<bool>("named"); // the files are the job's sources, not in a source folder
    // keepsLinks tells whether the format can store a symbolic link; qz and wim are the rows that
    // cannot. Each format gives two rows, twelve in all.
    const struct { const char *format, *extension; bool keepsLinks; } formats[] = {
        {"qz", "qz", false}, {"wim", "wim", false}, {"7z", "7z", true},
        {"zip", "zip", true}, {"tar", "tar", true}, {"tar_gzip", "tar.gz", true}};
    for (const auto &row : formats) {
        QTest::addRow("%s", row.extension) << row.format << row.extension << row.keepsLinks << false;
        QTest::addRow("%s, named as sources", row.extension) << row.format << row.extension << row.keepsLinks << true;
    }
}

// A source folder holding a FIFO, a socket, a device and a symbolic link, or those files named
// as the job's sources: the archive is written with everything it can keep, each file left out
// is named on standard error, and the job exits with 1. A link named as a source stands for
// its file.
void TestUnattendedJobs::unpackableFilesAreLeftOut()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(bool, keepsLinks);
    QFETCH(bool, named);
    const QString work = freshFolder(QStringLiteral("left-out-") + extension + (named ? "-named" : ""));
    const QString in = work + "/in";
    QVERIFY(testhelpers::writeFileWithFolders(in + "/a.txt", "alpha\n"));
    // The link target is relative, so the link resolves to a.txt inside the same folder wherever
    // the folder is.
    QVERIFY(QFile::link("a.txt", in + "/link"));
    QCOMPARE(::mkfifo(QFile::encodeName(in + "/fifo").constData(), 0644), 0);
    // Binding a Unix socket creates the socket file, which stays on disk after the Python process
    // ends.
    QVERIFY(toolSucceeds("python3", {"-c", "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])",
                                     in + "/socket"}));
    // The full text of each expected line: for the folder /w/in the FIFO line reads "/w/in/fifo is
    // a FIFO, which cannot be packed: it is left out".
    const QString leftOut = QStringLiteral("%1/%2 is a %3, which cannot be packed: it is left out");
    QStringList expected{leftOut.arg(in, "fifo", "FIFO"), leftOut.arg(in, "socket", "socket")};
    // A container may refuse to make device nodes.
    if (::mknod(QFile::encodeName(in + "/device").constData(), S_IFCHR | 0644, makedev(1, 3)) == 0)
        expected << leftOut.arg(in, "device", "device");
    // A link in a source folder is only reported by a format that cannot keep links; a link named
    // as a source stands for its file, so it is never reported.
    if (!keepsLinks && !named)
        expected << QStringLiteral("%1/link is a symbolic link, which the %2 format cannot keep: it is left out")
                            .arg(in, format);

    const QString archive = work + "/out." + extension;
    QString job = compressJob(format, archive, in);
    if (named) {
        QString files;
        // QDir::System is what lists the FIFO, the socket and the device, so in the named rows
        // each of them becomes a source of its own next to a.txt and link.
        for (const QString &name : QDir(in).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            files += QStringLiteral("<file>%1/%2</file>").arg(in, name);
        // The single file element that compressJob wrote for the folder is swapped for one element
        // per entry; if that exact text were not in the job, nothing would be replaced and the
        // folder would be packed instead.
        job.replace(QStringLiteral("<file>%1</file>").arg(in), files);
    }
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, job)});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // Both lists are sorted because the order of the messages is not fixed; after that, standard
    // error must hold exactly the expected lines and no others.
    QStringList errors = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    errors.sort();
    expected.sort();
    QCOMPARE(errors, expected);
    // From a folder the archive keeps the folder and a.txt, plus the link where the format can
    // keep it; named sources are stored by their names alone, and link appears for every format
    // because it stands for its file.
    QStringList kept{"in", "in/a.txt"};
    if (keepsLinks)
        kept << "in/link";
    if (named)
        kept = QStringList{"a.txt", "link"};
    QCOMPARE(peerListing(archive), kept);
}

void TestUnattendedJobs::wrongPasswordIsNamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options"); // of the reference tool
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message"); // %1: the archive's name
    // A regular expression: \S* allows any path in front of the archive's name, and %1 is replaced
    // by the escaped name.
    const QString english = QStringLiteral("The password given for \\S*%1 is wrong");
    QTest::newRow("7z, encrypted names") << "7z" << QStringList{"-mhe=on"} << "en" << english;
    QTest::newRow("7z, encrypted data") << "7z" << QStringList() << "en" << english;
    QTest::newRow("zip") << "zip" << QStringList() << "en" << english;
    QTest::newRow("qz") << "qz" << QStringList() << "en" << english;
    QTest::newRow("7z, Russian") << "7z" << QStringList{"-mhe=on"} << "ru"
                                 << QString::fromUtf8("Указанный пароль для \\S*%1 неверен");
}

// A job file whose password is wrong says so, naming the archive, and extracts nothing.
void TestUnattendedJobs::wrongPasswordIsNamed()
{
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QFETCH(QString, language);
    QFETCH(QString, message);
    const QString work = freshFolder(QStringLiteral("password"));
    const QString name = "locked." + format;
    // Only the qz archive is written through the program's own writer; the others come from 7z
    // with the format, the password and the row's extra options.
    if (format == QLatin1String("qz"))
        QVERIFY(writeArchiveOf(m_source, {"a.txt"}, format, work + '/' + name, "sesame"));
    else
        QVERIFY(toolSucceeds("7z", QStringList{"a", "-t" + format, "-psesame"} + options + QStringList{work + '/' + name, "a.txt"},
                             m_source));

    // The job names the archive by its bare name, and the empty user list runs it as the test's
    // own user.
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(name, "target", "wrong"))}, {},
                                       inLanguage(language));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.contains(QRegularExpression(message.arg(QRegularExpression::escape(name)))), qPrintable(err));
    // A wrong password given in the job is no question for a user, so the message must not blame a
    // missing display.
    QVERIFY2(!err.contains(QLatin1String("no display")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(work + "/target/a.txt"));
}

void TestUnattendedJobs::unreadableArchiveIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    // Fifty repetitions of a text that starts no known archive signature; the zip row puts the zip
    // local header signature in front, so the file is taken for a zip and found damaged.
    const QByteArray junk = QByteArray("\x01 no signature of any format ").repeated(50);
    QTest::newRow("damaged zip") << "corrupt.zip" << QByteArray("PK\x03\x04", 4) + junk << "en"
                                 << "Cannot open corrupt.zip: the zip archive is damaged";
    QTest::newRow("empty 7z") << "empty.7z" << QByteArray() << "en" << "Cannot open empty.7z: the file is empty";
    QTest::newRow("text named zip") << "text.zip" << QByteArray("a line of text\n") << "en"
                                    << "Cannot open text.zip: it is not a zip archive";
    QTest::newRow("junk named qz") << "bad.qz" << junk << "en" << "Cannot open bad.qz: it is not a qz archive";
    QTest::newRow("empty 7z, Russian") << "empty.7z" << QByteArray() << "ru"
                                       << QString::fromUtf8("Не удаётся открыть empty.7z: файл пуст");
}

// An extract job on a file that is no readable archive names the file and the reason.
void TestUnattendedJobs::unreadableArchiveIsNamed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, language);
    QFETCH(QString, message);
    const QString work = freshFolder(QStringLiteral("unreadable"));
    QVERIFY(testhelpers::writeTextFile(work + '/' + name, content));
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, extractJob(name, "target"))}, {},
                                       inLanguage(language));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // The whole of standard error, trimmed, must equal the message, so the reason is the only
    // thing said.
    QCOMPARE(QString::fromUtf8(run.err).trimmed(), message);
}

void TestUnattendedJobs::fullDiskIsNamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("extract");
    for (const char *format : {"7z", "qz", "tar_gzip"})
        QTest::addRow("%s, packing", format) << format << false;
    for (const char *format : {"7z", "qz"})
        QTest::addRow("%s, extraction", format) << format << true;
}

// Packing into, or extracting into, a file system that fills up: the job exits with 1 and says
// so in the system's words, naming the archive as the user chose it (never its temporary name),
// or the file being extracted; nothing of it stays.
void TestUnattendedJobs::fullDiskIsNamed()
{
    QFETCH(QString, format);
    QFETCH(bool, extract);
    const QString work = freshFolder(QStringLiteral("full-disk-") + format + (extract ? "-x" : ""));
    // A small file system set up for the test; when it cannot be had here, problem() says why and
    // the row is skipped.
    const SmallDisk disk(work);
    if (!disk.problem().isEmpty())
        QSKIP(qPrintable(disk.problem()));
    const QString small = disk.path();
    QString job;
    QString said;
    if (extract) {
        QVERIFY(testhelpers::writeFileWithFolders(work + "/in/data.txt", wordSoup(60000, 21)));
        QVERIFY(writeArchiveOf(work + "/in", {"data.txt"}, format, work + "/in." + format));
        job = extractJob(work + "/in." + format, small);
        said = small + "/data.txt: No space left on device";
    } else {
        QRandomGenerator random(23);
        // One MiB of seeded random bytes, filled as 262144 words of 32 bits; random data does not
        // compress, so packing cannot make the archive smaller than the data.
        QByteArray noise(1 << 20, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(testhelpers::writeFileWithFolders(work + "/data.bin", noise));
        job = compressJob(format, small + "/out." + format, "data.bin");
        // The message must name out.<format> as the job chose it; the check below also rejects any
        // temporary name ending in _tmp.
        said = "Cannot write file " + small + "/out." + format + ": No space left on device";
    }
    const auto run = runWithoutDisplay({"-c", "xml", jobFile(work, job)}, {}, inLanguage("en"));
    QVERIFY(run.finished);
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == 1, qPrintable(QString::number(run.exitCode) + ": " + err));
    QVERIFY2(err.contains(said), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("_tmp")) && !err.contains(QLatin1String("Unknown error")), qPrintable(err));
    // Nothing at all may stay on the small file system, hidden files included.
    QCOMPARE(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestUnattendedJobs::jobCasesSayWhatHappened_data()
{
    QTest::addColumn<QString>("platform"); // empty: no display at all
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QByteArray>("job");        // written to %1/job.xml
    QTest::addColumn<QStringList>("arguments"); // %1: the work folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said");  // on standard error; %1: the work folder
    QTest::addColumn<QString>("notSaid");   // a line of the old behaviour
    QTest::addColumn<QString>("archive");   // below %1: whole after exit 0, absent otherwise
    // The usual arguments for a job run as a script; %1 is replaced by the work folder in the
    // test.
    const QStringList xml{"-c", "xml", "%1/job.xml"};
    const auto compress = [](const QString &target, const QString &file) {
        return compressJob("7z", target, file).toUtf8();
    };

    // Even with a platform that can show windows nobody sees them, so the existing target/a.txt is
    // skipped rather than asked about.
    QTest::newRow("offscreen platform, a file to replace")
            << "offscreen" << false << extractJob("x.7z", "target").toUtf8() << xml << 1
            << QStringList{"%1/target/a.txt exists and was skipped"} << "" << "";
    // No job text, so no job.xml is written; the row only checks that a command which asks first
    // names itself and the platform.
    QTest::newRow("minimal platform, a command that asks first")
            << "minimal" << false << QByteArray() << QStringList{"-c", "e", "%1/x.7z"} << 1
            << QStringList{"The command \"e\" asks in a dialog", "\"minimal\""} << "" << "";
    // Both missing folders are made, so the job exits with 0 and the archive must then test whole.
    QTest::newRow("nested target folders") << "" << false << compress("new2/deeper/a.7z", "src") << xml << 0
                                           << QStringList() << "" << "new2/deeper/a.7z";
    // src/a.txt is a file, so no folder can be made below it, and the system's reason is Not a
    // directory; the old wording must not come back.
    QTest::newRow("target folder that cannot be made")
            << "" << false << compress("src/a.txt/deeper/a.7z", "src/b.txt") << xml << 1
            << QStringList{"Cannot create folder %1/src/a.txt/deeper: Not a directory"} << "Cannot create directory"
            << "src/a.txt/deeper/a.7z";
    QTest::newRow("not UTF-8 on line 4")
            << "" << false
            << QByteArray("<Main>\n<operation>Compress</operation>\n<format>7z</format>\n<target>o\xe9.7z</target>\n"
                          "<files><file>src</file></files>\n</Main>\n")
            << xml << 1 << QStringList{"job.xml:4:10: ", "a job file must be UTF-8"} << "job.xml:1:" << "";
    QTest::newRow("two job files") << "" << false << compress("two.7z", "src") << xml + QStringList{"%1/other.xml"}
                                   << 1 << QStringList{"The command \"xml\" runs one job file", "\"%1/other.xml\""}
                                   << "" << "two.7z";
    // Run as nobody: locked keeps the mode mkpath gives it, while open is set to 0777, so only
    // locked refuses the new archive.
    QTest::newRow("new archive in a folder nobody may write")
            << "" << true << compress("locked/new.7z", "src/b.txt") << xml << 1
            << QStringList{"Cannot create the archive %1/locked/new.7z: the folder %1/locked cannot be written"}
            << "Cannot create file" << "locked/new.7z";
    // secret.txt is 0600 and owned by the test's user, so nobody cannot read it; the archive in
    // open must be absent afterwards.
    QTest::newRow("source the user may not read")
            << "" << true << compress("open/out.7z", "src") << xml << 1
            << QStringList{"Cannot open file %1/src/secret.txt: Permission denied"} << "" << "open/out.7z";
    // An unknown command must be named as unknown, not mistaken for a window command that needs a
    // display.
    QTest::newRow("unknown command") << "" << false << QByteArray() << QStringList{"-c", "zz", "%1/x.7z"} << 1
                                     << QStringList{"The command \"zz\" is unknown"} << "needs a display" << "";
    QTest::newRow("root element other than Main")
            << "" << false << QByteArray("<Job><files><file>x.7z</file></files></Job>") << xml << 1
            << QStringList{"begins with the element \"Job\"", "\"Main\""} << "names no file" << "";
}

// Each case of a job run as a script runs it: it ends (no question waits on a window nobody
// sees), with the exit code and the words that say what happened, and a file of the user's is
// never replaced without an answer.
void TestUnattendedJobs::jobCasesSayWhatHappened()
{
    QFETCH(QString, platform);
    QFETCH(bool, asNobody);
    QFETCH(QByteArray, job);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    QFETCH(QString, notSaid);
    QFETCH(QString, archive);
    if (asNobody && !canRunAsNobody())
        QSKIP("needs root and setpriv to run a job as another user");
    // Made under /tmp rather than in m_temp so that the other user can reach it once it is opened
    // to 0755.
    QTemporaryDir root(QStringLiteral("/tmp/jobcases-XXXXXX")); // reachable for user nobody
    QVERIFY(root.isValid());
    const QString work = root.path();
    QCOMPARE(::chmod(QFile::encodeName(work).constData(), 0755), 0);
    QVERIFY(testhelpers::writeFileWithFolders(work + "/pack/a.txt", "new\n"));
    QVERIFY(toolSucceeds("7z", {"a", work + "/x.7z", "a.txt"}, work + "/pack"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/target/a.txt", "mine"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/a.txt", "alpha\n"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/b.txt", "bravo\n"));
    QVERIFY(testhelpers::writeFileWithFolders(work + "/src/secret.txt", "secret\n"));
    QVERIFY(QDir().mkpath(work + "/locked") && QDir().mkpath(work + "/open"));
    QCOMPARE(::chmod(QFile::encodeName(work + "/src/secret.txt").constData(), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(work + "/open").constData(), 0777), 0);
    // Rows with an empty job write no job.xml; their arguments name x.7z instead.
    if (!job.isEmpty())
        QVERIFY(testhelpers::writeTextFile(work + "/job.xml", job));
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), work);

    // English is set for every row because the said and notSaid texts are English.
    QProcessEnvironment environment = inLanguage("en");
    // QT_QPA_PLATFORM is only set when the row names a platform; an empty platform adds nothing.
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    const auto run = runWithoutDisplay(arguments, asNobody ? Nobody : QStringList(), environment);
    QVERIFY2(run.finished, "the job waits for an answer");
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + ": " + err));
    for (const QString &words : qAsConst(said))
        QVERIFY2(err.contains(QString(words).replace(QLatin1String("%1"), work)), qPrintable(err));
    if (!notSaid.isEmpty())
        QVERIFY2(!err.contains(notSaid), qPrintable(err));
    // After exit 0 the archive must pass 7z's test; after any other exit it must not exist. For
    // exit code 1 the existence check is compared with false.
    if (!archive.isEmpty())
        QCOMPARE(exitCode == 0 ? toolSucceeds("7z", {"t", work + '/' + archive}) : QFileInfo::exists(work + '/' + archive),
                 exitCode == 0);
    // Every row ends with the user's target/a.txt still holding "mine", whatever the case was.
    QCOMPARE(fileBytes(work + "/target/a.txt"), QByteArray("mine"));
}

// Builds main with a core application and no GUI; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestUnattendedJobs)
#include "tst_unattendedjobs.moc"
