// Creating archives through the archive worker and the real plug-in, checked by the peers: every
// writable format in every path mode, stored data at level 0, volumes, the checks that refuse a
// job, the two-stage compressed tar and failures that must leave nothing behind.

#include "archive/ArchiveUpdateCallback.h"
#include "archive/filearchive.h"
#include "core/settings.h"
#include "core/timeutils.h"
#include "core/utils.h"

#include "updatejob.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatetest;

namespace {

// "drwxr-x---" as tar and unzip print a mode.
QString modeString(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QString();
    QString text = S_ISDIR(status.st_mode) ? "d" : "-";
    const char letters[] = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (status.st_mode & (0400 >> bit)) ? QChar(letters[bit]) : QChar('-');
    return text;
}

// "mode name" lines of a peer's long listing: the first and last field of each entry line.
QStringList modesListed(const QByteArray &listing)
{
    QStringList entries;
    for (const QString &line : QString::fromUtf8(listing).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 2 || fields.first().size() != 10 || !QString("-d").contains(fields.first().at(0)))
            continue;
        QString name = fields.last();
        if (name.endsWith('/'))
            name.chop(1);
        entries << fields.first() + ' ' + name;
    }
    entries.sort();
    return entries;
}

QString entryName(const QString &base, const QString &file)
{
    if (base.isEmpty())
        return file.mid(1);
    return QDir(base).relativeFilePath(file);
}

} // namespace

class TestCreate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyFormatAndPathMode_data();
    void everyFormatAndPathMode();
    void levelZeroStores_data();
    void levelZeroStores();
    void volumes();
    void checksWriteNothing_data();
    void checksWriteNothing();
    void passwordRefusedWhereFormatCannotKeepIt_data();
    void passwordRefusedWhereFormatCannotKeepIt();
    void compressedTarKeepsNeighbours();
    void sourceNamedThroughLinkToFolder_data();
    void sourceNamedThroughLinkToFolder();
    void singleStreamWrittenAnew();
    void unreadableSourceFailsAndLeavesNothing_data();
    void unreadableSourceFailsAndLeavesNothing();
    void outputThatCannotBeCreatedIsAsked();
    void hiddenItems();
    void folderEntriesInNameOrder();
    void fileTimeStored_data();
    void entryNameOfFile_data();
    void entryNameOfFile();
    void fileTimeStored();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A fresh folder for one case.
    QString caseFolder(const QString &name)
    {
        const QString folder = path("case-" + name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
    QString m_src;
    QStringList m_tree; // the sources below m_src, folders included
};

void TestCreate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_src = path("src");
    QVERIFY(writeFile(m_src + "/a.txt", "alpha\n"));
    QVERIFY(writeFile(m_src + "/run.sh", "#!/bin/sh\necho run\n"));
    QVERIFY(writeFile(m_src + "/private.txt", "secret"));
    QVERIFY(writeFile(m_src + "/dir/b.txt", QByteArray("bravo ").repeated(500)));
    QVERIFY(writeFile(m_src + "/dir/sub/c.bin", noise(70000, 3)));
    QVERIFY(QDir().mkpath(m_src + "/empty"));
    QCOMPARE(::chmod(QFile::encodeName(m_src + "/run.sh"), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_src + "/private.txt"), 0600), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_src + "/dir"), 0750), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_src + "/dir/sub"), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(m_src + "/empty"), 0700), 0);
    for (const QString &name : {"a.txt", "run.sh", "private.txt", "dir", "dir/b.txt", "dir/sub", "dir/sub/c.bin", "empty"})
        m_tree << m_src + '/' + name;
}

void TestCreate::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestCreate::everyFormatAndPathMode_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("pathType");
    for (int format : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10})
        for (int type : {PT_Relative, PT_Full, PT_Absolute})
            QTest::newRow(qPrintable(QString("%1 %2").arg(ZipFormatNames[format]).arg(type))) << format << type;
}

void TestCreate::everyFormatAndPathMode()
{
    QFETCH(int, format);
    QFETCH(int, pathType);
    const bool single = format == 1 || format == 2 || format == 5;
    const QString folder = caseFolder(QString("f%1-%2").arg(format).arg(pathType));
    CompressOptions options;
    options.archivePath = folder + "/out." + SupportedFormats[format].extension;
    options.format = format;
    options.method = format == 6 ? 4 : format == 1 ? 3 : format == 2 ? 4 : format == 5 ? 0 : 1;
    options.baseDirectory = CompressOptions::getBaseDirectory(E_PathType(pathType), m_src);
    options.files = single ? QStringList{m_src + "/dir/b.txt"}
                           : QStringList{m_src + "/a.txt", m_src + "/run.sh", m_src + "/private.txt", m_src + "/dir",
                                         m_src + "/empty"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(folderNames(folder), QStringList{QFileInfo(options.archivePath).fileName()});
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));

    const QStringList sources = single ? QStringList{m_src + "/dir/b.txt"} : m_tree;
    QStringList names;
    QStringList modes;
    for (const QString &source : sources) {
        names << entryName(options.baseDirectory, source);
        modes << modeString(source) + ' ' + names.last();
    }
    names.sort();
    modes.sort();

    const QMap<int, QString> streamTester{{1, "bzip2"}, {2, "gzip"}, {5, "xz"}, {8, "xz"}, {9, "bzip2"}, {10, "gzip"}};
    if (streamTester.contains(format))
        QVERIFY(toolSucceeds(streamTester[format], {"-t", options.archivePath}));
    if (format == 3 || format >= 8) {
        QCOMPARE(modesListed(tool("tar", {"tvf", options.archivePath}).out), modes);
    } else if (format == 6) {
        QCOMPARE(modesListed(tool("unzip", {"-Z", options.archivePath}).out), modes);
    } else if (!single) {
        QStringList listed = toolEntries(options.archivePath).keys();
        // A wim image holds the folders above its entries as well.
        if (format == 4)
            listed.erase(std::remove_if(listed.begin(), listed.end(), [&](const QString &name) {
                return !names.contains(name) && names.first().startsWith(name + '/');
            }), listed.end());
        QCOMPARE(listed, names);
    } else {
        QCOMPARE(tool("7z", {"x", "-so", options.archivePath}).out, readFile(m_src + "/dir/b.txt"));
    }
}

void TestCreate::levelZeroStores_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("storedMethod");
    QTest::newRow("7z") << 0 << "Copy";
    QTest::newRow("zip") << 6 << "Store";
}

void TestCreate::levelZeroStores()
{
    QFETCH(int, format);
    QFETCH(QString, storedMethod);
    const QString folder = caseFolder("store" + QString::number(format));
    CompressOptions options;
    options.archivePath = folder + "/stored." + SupportedFormats[format].extension;
    options.format = format;
    options.level = 0;
    options.method = format == 6 ? 4 : 0;
    options.baseDirectory = m_src;
    options.files = QStringList{m_src + "/dir"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    const auto entries = toolEntries(options.archivePath);
    QCOMPARE(entries.value("dir/b.txt").value("Method"), storedMethod);
    QCOMPARE(entries.value("dir/b.txt").value("Packed Size"), QString::number(3000));
    QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
}

// A volume size is a 64-bit number of bytes: 4 GiB and 4 KiB is not 4 KiB. Volumes are cut at
// exactly the size asked.
void TestCreate::volumes()
{
    const QString folder = caseFolder("volumes");
    CompressOptions options;
    options.archivePath = folder + "/big.7z";
    options.baseDirectory = m_src;
    options.files = QStringList{m_src + "/a.txt"};
    options.volumeSize = (qint64(1) << 32) + 4096;
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(folderNames(folder), QStringList{"big.7z.001"});
    QVERIFY(toolSucceeds("7z", {"t", folder + "/big.7z.001"}));

    // A stored archive of exactly 2500 bytes: its length is learnt once without volumes.
    const QString payload = folder + "/payload.bin";
    options.files = QStringList{payload};
    options.level = 0;
    options.volumeSize = -1;
    int length = 2400;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QVERIFY(writeFile(payload, noise(length, 11)));
        options.archivePath = folder + "/probe.7z";
        QFile::remove(options.archivePath);
        QVERIFY(window.run(options));
        const qint64 size = QFileInfo(options.archivePath).size();
        if (size == 2500)
            break;
        length += int(2500 - size);
    }
    QCOMPARE(QFileInfo(options.archivePath).size(), qint64(2500));
    options.archivePath = folder + "/split.7z";
    options.volumeSize = 1000;
    QVERIFY(window.run(options));
    QCOMPARE(QFileInfo(folder + "/split.7z.001").size(), qint64(1000));
    QCOMPARE(QFileInfo(folder + "/split.7z.002").size(), qint64(1000));
    QCOMPARE(QFileInfo(folder + "/split.7z.003").size(), qint64(500));
    QVERIFY(!QFileInfo::exists(folder + "/split.7z.004") && !QFileInfo::exists(folder + "/split.7z"));
    QVERIFY(toolSucceeds("7z", {"t", folder + "/split.7z.001"}));
}

void TestCreate::checksWriteNothing_data()
{
    QTest::addColumn<QString>("archive"); // below the case folder; "" for none
    QTest::addColumn<QStringList>("sources"); // below the case folder
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QString>("message"); // %1 is the case folder

    QTest::newRow("no archive name") << "" << QStringList{"in/a.txt"} << qint64(-1) << "No archive name is stated";
    QTest::newRow("folder cannot be made") << "in/a.txt/such/x.7z" << QStringList{"in/a.txt"} << qint64(-1)
                                           << "Cannot create folder %1/in/a.txt/such: Not a directory";
    QTest::newRow("archive among the sources")
            << "old.7z" << QStringList{"in/a.txt", "old.7z"} << qint64(-1)
            << "Error: filename of archive is the same as one of the files for packing %1/old.7z";
    QTest::newRow("volumes of an existing archive")
            << "old.7z" << QStringList{"in/a.txt"} << qint64(1000) << "Error: cannot add to multi-volume archive %1/old.7z";
    QTest::newRow("a numbered volume updated")
            << "old.7z.001" << QStringList{"in/a.txt"} << qint64(-1)
            << "Error: cannot add to multi-volume archive %1/old.7z.001";
    QTest::newRow("first volume of a new set exists")
            << "new.7z" << QStringList{"in/a.txt"} << qint64(1000) << "Error: cannot add to multi-volume archive %1/new.7z.001";
    QTest::newRow("source folder holds the archive")
            << "in/inner.7z" << QStringList{"in"} << qint64(-1)
            << "Adding itself or its parent directory to the archive is not allowed";
}

void TestCreate::checksWriteNothing()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, sources);
    QFETCH(qint64, volumeSize);
    QFETCH(QString, message);
    const QString folder = caseFolder(QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    QVERIFY(toolSucceeds("7z", {"a", "-bd", folder + "/old.7z", folder + "/in/a.txt"}));
    QVERIFY(QFile::copy(folder + "/old.7z", folder + "/old.7z.001"));
    QVERIFY(writeFile(folder + "/new.7z.001", "someone's file"));
    const QString before = tool("sh", {"-c", "find . -type f -exec sha256sum {} + | sort; find . | sort"}, folder).out;

    CompressOptions options;
    options.archivePath = archive.isEmpty() ? QString() : folder + '/' + archive;
    for (const QString &source : sources)
        options.files << folder + '/' + source;
    options.baseDirectory = folder;
    options.volumeSize = volumeSize;
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{message.contains("%1") ? message.arg(folder) : message});
    QCOMPARE(QString(tool("sh", {"-c", "find . -type f -exec sha256sum {} + | sort; find . | sort"}, folder).out), before);
}

// A password asked of a format without encryption fails the job: the archive would otherwise
// be written in the clear while the user believes it protected.
void TestCreate::passwordRefusedWhereFormatCannotKeepIt_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("tar") << "x.tar" << 3 << "tar";
    QTest::newRow("wim") << "x.wim" << 4 << "wim";
    QTest::newRow("gzip") << "x.gz" << 2 << "gzip";
    QTest::newRow("tar.xz") << "x.tar.xz" << 8 << "tar.xz";
}

void TestCreate::passwordRefusedWhereFormatCannotKeepIt()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(QString, name);
    const QString folder = caseFolder("password-" + name);
    QVERIFY(writeFile(folder + "/in/a.txt", "a"));
    CompressOptions options;
    options.archivePath = folder + '/' + archive;
    options.files = QStringList{folder + "/in/a.txt"};
    options.baseDirectory = folder + "/in";
    options.format = format;
    options.password = QStringLiteral("secret");
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{"The " + ZipFormatNames[format] + " format cannot protect an archive with a password"});
    QCOMPARE(folderNames(folder), QStringList{"in"});
}

// The intermediate tar lives under a private name: a user's file named like it is neither
// updated nor removed, and nothing else is left behind.
void TestCreate::compressedTarKeepsNeighbours()
{
    const QString folder = caseFolder("tgz");
    QVERIFY(writeFile(folder + "/t.tar", "the user's own tar"));
    CompressOptions options;
    options.archivePath = folder + "/t.tar.gz";
    options.format = 10;
    options.baseDirectory = m_src;
    options.files = QStringList{m_src + "/dir"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(folderNames(folder), (QStringList{"t.tar", "t.tar.gz"}));
    QCOMPARE(readFile(folder + "/t.tar"), QByteArray("the user's own tar"));
    QVERIFY(toolSucceeds("gzip", {"-t", options.archivePath}));
    // The one stream is named after the archive, not after the private intermediate file.
    QCOMPARE(toolEntries(options.archivePath).keys(), QStringList{"t.tar"});
    QCOMPARE(modesListed(tool("tar", {"tvf", options.archivePath}).out).size(), 4);

    // Written again over the existing archive: its tar would hold the new sources alone, so
    // the job is refused and the archive stays as it was.
    const QByteArray before = readFile(options.archivePath);
    options.files = QStringList{m_src + "/a.txt"};
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{"Error: cannot add to compressed tar archive " + options.archivePath});
    QCOMPARE(folderNames(folder), (QStringList{"t.tar", "t.tar.gz"}));
    QCOMPARE(readFile(options.archivePath), before);
}

void TestCreate::sourceNamedThroughLinkToFolder_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("7z") << 0;
    QTest::newRow("tar") << 3;
}

// A folder named through a link is archived with what it holds, as the folder itself would be;
// links below it are stored as links.
void TestCreate::sourceNamedThroughLinkToFolder()
{
    QFETCH(int, format);
    const QString folder = caseFolder("link" + QString::number(format));
    QVERIFY(writeFile(folder + "/real/f.txt", "foxtrot\n"));
    QVERIFY(QFile::link(folder + "/real/f.txt", folder + "/real/inner-link"));
    QVERIFY(QFile::link(folder + "/real", folder + "/linked"));
    CompressOptions options;
    options.archivePath = folder + "/out." + SupportedFormats[format].extension;
    options.format = format;
    options.baseDirectory = folder;
    options.files = QStringList{folder + "/linked"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(toolEntries(options.archivePath).keys(), (QStringList{"linked", "linked/f.txt", "linked/inner-link"}));
}

void TestCreate::singleStreamWrittenAnew()
{
    const QString folder = caseFolder("gz");
    QVERIFY(toolSucceeds("sh", {"-c", "printf old | gzip > " + folder + "/b.txt.gz"}));
    CompressOptions options;
    options.archivePath = folder + "/b.txt.gz";
    options.format = 2;
    options.method = 4;
    options.baseDirectory = m_src + "/dir";
    options.files = QStringList{m_src + "/dir/b.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));
    QCOMPARE(folderNames(folder), QStringList{"b.txt.gz"});
    QCOMPARE(tool("gzip", {"-dc", options.archivePath}).out, readFile(m_src + "/dir/b.txt"));
}

// A source that cannot be read, that is not there at all, or whose name the folder listing
// cannot give (not valid in the file-name encoding, which here is the toolkit's own) fails the
// job with its message; the archive and the volumes written before it are removed.
void TestCreate::unreadableSourceFailsAndLeavesNothing_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("volumeSize");
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing, 7z") << "out.7z" << 0 << qint64(-1) << "missing";
    QTest::newRow("missing, zip in volumes") << "out.zip" << 6 << qint64(1000) << "missing";
    QTest::newRow("missing, tar.gz") << "out.tar.gz" << 10 << qint64(-1) << "missing";
    QTest::newRow("missing, own format") << "out.qz" << 7 << qint64(-1) << "missing";
    QTest::newRow("name not in the encoding, tar") << "out.tar" << 3 << qint64(-1) << "undecodable";
    QTest::newRow("name not in the encoding, own format") << "out.qz" << 7 << qint64(-1) << "undecodable";
}

void TestCreate::unreadableSourceFailsAndLeavesNothing()
{
    QFETCH(QString, archiveName);
    QFETCH(int, format);
    QFETCH(qint64, volumeSize);
    QFETCH(QString, kind);
    const QString folder = caseFolder(QString("unreadable %1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(writeFile(folder + "/in/first.bin", noise(5000, 5)));
    QString bad = folder + "/in/gone.txt";
    QStringList sources{folder + "/in/first.bin", bad};
    QByteArray undecodable;
    if (kind == "undecodable") {
        // The toolkit cannot list this name, so it could not remove the folder either.
        undecodable = QFile::encodeName(folder + "/in/sub/") + "bad\xff\xfe.txt";
        QVERIFY(writeFile(folder + "/in/sub/good.txt", "good"));
        const int fd = ::open(undecodable.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        bad = QFile::decodeName(undecodable);
        sources = QStringList{folder + "/in/first.bin", folder + "/in/sub"};
    }
    CompressOptions options;
    options.archivePath = folder + "/" + archiveName;
    options.format = format;
    options.method = format == 6 ? 4 : 0;
    options.volumeSize = volumeSize;
    options.baseDirectory = folder + "/in";
    options.files = sources;
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    const QString expected = kind == "undecodable"
                                     ? "Cannot add " + bad + ": its name cannot be read in the file-name encoding of this system"
                                     : "Cannot open file " + bad;
    QCOMPARE(window.messages, QStringList{expected});
    QCOMPARE(folderNames(folder), QStringList{"in"});
    if (!undecodable.isEmpty())
        QCOMPARE(::unlink(undecodable.constData()), 0);
}

// An output file that cannot be made is asked about; cancelling the question ends the job with
// its message. (The kernel's own folder takes no files, not even from root.)
void TestCreate::outputThatCannotBeCreatedIsAsked()
{
    CompressOptions options;
    options.archivePath = "/proc/ambrelix-test.7z";
    options.baseDirectory = m_src;
    options.files = QStringList{m_src + "/a.txt"};
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.accessQuestions, QStringList{options.archivePath});
    QCOMPARE(window.messages, QStringList{"Cannot create file " + options.archivePath});
}

// Without ArchiveHiddenItems a hidden source is dropped and hidden files inside a source
// folder are not collected.
void TestCreate::hiddenItems()
{
    const QString folder = caseFolder("hidden");
    QVERIFY(writeFile(folder + "/in/.dot", "hidden"));
    QVERIFY(writeFile(folder + "/in/sub/.inner", "hidden"));
    QVERIFY(writeFile(folder + "/in/sub/seen", "seen"));
    CSettings::setBoolValue("ArchiveHiddenItems", false, false);
    CompressOptions options;
    options.archivePath = folder + "/h.7z";
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/.dot", folder + "/in/sub"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(toolEntries(options.archivePath).keys(), (QStringList{"sub", "sub/seen"}));
}

// A source folder is stored as itself followed by its entries in name order (by UTF-16 code
// units: capitals before small letters, a character beyond the basic plane before a full-width
// letter), each folder followed by what it holds; a link is stored as a link, a FIFO left out
// (named, and failing the job).
void TestCreate::folderEntriesInNameOrder()
{
    const QString folder = caseFolder("order");
    const QString in = folder + "/in";
    for (const QString &name : QStringList{"b", "a", "B", "e", QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("\xEF\xBC\xA1"),
                                QString::fromUtf8("\xF0\x9F\x98\x80"), QString("dir/y"), QString("dir/Z")})
        QVERIFY(writeFile(in + '/' + name, name.toUtf8()));
    QCOMPARE(::symlink("a", QFile::encodeName(in + "/ln").constData()), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(in + "/pipe").constData(), 0644), 0);
    CompressOptions options;
    options.archivePath = folder + "/order.tar";
    options.format = 3;
    options.baseDirectory = folder;
    options.files = QStringList{in};
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{in + "/pipe is a FIFO, which cannot be packed: it is left out"});
    const QStringList expected{"in/", "in/B", "in/a", "in/b", "in/dir/", "in/dir/Z", "in/dir/y", "in/e", "in/ln",
                               QString::fromUtf8("in/\xC3\xA9"), QString::fromUtf8("in/\xF0\x9F\x98\x80"),
                               QString::fromUtf8("in/\xEF\xBC\xA1")};
    QCOMPARE(QString::fromUtf8(tool("tar", {"tf", options.archivePath}).out).split('\n', Qt::SkipEmptyParts), expected);
}

void TestCreate::fileTimeStored_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("7z") << 0;
    QTest::newRow("tar") << 3;
    QTest::newRow("zip") << 6;
}

// Each file keeps its own modification time, whichever way the writer asks for it.
void TestCreate::fileTimeStored()
{
    QFETCH(int, format);
    const qint64 epoch2020 = 1577836800;
    const QString folder = caseFolder(QString("times-%1").arg(format));
    QVERIFY(writeFile(folder + "/in/old.txt", "old"));
    QVERIFY(writeFile(folder + "/in/older.txt", "older"));
    setFileTimes(folder + "/in/old.txt", 0, epoch2020 + 7, epoch2020 + 3600);
    setFileTimes(folder + "/in/older.txt", 0, epoch2020 + 7, epoch2020);
    CompressOptions options;
    options.archivePath = folder + "/t." + SupportedFormats[format].extension;
    options.format = format;
    options.method = format == 6 ? 4 : 0;
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/old.txt", folder + "/in/older.txt"};
    ScriptedWindow window;
    QVERIFY(window.run(options));
    const auto entries = toolEntries(options.archivePath);
    const auto shown = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss");
    };
    QCOMPARE(entries.value("old.txt").value("Modified").left(19), shown(epoch2020 + 3600));
    QCOMPARE(entries.value("older.txt").value("Modified").left(19), shown(epoch2020));
}

void TestCreate::entryNameOfFile_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::newRow("below the base") << "/b/in" << "/b/in/d/x.txt" << "d/x.txt";
    QTest::newRow("base ending in a slash") << "/b/in/" << "/b/in/x" << "x";
    QTest::newRow("names of dots") << "/b/in" << "/b/in/.../..x/.y" << ".../..x/.y";
    QTest::newRow("a name that only begins like the base") << "/b/in" << "/b/inner/x" << "b/inner/x";
    QTest::newRow("dot components") << "/b/./in" << "/b/in/./d/../x" << "x";
    QTest::newRow("doubled slashes") << "/b//in" << "/b/in//x" << "x";
    QTest::newRow("the base itself") << "/b/in" << "/b/in" << "in";
    QTest::newRow("outside the base") << "/b/in" << "/c/x" << "c/x";
    QTest::newRow("the root as base") << "/" << "/c/x" << "c/x";
    QTest::newRow("no base") << "" << "/c/./x" << "c/x";
}

// The name a disk file is stored under in a new archive: below the base folder, never absolute,
// never climbing out of the folder it is extracted into.
void TestCreate::entryNameOfFile()
{
    QFETCH(QString, base);
    QFETCH(QString, file);
    QFETCH(QString, name);
    CompressOptions options;
    options.baseDirectory = base;
    QCOMPARE(inArchivePathOfFile(options, file), name);
}

QTEST_MAIN(TestCreate)
#include "tst_create.moc"
