// Names that are not UTF-8, names beyond the basic plane, names that begin with U+FEFF and names
// holding a backslash, packed through the archive worker and the real plug-in (and the built-in
// .qz writer): stored as `7z a` stores the same files, never merged, and given back byte for
// byte by `7z x` and by the program's own extraction. Names out of an archive are never taken for kept disk bytes.

#include "archive/filearchive.h"
#include "core/filenamecodec.h"
#include "core/settings.h"

#include "rawnames.h"
#include "scriptedextract.h"
#include "updatejob.h"

#include <QtTest>

using namespace updatetest;
using rawnames::storedPaths;

namespace {

// The fixture below its folder "src", as raw bytes; a name ending in "/" is a folder.
const QList<QByteArray> RawEntries{
    "ok.txt",
    "bad\xff.txt",
    "a\xff",
    "a\xfe",
    "u\xff",
    "u\xee\xbf\xbf",                 // U+EFFF itself: must not meet the kept byte of "u\xff"
    "\xef\xbb\xbflead.txt",          // begins with U+FEFF
    "photo \xf0\x9f\x98\x80.jpg",    // beyond the basic plane
    "F/",
    "F/\xe4\xb8\xad\xf0\xa0\x80\x80x",
    "F/c\xed\xb3\x83",               // a surrogate written as UTF-8: no UTF-8 reader takes it
    "F/trunc\xe2\x82",
    "G\xfa/",
    "G\xfa/inner\xfb.txt",
    "back\\slash",                   // a backslash is part of a name, no separator
    "F/x\\y\\z.txt"};

bool sameTrees(const QString &first, const QString &second, QByteArray *differences)
{
    const auto result = tool("diff", {"-r", first, second});
    *differences = result.out + result.err;
    return result.finished && result.exitCode == 0;
}

QStringList extractedByProgram(const QString &archive, const QString &target)
{
    extracttest::ScriptedJob job;
    job.run(extracttest::optionsFor(archive, target));
    return job.failed ? QStringList{"failed"} + job.messages : job.messages;
}

const char *const FormatExtensions[] = {"7z", "bz2", "gz", "tar", "wim", "xz", "zip", "qz"};

} // namespace

class TestPackedNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storedAsThePeerStoresThem_data();
    void storedAsThePeerStoresThem();
    void archiveNamesAreNotKeptBytes_data();
    void archiveNamesAreNotKeptBytes();
    void renameAndNewFolderBeyondBasicPlane();

private:
    QString caseFolder(const QString &name)
    {
        const QString folder = m_dir.path() + '/' + name;
        QDir().mkpath(folder);
        return folder;
    }

    QTemporaryDir m_dir;
};

void TestPackedNames::initTestCase()
{
    // As the program does at start: names on the disk are kept byte for byte.
    installFileNameCodec();
    QVERIFY(m_dir.isValid());
}

void TestPackedNames::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestPackedNames::storedAsThePeerStoresThem_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("oneByOne"); // every entry of src a source of its own; else src itself
    for (int format : {0, 6, 3, 4, 7})
        for (bool oneByOne : {false, true})
            QTest::newRow(qPrintable(QString("%1, %2").arg(FormatExtensions[format], oneByOne ? "each entry" : "folder")))
                << format << oneByOne;
}

void TestPackedNames::storedAsThePeerStoresThem()
{
    QFETCH(int, format);
    QFETCH(bool, oneByOne);
    const QString folder = caseFolder(QString(QTest::currentDataTag()).replace(", ", "-").replace(' ', '-'));
    QVERIFY(QDir().mkpath(folder + "/src"));
    QVERIFY(rawnames::makeRawTree(QFile::encodeName(folder + "/src"), RawEntries));
    const QString extension = FormatExtensions[format];

    CompressOptions options;
    options.archivePath = folder + "/out." + extension;
    options.format = format;
    options.method = format == 6 ? 4 : 0;
    if (oneByOne) {
        options.baseDirectory = folder + "/src";
        for (const QString &name : QDir(folder + "/src").entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            options.files << folder + "/src/" + name;
        QCOMPARE(options.files.size(), 11);
    } else {
        options.baseDirectory = folder;
        options.files = QStringList{folder + "/src"};
    }
    ScriptedWindow window;
    QVERIFY2(window.run(options), qPrintable(window.messages.join('\n')));
    QVERIFY2(window.messages.isEmpty(), qPrintable(window.messages.join('\n')));

    const QString unpackedRoot = oneByOne ? QString() : QStringLiteral("/src");
    QByteArray differences;
    if (format != 7) {
        const QString reference = folder + "/reference." + extension;
        const QString peerCommand = oneByOne ? QString("cd src && 7z a -bd ../reference.%1 * >/dev/null")
                                             : QString("7z a -bd reference.%1 src >/dev/null");
        QVERIFY(tool("sh", {"-c", peerCommand.arg(extension)}, folder).exitCode == 0);
        const QList<QByteArray> expected = storedPaths(reference);
        QCOMPARE(expected.size(), oneByOne ? RawEntries.size() : RawEntries.size() + 1);
        QCOMPARE(storedPaths(options.archivePath), expected);
        QVERIFY(toolSucceeds("7z", {"t", options.archivePath}));
        QVERIFY(toolSucceeds("7z", {"x", "-bd", "-o" + folder + "/by-peer", options.archivePath}));
        QVERIFY2(sameTrees(folder + "/src", folder + "/by-peer" + unpackedRoot, &differences), differences.constData());
    }
    QCOMPARE(extractedByProgram(options.archivePath, folder + "/by-program"), QStringList());
    QVERIFY2(sameTrees(folder + "/src", folder + "/by-program" + unpackedRoot, &differences), differences.constData());
}

void TestPackedNames::archiveNamesAreNotKeptBytes_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("7z") << 0;
    QTest::newRow("qz") << 7;
}

// An entry named "x" with the lone halves U+DCC3 U+DCA9 (the program's own writer given that
// name) is written beside "x\u00e9", not onto it: its halves are not the kept bytes C3 A9.
void TestPackedNames::archiveNamesAreNotKeptBytes()
{
    QFETCH(int, format);
    const QString folder = caseFolder(QString("halves-") + QTest::currentDataTag());
    QVERIFY(writeFile(folder + "/in/xAB", "halves"));
    QVERIFY(writeFile(folder + "/in/x\u00e9", "accent"));
    CompressOptions options;
    options.archivePath = folder + "/h." + FormatExtensions[format];
    options.format = format;
    options.baseDirectory = folder + "/in";
    options.files = QStringList{folder + "/in/xAB", folder + "/in/x\u00e9"};
    ScriptedWindow window;
    QVERIFY(window.run(options));

    CompressOptions rename;
    rename.archivePath = options.archivePath;
    rename.format = format;
    rename.itemToRename = format == 7 ? 0 : storedPaths(options.archivePath, false).indexOf("xAB");
    QVERIFY(rename.itemToRename >= 0);
    rename.newName = QString("x") + QChar(0xDCC3) + QChar(0xDCA9);
    QVERIFY2(window.run(rename), qPrintable(window.messages.join('\n')));

    QCOMPARE(extractedByProgram(options.archivePath, folder + "/out"), QStringList());
    QDir out(folder + "/out");
    const QByteArray halvesOnDisk = QFile::encodeName(folder + "/out/") + "x\xed\xb3\x83\xed\xb2\xa9";
    QCOMPARE(readFile(QFile::decodeName(halvesOnDisk)), QByteArray("halves"));
    QCOMPARE(readFile(folder + "/out/x\u00e9"), QByteArray("accent"));
    QCOMPARE(out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    if (format == 0) {
        QVERIFY(toolSucceeds("7z", {"x", "-bd", "-o" + folder + "/by-peer", options.archivePath}));
        QByteArray differences;
        QVERIFY2(sameTrees(folder + "/by-peer", folder + "/out", &differences), differences.constData());
    }
}

// A new name beyond the basic plane and a new folder of such a name inside a 7z (made as the
// main window makes it: an empty folder added into the folder shown) are stored whole.
void TestPackedNames::renameAndNewFolderBeyondBasicPlane()
{
    const QString folder = caseFolder("rename-beyond");
    QVERIFY(writeFile(folder + "/in/F/a.txt", "a"));
    QVERIFY(tool("sh", {"-c", "7z a -bd ../r.7z F >/dev/null"}, folder + "/in").exitCode == 0);
    const QString archive = folder + "/r.7z";
    const QList<QByteArray> before = storedPaths(archive);
    QCOMPARE(before, (QList<QByteArray>{"F", "F/a.txt"}));

    CompressOptions rename;
    rename.archivePath = archive;
    rename.format = 0;
    rename.itemToRename = storedPaths(archive, false).indexOf("F/a.txt");
    rename.newName = QString::fromUtf8("photo \xf0\x9f\x98\x80.jpg");
    ScriptedWindow window;
    QVERIFY2(window.run(rename), qPrintable(window.messages.join('\n')));

    const QString newFolder = QString::fromUtf8("\xe4\xb8\xad\xf0\xa0\x80\x80x");
    QVERIFY(QDir().mkpath(folder + "/tree/" + newFolder));
    CompressOptions add;
    add.archivePath = archive;
    add.format = 0;
    add.baseDirectory = folder + "/tree";
    add.files = QStringList{folder + "/tree/" + newFolder};
    add.inArchiveDirectory = "F";
    add.addToExistingArchive = true;
    QVERIFY2(window.run(add), qPrintable(window.messages.join('\n')));

    QVERIFY(toolSucceeds("7z", {"t", archive}));
    QCOMPARE(storedPaths(archive), (QList<QByteArray>{"F", "F/photo \xf0\x9f\x98\x80.jpg", "F/\xe4\xb8\xad\xf0\xa0\x80\x80x"}));
}

QTEST_MAIN(TestPackedNames)
#include "tst_packednames.moc"
