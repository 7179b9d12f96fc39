// Loading the codec plug-in: refusals are treated as an absent plug-in and tried again.
// The test functions run in declared order; the real plug-in is loaded only by the last
// one, because a successful load stays for the life of the process.

#include "archive/zipapi.h"

#include <QtTest>

namespace {
const QString kRealPlugin = QStringLiteral("/usr/lib/p7zip/7z.so");
constexpr GUID k7zHandler = pluginHandlerClassId(0x07);
}

class TestPluginLoader : public QObject
{
    Q_OBJECT

private slots:
    void standardLocations();
    void refusedPlugin_data();
    void refusedPlugin();
    void loadsFirstPresentPluginAfterFailure();
};

void TestPluginLoader::standardLocations()
{
    setPluginSearchPaths({});
    QCOMPARE(pluginSearchPaths(),
             QStringList({QStringLiteral("/usr/lib/p7zip/7z.so"), QStringLiteral("/usr/lib64/p7zip/7z.so"),
                          QCoreApplication::applicationDirPath() + QStringLiteral("/7z.so")}));
}

void TestPluginLoader::refusedPlugin_data()
{
    QTest::addColumn<QStringList>("paths");
    const QString missing = QDir::temp().filePath(QStringLiteral("nowhere/7z.so"));
    QTest::newRow("absent") << QStringList({missing, missing + QStringLiteral(".too")});
    QTest::newRow("not a library") << QStringList({QStringLiteral(TESTS_SOURCE_DIR "/bridge/CMakeLists.txt")});
    QTest::newRow("other object layout") << QStringList({missing, QStringLiteral(FAKE_LAYOUT2)});
    QTest::newRow("layout not told") << QStringList({QStringLiteral(FAKE_NOMODULEPROP)});
}

// The refused fakes abort if anything but GetModuleProp is called in them.
void TestPluginLoader::refusedPlugin()
{
    QFETCH(QStringList, paths);
    setPluginSearchPaths(paths);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!InitGetProc());
        CMyComPtr<IInArchive> reader;
        QCOMPARE(GetIInArchive(k7zHandler, reader), 1);
        QVERIFY(!reader);
        CMyComPtr<IOutArchive> writer;
        QCOMPARE(GetIOutArchive(k7zHandler, writer), 1);
        QVERIFY(!writer);
        SetUseLargePages();
    }
}

void TestPluginLoader::loadsFirstPresentPluginAfterFailure()
{
    if (!QFileInfo::exists(kRealPlugin))
        QSKIP("the codec plug-in is not installed");
    // The stand-in beside it has the right layout but creates nothing, so a created
    // handler proves that the first file was the one loaded.
    setPluginSearchPaths({kRealPlugin, QStringLiteral(FAKE_NOHANDLERS)});
    QVERIFY(InitGetProc());
    CMyComPtr<IInArchive> reader;
    QCOMPARE(GetIInArchive(k7zHandler, reader), 0);
    QVERIFY(reader);
    SetUseLargePages();

    // Loaded once for good: changing the search list no longer matters.
    setPluginSearchPaths({QStringLiteral(FAKE_LAYOUT2)});
    CMyComPtr<IOutArchive> writer;
    QCOMPARE(GetIOutArchive(k7zHandler, writer), 0);
    QVERIFY(writer);
}

QTEST_GUILESS_MAIN(TestPluginLoader)
#include "tst_pluginloader.moc"
