/*
 * Tests CSettings against the native QSettings stores for "Ambrelix"/"Settings" in user and system
 * scope, which init clears before each test. The private helpers read those stores directly: the
 * user file's inode shows whether a write replaced the file, and userKeys lists only what the
 * user's file holds. A final true argument to the set and get calls writes or reads the system
 * store, and false the user's, whose reads fall back to the system store. The slots cover
 * first-run defaults from initSettings, writes made only on change, that fallback, round trips of
 * values, where panels start and the process-wide flags.
 */
#include "core/settings.h"

#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    static void clearStores()
    {
        // Both scopes are cleared because some tests write the system store and user reads fall
        // back to it.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").clear();
        QSettings(QSettings::NativeFormat, QSettings::SystemScope, "Ambrelix", "Settings").clear();
    }

    static ino_t userFileInode()
    {
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").fileName();
        struct stat st;
        // 0 means the file does not exist, which the inode test refuses.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    static QStringList userKeys()
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings");
        // With fallbacks on, allKeys would also list the system store's keys, hiding whether a
        // value reached the user's file.
        store.setFallbacksEnabled(false);
        return store.allKeys();
    }

private slots:
    void init() { clearStores(); }

    void firstRunWritesTheFourteenValues()
    {
        CSettings::initSettings();

        const QList<QPair<QString, QVariant>> expected{
            {"ViewPath", true},          {"ViewUp", true},
            {"ViewToolbar", true},       {"DualPanel", true},
            {"ContextMenuEnabled", true}, {"RemoveDuplicatesRoot", false},
            {"InitVersion", 1},          {"RecycleBin", true},
            {"UseSecondChannel", true},  {"RemoveSourceFiles", false},
            {"ListHiddenItems", false},  {"ArchiveHiddenItems", true},
            {"ShouldRememberLastDirectory", true}, {"DoNotOpenSavedArchives", false},
        };
        // Counting the keys shows nothing beyond the fourteen is written.
        QCOMPARE(userKeys().size(), expected.size());
        for (const auto &kv : expected) {
            QVERIFY2(CSettings::contains(kv.first, false), qPrintable(kv.first));
            if (kv.first == "InitVersion")
                QCOMPARE(CSettings::getIntValue(kv.first), qint64(1));
            else
                QCOMPARE(CSettings::getBoolValue(kv.first, false), kv.second.toBool());
        }
    }

    void secondRunWritesNothing()
    {
        CSettings::initSettings();
        CSettings::setBoolValue("ViewPath", false, false);
        // A default removed behind CSettings' back must stay removed, since InitVersion 1 already
        // marks the store as set up.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings").remove("ArchiveHiddenItems");

        CSettings::initSettings();

        QCOMPARE(CSettings::getBoolValue("ViewPath", false), false);
        QVERIFY(!CSettings::contains("ArchiveHiddenItems", false));
    }

    void nonPositiveInitVersionRewrites_data()
    {
        QTest::addColumn<qint64>("initVersion");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-3);
    }

    void nonPositiveInitVersionRewrites()
    {
        QFETCH(qint64, initVersion);
        // An InitVersion of 0 or below counts as not set up, so initSettings writes the defaults
        // again and ViewPath goes back to true.
        CSettings::setIntValue("InitVersion", initVersion);
        CSettings::setBoolValue("ViewPath", false, false);

        CSettings::initSettings();

        QCOMPARE(CSettings::getIntValue("InitVersion"), qint64(1));
        QCOMPARE(CSettings::getBoolValue("ViewPath", false), true);
    }

    // Each write replaces the whole file: a value that changes nothing leaves it as it is.
    void valueWrittenOnlyWhenItChanges_data()
    {
        QTest::addColumn<QVariant>("held");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("same flag") << QVariant(true) << QVariant(true) << false;
        QTest::newRow("same number") << QVariant(qint64(7)) << QVariant(qint64(7)) << false;
        QTest::newRow("same text") << QVariant("/tmp/a b") << QVariant("/tmp/a b") << false;
        QTest::newRow("other flag") << QVariant(true) << QVariant(false) << true;
        QTest::newRow("other number") << QVariant(qint64(7)) << QVariant(qint64(8)) << true;
        QTest::newRow("other text") << QVariant("/tmp/a") << QVariant("/tmp/a b") << true;
    }

    void valueWrittenOnlyWhenItChanges()
    {
        QFETCH(QVariant, held);
        QFETCH(QVariant, given);
        QFETCH(bool, rewritten);
        CSettings::setValue("Key", held, false);
        // A second key makes the file hold more than one value and must survive either case.
        CSettings::setStringValue("Other", "o");
        const ino_t before = userFileInode();
        // A zero inode would mean no file was written, and the comparison would prove nothing.
        QVERIFY(before != 0);

        CSettings::setValue("Key", given, false);

        QCOMPARE(userFileInode() != before, rewritten);
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Ambrelix", "Settings");
        // Comparing as text lets flags, numbers and strings share one check.
        QCOMPARE(store.value("Key").toString(), given.toString());
        QCOMPARE(store.value("Other").toString(), QString("o"));
    }

    // A value the system store holds is still written to the user's own.
    void valueHeldOnlyBySystemStoreIsWritten()
    {
        CSettings::setBoolValue("ViewUp", true, true);
        // The user store would already read true through fallback, yet the value must still land
        // in the user's file.
        CSettings::setBoolValue("ViewUp", true, false);
        QVERIFY(userKeys().contains("ViewUp"));
    }

    void missingKeysReadAsEmptyValues()
    {
        // A missing key gives an invalid QVariant, which the typed getters turn into false, 0 and
        // an empty string.
        QVERIFY(!CSettings::getValue("Nope", false).isValid());
        QCOMPARE(CSettings::getBoolValue("Nope", false), false);
        QCOMPARE(CSettings::getIntValue("Nope"), qint64(0));
        QCOMPARE(CSettings::getStringValue("Nope"), QString());
    }

    void userReadFallsBackToSystemStore()
    {
        CSettings::setBoolValue("globalRegistered", true, true);
        CSettings::setStringValue("OnlyUser", "u");

        // Reading with false falls back to the system store; reading with true sees only that
        // store, so "OnlyUser" is invalid there.
        QCOMPARE(CSettings::getBoolValue("globalRegistered", false), true);
        QCOMPARE(CSettings::getBoolValue("globalRegistered", true), true);
        QVERIFY(!CSettings::getValue("OnlyUser", true).isValid());
        QVERIFY(!userKeys().contains("globalRegistered"));
    }

    void valuesRoundTrip()
    {
        // 2^40 does not fit in 32 bits, so the round trip shows integers keep 64 bits.
        CSettings::setIntValue("Big", Q_INT64_C(1) << 40);
        CSettings::setStringValue("Path/0", "/tmp/a b");
        CSettings::saveGeometry(QRect(1, 2, 300, 400));
        QCOMPARE(CSettings::getIntValue("Big"), Q_INT64_C(1) << 40);
        QCOMPARE(CSettings::getStringValue("Path/0"), QString("/tmp/a b"));
        QCOMPARE(CSettings::getGeometry(), QRect(1, 2, 300, 400));
    }

    // Where a panel starts. The stored text uses %1 for a folder holding z.zip, a file.
    void panelStartFolder_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("noSavedArchives");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        // In each row, %1 is filled with the temporary folder, both in the stored text and in the
        // expected result.
        QTest::newRow("not remembered") << false << false << "%1" << home;
        QTest::newRow("nothing stored") << true << false << QString() << home;
        QTest::newRow("stored folder") << true << false << "%1" << "%1";
        QTest::newRow("through an archive, archives opened") << true << false << "%1/z.zip/a/b" << "%1/z.zip/a/b";
        // With DoNotOpenSavedArchives, a path through z.zip is cut back to the folder holding the
        // archive.
        QTest::newRow("through an archive, not opened") << true << true << "%1/z.zip/a/b" << "%1";
        QTest::newRow("archive itself, not opened") << true << true << "%1/z.zip" << "%1";
        QTest::newRow("folder, archives not opened") << true << true << "%1" << "%1";
        // gone.zip does not exist, so the path comes back as stored even with archives not opened.
        QTest::newRow("vanished archive") << true << true << "%1/gone.zip/a" << "%1/gone.zip/a";
    }

    void panelStartFolder()
    {
        QFETCH(bool, remember);
        QFETCH(bool, noSavedArchives);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QFile archive(folder.path() + "/z.zip");
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.close();
        CSettings::setBoolValue("ShouldRememberLastDirectory", remember, false);
        CSettings::setBoolValue("DoNotOpenSavedArchives", noSavedArchives, false);
        // An empty row stores nothing, so Path/1 is absent.
        if (!stored.isEmpty())
            CSettings::setStringValue("Path/1", stored.arg(folder.path()));
        QCOMPARE(CSettings::getPanelPath(1), expected.arg(folder.path()));
        // Panel 0 has no stored path here, so it starts at home.
        QCOMPARE(CSettings::getPanelPath(0), QDir::homePath());
    }

    void panelPathDropsOneTrailingBackslash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        // One trailing backslash is dropped; of two, only one; a slash is kept; empty stays empty.
        QTest::newRow("one") << "/a/b\\" << "/a/b";
        QTest::newRow("two") << "/a/b\\\\" << "/a/b\\";
        QTest::newRow("slash kept") << "/a/b/" << "/a/b/";
        QTest::newRow("empty") << QString() << QString();
    }

    void panelPathDropsOneTrailingBackslash()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        // Storing "old" first shows setPanelPath overwrites it, and that an empty path still
        // leaves the key present.
        CSettings::setStringValue("Path/0", "old");
        CSettings::setPanelPath(0, path);
        QVERIFY(CSettings::contains("Path/0", false));
        QCOMPARE(CSettings::getStringValue("Path/0"), stored);
    }

    void processFlags()
    {
        // Both flags start false in a fresh test process.
        QVERIFY(!CSettings::isSilent());
        QVERIFY(!CSettings::isElevated());
        CSettings::setElevated(true);
        bool seenOnOtherThread = false;
        // The flag set on the test thread is read on another thread, so it is shared across the
        // process, not kept per thread.
        QThread *t = QThread::create([&] { seenOnOtherThread = CSettings::isElevated(); });
        t->start();
        t->wait();
        delete t;
        QVERIFY(seenOnOtherThread);
        // Resetting keeps the flag from carrying into anything run after this slot.
        CSettings::setElevated(false);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
