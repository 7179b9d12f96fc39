/*
 * Drives MimeAppsList directly, and the *_local association functions too, on a mimeapps.list
 * inside a temporary config folder. init wipes and recreates that folder and points
 * XDG_CONFIG_HOME at it, which is where the _local functions find the list. golden loads an
 * optional input, applies associate and unassociate in the given order, saves, and compares the
 * file exactly: first creation, repetition, foreign entries, section order and untouched bytes.
 * The remaining slots check how registered ids read back, and how a folder, a link and a dangling
 * link at the list's path are handled.
 */
#include "core/FileAssociations.h"
#include "core/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A null array means the file must not exist; an empty, non-null one is a file of zero bytes.
const QByteArray noFile = QByteArray(); // a null text stands for "no such file"

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return noFile;
    QByteArray content = file.readAll();
    // A zero-byte file must still compare unequal to noFile, so a null result is turned into an
    // empty, non-null array.
    if (content.isNull())
        content = QByteArray("");
    return content;
}

void writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestMimeAppsList : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString listPath() const { return m_dir.filePath("config/mimeapps.list"); }

private slots:
    void init()
    {
        QDir(m_dir.filePath("config")).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath("config")));
        // qputenv changes this process's environment, so every call in the slot uses this folder
        // unless the slot points it elsewhere.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
    }

    // Input text, operations ("+type" associates, "-type" unassociates), exact output.
    void golden_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QByteArray>("output");

        // The form of a list made from nothing: Added first, then a blank line, then Default, each
        // holding only our entry.
        const QByteArray zipBoth = "[Added Associations]\napplication/zip=Ambrelix.desktop\n\n"
                                   "[Default Applications]\napplication/zip=Ambrelix.desktop\n";
        QTest::newRow("no file, associate") << noFile << QStringList{"+application/zip"} << zipBoth;
        // Associating twice gives the same file as associating once.
        QTest::newRow("no file, twice equals once")
            << noFile << QStringList{"+application/zip", "+application/zip"} << zipBoth;
        // Unassociating when there is no file creates none.
        QTest::newRow("no file, unassociate writes nothing") << noFile << QStringList{"-application/zip"} << noFile;
        // An existing empty file gets both headers, with Default first.
        QTest::newRow("empty file gains both headers")
            << QByteArray("") << QStringList{"+application/qz"}
            << QByteArray("[Default Applications]\napplication/qz=Ambrelix.desktop\n"
                          "[Added Associations]\napplication/qz=Ambrelix.desktop\n");
        // Existing sections keep their order, and our line goes in front of each section's first
        // line.
        QTest::newRow("sections reversed")
            << QByteArray("[Default Applications]\nfoo/bar=a.desktop\n[Added Associations]\n")
            << QStringList{"+application/zip"}
            << QByteArray("[Default Applications]\napplication/zip=Ambrelix.desktop\nfoo/bar=a.desktop\n"
                          "[Added Associations]\napplication/zip=Ambrelix.desktop\n");

        // The longer type application/x-xz-compressed-tar must not be mistaken for
        // application/x-xz.
        const QByteArray foreignXz = "[Added Associations]\napplication/x-xz=ark.desktop;\n"
                                     "application/x-xz-compressed-tar=ark.desktop;\n\n"
                                     "[Default Applications]\napplication/x-xz=ark.desktop\n";
        // Ours comes first in both sections. The Added list keeps its trailing ';', and the
        // Default list gets none.
        const QByteArray oursFirstXz = "[Added Associations]\napplication/x-xz=Ambrelix.desktop;ark.desktop;\n"
                                       "application/x-xz-compressed-tar=ark.desktop;\n\n"
                                       "[Default Applications]\napplication/x-xz=Ambrelix.desktop;ark.desktop\n";
        QTest::newRow("foreign entry in both sections and a longer type")
            << foreignXz << QStringList{"+application/x-xz"} << oursFirstXz;
        QTest::newRow("foreign entries, twice equals once")
            << foreignXz << QStringList{"+application/x-xz", "+application/x-xz"} << oursFirstXz;
        // Unassociating after associating gives back the input byte for byte.
        QTest::newRow("associate then unassociate gives back the foreign lines")
            << foreignXz << QStringList{"+application/x-xz", "-application/x-xz"} << foreignXz;
        // Only our entry is taken out of a list, wherever it stands. A line left with nothing,
        // like the zip line here, disappears.
        QTest::newRow("unassociate beside foreign entries")
            << QByteArray("[Added Associations]\napplication/x-7z-compressed=Ambrelix.desktop;other.desktop;\n"
                          "application/zip=Ambrelix.desktop\n"
                          "[Default Applications]\napplication/x-7z-compressed=other.desktop;Ambrelix.desktop\n")
            << QStringList{"-application/x-7z-compressed", "-application/zip"}
            << QByteArray("[Added Associations]\napplication/x-7z-compressed=other.desktop;\n"
                          "[Default Applications]\napplication/x-7z-compressed=other.desktop\n");
        // The zip line under Removed Associations is dropped, leaving only its header. Ours moves
        // from second to first in Added, and a Default section is appended because none existed.
        QTest::newRow("ours leaves the type's other lists and moves to the front")
            << QByteArray("[Removed Associations]\napplication/zip=Ambrelix.desktop\n"
                          "[Added Associations]\napplication/zip=x.desktop;Ambrelix.desktop;\n")
            << QStringList{"+application/zip"}
            << QByteArray("[Removed Associations]\n[Added Associations]\napplication/zip=Ambrelix.desktop;x.desktop;\n"
                          "[Default Applications]\napplication/zip=Ambrelix.desktop\n");
        // CR LF endings, a comment and a missing final line feed all stay when there is nothing of
        // ours to remove.
        QTest::newRow("unrelated text without final line feed stays byte for byte")
            << QByteArray("# mine\r\n[Added Associations]\r\ntext/plain=gedit.desktop")
            << QStringList{"-application/zip", "-application/x-tar"}
            << QByteArray("# mine\r\n[Added Associations]\r\ntext/plain=gedit.desktop");
    }

    void golden()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, operations);
        QFETCH(QByteArray, output);
        // A null input leaves the file absent, so the row tests creation.
        if (!input.isNull())
            writeAll(listPath(), input);

        MimeAppsList list(listPath());
        // load must succeed even when there is no file.
        QVERIFY(list.load());
        for (const QString &operation : operations) {
            // The first character picks the operation; the rest, as UTF-8, is the type.
            const QByteArray type = operation.mid(1).toUtf8();
            if (operation.startsWith('+'))
                list.associate(type);
            else
                list.unassociate(type);
        }
        QVERIFY(list.save());
        QCOMPARE(readAll(listPath()), output);
    }

    void registered_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("registered");
        // Our entry counts in any section, in any position, and with spaces around '='. A longer
        // type, a name with extra characters and a commented line do not count.
        QTest::newRow("default section") << QByteArray("[Default Applications]\napplication/zip=Ambrelix.desktop\n") << true;
        QTest::newRow("second in a list") << QByteArray("[Added Associations]\napplication/zip=a.desktop;Ambrelix.desktop;\n") << true;
        QTest::newRow("another section") << QByteArray("[Other]\napplication/zip = Ambrelix.desktop\n") << true;
        QTest::newRow("longer type only") << QByteArray("[Added Associations]\napplication/zip-x=Ambrelix.desktop\n") << false;
        QTest::newRow("foreign entry only") << QByteArray("[Added Associations]\napplication/zip=Ambrelix.desktop.old\n") << false;
        QTest::newRow("comment") << QByteArray("[Added Associations]\n#application/zip=Ambrelix.desktop\n") << false;
    }

    void registered()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, registered);
        writeAll(listPath(), text);
        // Id 6 is the row for application/zip.
        QCOMPARE(GetRegisteredExtensions_local().contains(6), registered);
    }

    // The rows sharing a MIME type are reported together; only the default list is edited.
    void registeredIdsFollowSharedTypes()
    {
        // Rows 1, 5 and 11 share their types with rows 8, 9 and 12, so all six read back as
        // registered.
        QVERIFY(SetRegisteredExtensions_local({1, 5, 11}));
        QCOMPARE(GetRegisteredExtensions_local(), (QList<ZipFormat>{1, 5, 8, 9, 11, 12}));
        QVERIFY(SetRegisteredExtensions_local(getListOfExtensionsToRegister()));
        QCOMPARE(GetRegisteredExtensions_local().size(), ZipFormatCount);
        QVERIFY(UnregisterExtensions_local());
        QCOMPARE(GetRegisteredExtensions_local(), QList<ZipFormat>());
        // Unregistering everything leaves both headers, empty and separated by a blank line,
        // instead of deleting the file.
        QCOMPARE(readAll(listPath()), QByteArray("[Added Associations]\n\n[Default Applications]\n"));
    }

    void missingFolderIsMade()
    {
        // XDG_CONFIG_HOME now names folders that do not exist yet; registration must create them.
        const QString folder = m_dir.filePath("config/not/yet");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
        QVERIFY(SetRegisteredExtensions_local({6}));
        QCOMPARE(GetRegisteredExtensions_local(), QList<ZipFormat>{6});
        QVERIFY(QFileInfo(folder + "/mimeapps.list").isFile());
    }

    void folderNamedLikeTheListIsLeftAlone()
    {
        // A folder at the list's path makes both edits fail, and its contents stay untouched.
        QVERIFY(QDir().mkpath(listPath() + "/inside"));
        QVERIFY(!SetRegisteredExtensions_local({6}));
        QVERIFY(!UnregisterExtensions_local());
        QCOMPARE(GetRegisteredExtensions_local(), QList<ZipFormat>());
        QCOMPARE(QDir(listPath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"inside"});
    }

    void linkStaysALink()
    {
        const QString target = m_dir.filePath("config/real.list");
        writeAll(target, "[Added Associations]\ntext/plain=gedit.desktop\n");
        QVERIFY(QFile::link(target, listPath()));
        // Writing through a link edits the target and keeps the link itself.
        QVERIFY(SetRegisteredExtensions_local({6}));
        QVERIFY(QFileInfo(listPath()).isSymLink());
        QCOMPARE(readAll(target),
                 QByteArray("[Added Associations]\napplication/zip=Ambrelix.desktop\ntext/plain=gedit.desktop\n"
                            "[Default Applications]\napplication/zip=Ambrelix.desktop\n"));
    }

    void linkToNothingIsNotFollowed()
    {
        const QString target = m_dir.filePath("elsewhere/missing/real.list");
        QVERIFY(QFile::link(target, listPath()));
        // missingLinkTarget returns the path the dangling link points to.
        QCOMPARE(MimeAppsList::missingLinkTarget(listPath()), target);
        QVERIFY(!SetRegisteredExtensions_local({6}));
        QVERIFY(!UnregisterExtensions_local());
        QCOMPARE(GetRegisteredExtensions_local(), QList<ZipFormat>());
        // Nothing is created along the missing path.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("elsewhere")));
        QVERIFY(QFileInfo(listPath()).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestMimeAppsList)
#include "tst_mimeappslist.moc"
