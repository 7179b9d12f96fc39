/*
 * Tests the option structs for compressing and extracting, and the text form of an archive item.
 * It checks default field values and that ExtractOptions reads removeDuplicatesRoot from the
 * settings only when it is built. It also checks how getBaseDirectory picks a folder per path type
 * and that makeForwardSlashes leaves backslashes alone on Linux. Finally it checks how
 * totalSizeToUpdate adds up the listed paths and that ArchiveItemInfo writes and reads one field
 * per line.
 */
#include "archive/CCompressOptions.h"
#include "archive/filearchive.h"
#include "core/settings.h"

#include <QTemporaryDir>
#include <QtTest>

class TestOptions : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void duplicateRootFollowsSetting();
    void baseDirectory_data();
    void baseDirectory();
    void forwardSlashes();
    void totalSize();
    void itemTextForm();
};

void TestOptions::defaults()
{
    const CompressOptions compress;
    QCOMPARE(compress.format, 0);
    QCOMPARE(compress.level, 5);
    QCOMPARE(compress.method, 1);
    QCOMPARE(compress.updateMethod, UM_AddAndReplace);
    QVERIFY(compress.largePages);
    QCOMPARE(compress.volumeSize, qint64(-1));
    QCOMPARE(compress.itemToRename, qint64(-1));
    QVERIFY(!compress.addToExistingArchive && !compress.moveFiles);
    const ExtractOptions extract;
    QCOMPARE(extract.pathMode, 2);
    QCOMPARE(extract.overwriteMode, UA_Ask);
    QVERIFY(extract.largePages && extract.itemIndexes.isEmpty() && extract.targetSubfolder.isEmpty());
}

// The setting is read when an object is built. Objects built earlier, and copies of them, keep
// their old value. The setting is put back to false at the end so later tests see the default.
void TestOptions::duplicateRootFollowsSetting()
{
    const ExtractOptions before;
    QVERIFY(!before.removeDuplicatesRoot);
    CSettings::setBoolValue(QStringLiteral("RemoveDuplicatesRoot"), true, false);
    const ExtractOptions after;
    QVERIFY(after.removeDuplicatesRoot);
    QVERIFY(!before.removeDuplicatesRoot);
    ExtractOptions copy = before;
    QVERIFY(!copy.removeDuplicatesRoot);
    CSettings::setBoolValue(QStringLiteral("RemoveDuplicatesRoot"), false, false);
    QVERIFY(!ExtractOptions().removeDuplicatesRoot);
}

// Relative keeps the folder. Full gives an empty base on the root volume and for "/" or an empty
// folder, but keeps "/dev/shm". Absolute, and a value outside the enum, give an empty base.
void TestOptions::baseDirectory_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << int(PT_Relative) << "/usr/share" << "/usr/share";
    QTest::newRow("full on root volume") << int(PT_Full) << "/usr/share" << "";
    QTest::newRow("full of root") << int(PT_Full) << "/" << "";
    QTest::newRow("full of no folder") << int(PT_Full) << "" << "";
    QTest::newRow("full on other volume") << int(PT_Full) << "/dev/shm" << "/dev/shm";
    QTest::newRow("absolute") << int(PT_Absolute) << "/usr/share" << "";
    QTest::newRow("out of range") << 7 << "/usr/share" << "";
}

void TestOptions::baseDirectory()
{
    QFETCH(int, type);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // The /dev/shm row needs that folder to exist.
    if (type == PT_Full && folder == QLatin1String("/dev/shm") && !QFileInfo(folder).isDir())
        QSKIP("no /dev/shm volume");
    QCOMPARE(CompressOptions::getBaseDirectory(E_PathType(type), folder), expected);
}

// On Linux "\\" is part of a file name: a file called "a\\b" must still be found.
void TestOptions::forwardSlashes()
{
    // The file is made so the test can check afterwards that its unchanged path still finds it.
    QTemporaryDir dir;
    const QString oddName = dir.path() + QStringLiteral("/a\\b");
    QFile file(oddName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    CompressOptions options;
    options.archivePath = dir.path() + QStringLiteral("/x\\y.7z");
    options.baseDirectory = dir.path();
    options.inArchiveDirectory = QStringLiteral("x\\y\\");
    options.password = QStringLiteral("p\\w");
    options.files = QStringList{oddName};
    // Every field must keep its backslashes, including the archive path, the folder inside the
    // archive and the password.
    options.makeForwardSlashes();

    QCOMPARE(options.archivePath, dir.path() + QStringLiteral("/x\\y.7z"));
    QCOMPARE(options.inArchiveDirectory, QStringLiteral("x\\y\\"));
    QCOMPARE(options.password, QStringLiteral("p\\w"));
    QCOMPARE(options.files, QStringList{oddName});
    QVERIFY(QFileInfo::exists(options.files.first()));
}

// An empty list gives 0. A missing path adds nothing. The listed folder adds only the size
// QFileInfo reports for the folder entry itself, not the 1234-byte file inside it, which counts
// once as its own entry.
void TestOptions::totalSize()
{
    CompressOptions options;
    QCOMPARE(options.totalSizeToUpdate(), quint64(0));
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/f"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    options.files = QStringList{file.fileName(), dir.path() + QStringLiteral("/missing"), dir.path()};
    QCOMPARE(options.totalSizeToUpdate(), quint64(1234 + QFileInfo(dir.path()).size()));
}

// Each field goes on its own line as path, isDir as 1 or 0, size, then tag. The size is above the
// 32-bit range and the tag above the signed 32-bit range, so truncation or a sign change would
// show.
void TestOptions::itemTextForm()
{
    ArchiveItemInfo item;
    item.path = QStringLiteral("dir/имя 1.txt");
    item.isDir = true;
    item.size = Q_UINT64_C(5000000000);
    item.tag = 4000000000u;
    QString text;
    QTextStream out(&text);
    item.toStream(out);
    out.flush();
    QCOMPARE(text, QStringLiteral("dir/имя 1.txt\n1\n5000000000\n4000000000\n"));

    // The isDir line becomes 7, which must still read back as true: any nonzero value counts.
    text.replace(QStringLiteral("\n1\n"), QStringLiteral("\n7\n"));
    QTextStream in(&text);
    ArchiveItemInfo back;
    back.fromStream(in);
    QCOMPARE(back.path, item.path);
    QVERIFY(back.isDir);
    QCOMPARE(back.size, item.size);
    QCOMPARE(back.tag, item.tag);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
