// Compress jobs of the own format through the archive worker, each result read back by the
// reference reader: new archives (plain, protected, in volumes), adding and replacing by update
// mode, deleting by archive index and renaming folders on plain and protected archives, and
// failures that must leave the archive as it was. Renames that meet no entry, for both engines.

#include "archive/filearchive.h"
#include "core/passwordcache.h"
#include "core/settings.h"
#include "core/timeutils.h"

#include "../qz/qzjob.h"
#include "updatejob.h"

#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace updatetest;

namespace {

const qint64 Epoch2020 = 1577836800; // 2020-01-01 00:00:00 UTC, an even second
const QString Password = QStringLiteral("пароль 7");

// Data as the comparisons show it: text as it is, anything else by its hash.
QString shown(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    if (text.toUtf8() == data && !data.contains('\0'))
        return text;
    return "sha1:" + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

// The entries as the reference reader finds them: "name=data" for files, "name" for folders,
// sorted; a single "<...>" line when it finds a fault, or when an entry's password flag differs
// from what the archive should have.
QStringList contents(const QString &archive, const QString &password)
{
    QString problem;
    const QJsonObject reference = qzjob::validated(archive, password, problem);
    if (reference.isEmpty())
        return {"<" + problem + ">"};
    QStringList entries;
    for (const QJsonValue &value : reference.value("entries").toArray()) {
        const QJsonObject entry = value.toObject();
        if ((entry.value("pwflag").toInt() != 0) != !password.isEmpty())
            return {"<password flag of " + entry.value("name").toString() + ">"};
        const QString name = entry.value("name").toString();
        entries << (name.endsWith('/') ? name : name + '=' + shown(qzjob::entryData(entry)));
    }
    entries.sort();
    return entries;
}

// The archive index of the entry the worker lists under this path; -1 when none.
qint64 indexOf(const QString &archive, const QString &path)
{
    FileArchive lister;
    if (!lister.openArchive(archive))
        return -1;
    for (const ArchiveItemInfo &item : lister.m_archiveItems)
        if (item.path == path)
            return item.index;
    return -1;
}

QStringList replaced(QStringList entries, const QString &name, const QString &data)
{
    entries.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(name) + "=.*$"), name + '=' + data);
    return entries;
}

QStringList renamedFolder(const QStringList &entries, const QString &from, const QString &to)
{
    QStringList result;
    for (const QString &entry : entries)
        result << (entry.startsWith(from + '/') ? to + entry.mid(from.size()) : entry);
    result.sort();
    return result;
}

} // namespace

class TestOwnFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void create_data();
    void create();
    void modify_data();
    void modify();
    void failuresLeaveTheArchiveAsItWas_data();
    void failuresLeaveTheArchiveAsItWas();
    void renameOfNothingFails_data();
    void renameOfNothingFails();

private:
    // A fresh folder with a source tree "src" (a.txt, docs/x.txt, docs/sub/y.txt, docs2/z.txt,
    // big.bin, all modified at 2020-01-01) and the job that puts it into archive.
    CompressOptions prepareCase(const QString &archive, const QString &password = QString(), int bigSize = 20000);
    QString m_folder;
    QTemporaryDir m_dir;
};

void TestOwnFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // writes past the file size limit must fail with an error, not end the test
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestOwnFormat::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

CompressOptions TestOwnFormat::prepareCase(const QString &archive, const QString &password, int bigSize)
{
    m_folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + '-'
                              + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-').replace(',', ""));
    QDir(m_folder).removeRecursively();
    const QString src = m_folder + "/src";
    const QStringList files{"a.txt", "docs/x.txt", "docs/sub/y.txt", "docs2/z.txt", "big.bin"};
    for (const QString &name : files) {
        const QByteArray data = name == "big.bin" ? noise(bigSize, 5) : ("content of " + name.toUtf8()).repeated(20);
        if (!writeFile(src + '/' + name, data))
            return CompressOptions();
    }
    for (const QString &name : files + QStringList{"docs", "docs/sub", "docs2"})
        setFileTimes(src + '/' + name, 0, Epoch2020, Epoch2020);
    CompressOptions options;
    options.archivePath = m_folder + '/' + archive;
    options.format = 7;
    options.baseDirectory = src;
    options.password = password;
    options.files = QStringList{src + "/a.txt", src + "/docs", src + "/docs2", src + "/big.bin"};
    return options;
}

void TestOwnFormat::create_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("volumeSize");
    QTest::newRow("plain") << QString() << qint64(-1);
    QTest::newRow("protected") << Password << qint64(-1);
    QTest::newRow("volumes") << QString() << qint64(1000);
    QTest::newRow("protected volumes") << Password << qint64(1000);
}

void TestOwnFormat::create()
{
    QFETCH(QString, password);
    QFETCH(qint64, volumeSize);
    CompressOptions options = prepareCase("new.qz", password);
    options.volumeSize = volumeSize;
    ScriptedWindow window;
    QVERIFY(window.run(options));
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(window.passwordPrompts, 0);

    QStringList expected{"a.txt=" + QString("content of a.txt").repeated(20),
                         "big.bin=" + shown(noise(20000, 5)), "docs/", "docs/sub/",
                         "docs/sub/y.txt=" + QString("content of docs/sub/y.txt").repeated(20),
                         "docs/x.txt=" + QString("content of docs/x.txt").repeated(20), "docs2/",
                         "docs2/z.txt=" + QString("content of docs2/z.txt").repeated(20)};
    expected.sort();
    const bool split = volumeSize > 0;
    QCOMPARE(contents(options.archivePath + (split ? ".001" : ""), password), expected);
    const QStringList written = qzjob::filesStartingWith(m_folder, "new");
    if (!split) {
        QCOMPARE(written, QStringList{"new.qz"});
        return;
    }
    QVERIFY(written.size() > 20);
    for (int i = 0; i < written.size(); ++i) {
        QCOMPARE(written.at(i), QString("new.qz.%1").arg(i + 1, 3, 10, QChar('0')));
        if (i + 1 < written.size())
            QCOMPARE(QFileInfo(m_folder + '/' + written.at(i)).size(), volumeSize);
    }
}

void TestOwnFormat::modify_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("password"); // the archive's
    QTest::addColumn<QString>("cached");   // what a listing of the archive was given
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("prompts");
    const QStringList operations{"add and replace", "update and add", "delete the first entry",
                                 "rename a folder by its index", "rename a folder by its path"};
    for (const QString &operation : operations) {
        QTest::newRow(qPrintable(operation + ", plain")) << operation << QString() << QString() << QStringList() << 0;
        QTest::newRow(qPrintable(operation + ", protected"))
            << operation << Password << Password << QStringList() << 0;
    }
    // Without the listing's password the job asks once; a wrong one that was kept is forgotten
    // and asked again once.
    QTest::newRow("delete the first entry, protected, nothing kept")
        << "delete the first entry" << Password << QString() << QStringList{Password} << 1;
    QTest::newRow("add and replace, protected, a wrong password kept")
        << "add and replace" << Password << "wrong" << QStringList{Password} << 1;
}

void TestOwnFormat::modify()
{
    QFETCH(QString, operation);
    QFETCH(QString, password);
    QFETCH(QString, cached);
    QFETCH(QStringList, answers);
    QFETCH(int, prompts);
    CompressOptions create = prepareCase("arc.qz", password);
    {
        ScriptedWindow window;
        QVERIFY(window.run(create));
    }
    const QString archive = create.archivePath;
    const QString src = create.baseDirectory;
    QStringList expected = contents(archive, password);
    QCOMPARE(expected.size(), 8);

    // The main window's job: no password of its own, the format of the archive.
    CompressOptions options;
    options.archivePath = archive;
    options.format = 7;
    options.baseDirectory = src;
    if (operation == "add and replace" || operation == "update and add") {
        const bool newer = operation == "add and replace";
        QVERIFY(writeFile(src + "/a.txt", "a from the disk"));
        setFileTimes(src + "/a.txt", 0, Epoch2020 - 100, Epoch2020 - 100);
        QVERIFY(writeFile(src + "/docs/x.txt", "x from the disk"));
        setFileTimes(src + "/docs/x.txt", 0, Epoch2020 + 100, Epoch2020 + 100);
        QVERIFY(writeFile(src + "/new.txt", "new from the disk"));
        options.files = QStringList{src + "/a.txt", src + "/docs/x.txt", src + "/new.txt"};
        options.addToExistingArchive = true;
        options.updateMethod = newer ? UM_AddAndReplace : UM_UpdateAndAdd;
        if (newer)
            expected = replaced(expected, "a.txt", "a from the disk");
        expected = replaced(expected, "docs/x.txt", "x from the disk");
        expected << "new.txt=new from the disk";
        expected.sort();
    } else if (operation == "delete the first entry") {
        QCOMPARE(indexOf(archive, "a.txt"), qint64(0));
        options.itemsToDelete = {0, 0};
        expected.removeFirst();
    } else {
        options.newName = "papers";
        if (operation.endsWith("index")) {
            options.itemToRename = indexOf(archive, "docs");
            QVERIFY(options.itemToRename > 0);
        } else {
            options.pathToRename = "docs";
        }
        expected = renamedFolder(expected, "docs", "papers");
    }
    setPasswordInTheCache(archive, cached);
    ScriptedWindow window;
    window.passwords = answers;
    QVERIFY(window.run(options));
    QCOMPARE(window.messages, QStringList());
    QCOMPARE(window.passwordPrompts, prompts);
    QCOMPARE(contents(archive, password), expected);
    QCOMPARE(qzjob::filesStartingWith(m_folder, "arc"), QStringList{"arc.qz"});
    QCOMPARE(window.lastArchiveFileName, archive);
}

void TestOwnFormat::failuresLeaveTheArchiveAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("messages"); // %1 the case folder
    QTest::newRow("the file size limit while entries are copied")
        << "limit" << QStringList{"Cannot write file %1/arc.qz: File too large"};
    QTest::newRow("volumes asked of an existing archive")
        << "volumes" << QStringList{"Error: cannot add to multi-volume archive %1/arc.qz"};
    QTest::newRow("the password refused") << "refused" << QStringList();
}

// A protected archive whose first entry is deleted: every other entry moves and is scrambled
// again, piece by piece, into the temporary archive.
void TestOwnFormat::failuresLeaveTheArchiveAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, messages);
    CompressOptions create = prepareCase("arc.qz", Password, 3 << 20);
    {
        ScriptedWindow window;
        QVERIFY(window.run(create));
    }
    const QString archive = create.archivePath;
    const QByteArray before = fileHash(archive);
    CompressOptions options;
    options.archivePath = archive;
    options.format = 7;
    options.itemsToDelete = {0};
    if (kind == "volumes")
        options.volumeSize = 1000;
    setPasswordInTheCache(archive, kind == "refused" ? QString() : Password);

    struct rlimit saved = {};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    if (kind == "limit") {
        struct rlimit limited = saved;
        limited.rlim_cur = rlim_t(QFileInfo(archive).size() / 2);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
    }
    ScriptedWindow window;
    const bool done = window.run(options);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    QVERIFY(!done);
    QCOMPARE(window.messages, messages.replaceInStrings("%1", m_folder));
    QCOMPARE(window.passwordPrompts, kind == "refused" ? 1 : 0);
    QCOMPARE(fileHash(archive), before);
    QCOMPARE(qzjob::filesStartingWith(m_folder, "arc"), QStringList{"arc.qz"});
}

void TestOwnFormat::renameOfNothingFails_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<qint64>("itemToRename");
    QTest::addColumn<QString>("pathToRename");
    QTest::addColumn<QString>("named"); // as the message names it
    for (const QString archive : {"arc.qz", "arc.7z"}) {
        QTest::newRow(qPrintable(archive + ", a path no entry has")) << archive << qint64(-1) << "doc" << "doc";
        QTest::newRow(qPrintable(archive + ", a folder's sibling")) << archive << qint64(-1) << "docs2/z" << "docs2/z";
        QTest::newRow(qPrintable(archive + ", an index no entry has")) << archive << qint64(4000) << "" << "4000";
    }
}

// A rename that meets nothing is refused with a message; the archive is not written anew.
void TestOwnFormat::renameOfNothingFails()
{
    QFETCH(QString, archive);
    QFETCH(qint64, itemToRename);
    QFETCH(QString, pathToRename);
    QFETCH(QString, named);
    CompressOptions create = prepareCase(archive);
    create.format = archive.endsWith(".qz") ? 7 : 0;
    {
        ScriptedWindow window;
        QVERIFY(window.run(create));
    }
    const QByteArray before = fileHash(create.archivePath);
    CompressOptions options;
    options.archivePath = create.archivePath;
    options.format = create.format;
    options.itemToRename = itemToRename;
    options.pathToRename = pathToRename;
    options.newName = "papers";
    ScriptedWindow window;
    QVERIFY(!window.run(options));
    QCOMPARE(window.messages, QStringList{"Cannot rename " + named + ": the archive holds no such item"});
    QCOMPARE(fileHash(create.archivePath), before);
    QCOMPARE(qzjob::filesStartingWith(m_folder, "arc"), QStringList{archive});
}

QTEST_MAIN(TestOwnFormat)
#include "tst_ownformat.moc"
