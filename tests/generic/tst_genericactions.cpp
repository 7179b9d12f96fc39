/*
 * Tests the generic file actions for creating, deleting, trashing and renaming against a fixed
 * tree: two files, a folder with one file, and two links. init rebuilds the tree for every row.
 * local calls each action directly and compares its result and the tree afterwards.
 * throughFileServer sets a route that sends the action to a fake file server, then checks the
 * exact bytes received and that nothing changed locally. noServerFails checks that routed actions
 * fail when there is no server. setRoute resets the stored user actions and the elevated setting,
 * which decide whether an action goes to the server, so it runs before every action and after
 * every test.
 */
#include "core/settings.h"
#include "fileops/FileGenericUtils.h"
#include "fileops/UserActions.h"

#include "diskstate.h"
#include "fakefileserver.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tree that init builds, in describeTree's form: a trailing slash marks a folder, = gives
// content and -> gives a link target.
const QString BaseState = "a.txt=A b.txt=B dangling->missing dir/ dir/inner.txt=I dirlink->dir";

// A leading "~" passes the rest as a relative path; anything else is taken below the root.
QString argumentPath(const QString &root, const QString &argument)
{
    // "~c.txt" gives the bare relative path "c.txt", which the actions are expected to refuse.
    if (argument.startsWith('~'))
        return argument.mid(1);
    return root + '/' + argument;
}

// Dispatches an action name from the test data to its generic function. Only rename uses the
// second argument; delete and trash differ only in the flag passed to deleteFileGeneric.
bool runAction(const QString &root, const QString &action, const QString &first, const QString &second)
{
    const QString path = argumentPath(root, first);
    if (action == "createFile")
        return createFileGeneric(path);
    if (action == "createFolder")
        return createFolderGeneric(path);
    if (action == "delete")
        return deleteFileGeneric(path, false);
    if (action == "trash")
        return deleteFileGeneric(path, true);
    if (action == "rename")
        return renameFileGeneric(path, argumentPath(root, second));
    qFatal("unknown action");
}

enum Route { Local, Elevated, SingleAdminAnswer, AdminForAll };

// Clears every stored user action first, so a route never inherits an administrator answer from
// the previous row.
void setRoute(Route route)
{
    UserActions::reset();
    CSettings::setElevated(route == Elevated);
    // SingleAdminAnswer sets the administrator action with false and AdminForAll with true; Local
    // and Elevated leave it unset.
    if (route == SingleAdminAnswer)
        UserActions::m_actions[UA_AsAdministrator].set(false);
    if (route == AdminForAll)
        UserActions::m_actions[UA_AsAdministrator].set(true);
}

} // namespace

class TstGenericActions : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_root;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_root = m_dir.path() + "/root";
        // Removing the old tree first matters because earlier rows create, delete and rename
        // entries under the root.
        QDir(m_root).removeRecursively();
        QVERIFY(QDir().mkpath(m_root + "/dir"));
        QVERIFY(testhelpers::writeTextFile(m_root + "/a.txt", "A"));
        QVERIFY(testhelpers::writeTextFile(m_root + "/b.txt", "B"));
        QVERIFY(testhelpers::writeTextFile(m_root + "/dir/inner.txt", "I"));
        QVERIFY(QFile::link("missing", m_root + "/dangling"));
        // The link target is relative, "dir", so dirlink resolves inside the root wherever the
        // temporary folder is.
        QVERIFY(QFile::link("dir", m_root + "/dirlink"));
        QCOMPARE(testhelpers::describeTree(m_root), BaseState);
        // A relative path must not be read against the working folder.
        QDir::setCurrent(m_root);
        // Each row starts on the local route.
        setRoute(Local);
    }
    void cleanup() { setRoute(Local); }

    void local_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("state");

        const QString base = BaseState;
        QTest::newRow("create file") << "createFile" << "c.txt" << "" << true
                                     << "a.txt=A b.txt=B c.txt= dangling->missing dir/ dir/inner.txt=I dirlink->dir";
        // Creating an existing file reports success but keeps its content A.
        QTest::newRow("create existing file keeps it") << "createFile" << "a.txt" << "" << true << base;
        QTest::newRow("create file without its folder") << "createFile" << "no/c.txt" << "" << false << base;
        // The working folder is the root, so if the relative "c.txt" were resolved there it would
        // create root/c.txt and the unchanged-state check would fail.
        QTest::newRow("create file, relative") << "createFile" << "~c.txt" << "" << false << base;
        QTest::newRow("create folders") << "createFolder" << "dir/p/q" << "" << true
                                        << "a.txt=A b.txt=B dangling->missing dir/ dir/inner.txt=I dir/p/ dir/p/q/ "
                                           "dirlink->dir";
        QTest::newRow("create existing folder") << "createFolder" << "dir" << "" << true << base;
        QTest::newRow("create folder over a file") << "createFolder" << "a.txt/x" << "" << false << base;
        QTest::newRow("create folder, relative") << "createFolder" << "~n" << "" << false << base;
        QTest::newRow("delete file") << "delete" << "a.txt" << "" << true
                                     << "b.txt=B dangling->missing dir/ dir/inner.txt=I dirlink->dir";
        QTest::newRow("delete folder") << "delete" << "dir" << "" << true
                                       << "a.txt=A b.txt=B dangling->missing dirlink->dir";
        QTest::newRow("delete link to folder") << "delete" << "dirlink" << "" << true
                                               << "a.txt=A b.txt=B dangling->missing dir/ dir/inner.txt=I";
        QTest::newRow("delete dangling link") << "delete" << "dangling" << "" << true
                                              << "a.txt=A b.txt=B dir/ dir/inner.txt=I dirlink->dir";
        QTest::newRow("delete missing") << "delete" << "none" << "" << false << base;
        QTest::newRow("delete, relative") << "delete" << "~a.txt" << "" << false << base;
        QTest::newRow("rename") << "rename" << "a.txt" << "c.txt" << true
                                << "b.txt=B c.txt=A dangling->missing dir/ dir/inner.txt=I dirlink->dir";
        QTest::newRow("rename to itself") << "rename" << "a.txt" << "a.txt" << true << base;
        // dirlink/inner.txt resolves to the same file as dir/inner.txt, so the rename succeeds and
        // changes nothing.
        QTest::newRow("rename to itself through a linked folder") << "rename" << "dir/inner.txt"
                                                                  << "dirlink/inner.txt" << true << base;
        QTest::newRow("rename onto a file") << "rename" << "a.txt" << "b.txt" << false << base;
        // A dangling link counts as an existing name, and renaming onto it is refused.
        QTest::newRow("rename onto a dangling link") << "rename" << "a.txt" << "dangling" << false << base;
        QTest::newRow("rename onto a folder") << "rename" << "a.txt" << "dir" << false << base;
        QTest::newRow("rename a link") << "rename" << "dangling" << "moved" << true
                                       << "a.txt=A b.txt=B dir/ dir/inner.txt=I dirlink->dir moved->missing";
        QTest::newRow("rename a folder") << "rename" << "dir" << "dir2" << true
                                         << "a.txt=A b.txt=B dangling->missing dir2/ dir2/inner.txt=I dirlink->dir";
        QTest::newRow("rename a folder into itself") << "rename" << "dir" << "dir/sub" << false << base;
        QTest::newRow("rename missing") << "rename" << "none" << "c.txt" << false << base;
        // A relative new name is placed in the old path's folder, so "x.txt" becomes dir/x.txt
        // instead of a name in the working folder.
        QTest::newRow("relative new name stays in the folder") << "rename" << "dir/inner.txt" << "~x.txt" << true
                                                               << "a.txt=A b.txt=B dangling->missing dir/ dir/x.txt=I "
                                                                  "dirlink->dir";
        QTest::newRow("rename, relative old path") << "rename" << "~a.txt" << "c.txt" << false << base;
    }

    void local()
    {
        QFETCH(QString, action);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, result);
        QFETCH(QString, state);
        QCOMPARE(runAction(m_root, action, first, second), result);
        QCOMPARE(testhelpers::describeTree(m_root), state);
    }

    void deleteToTrash()
    {
        // The trash is expected under XDG_DATA_HOME, and its files and info folders are created in
        // case they do not exist.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash";
        QVERIFY(QDir().mkpath(trash + "/files") && QDir().mkpath(trash + "/info"));
        QVERIFY(runAction(m_root, "trash", "a.txt", ""));
        QVERIFY(!QFileInfo::exists(m_root + "/a.txt"));
        // The trashed file keeps its name and content inside the trash's files folder.
        QCOMPARE(testhelpers::describeTree(trash + "/files"), QString("a.txt=A"));
    }

    // Through the file server the command goes out and the server's answer is the result; nothing
    // is done locally.
    void throughFileServer_data()
    {
        QTest::addColumn<int>("route");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("result");

        // In the request column @ stands for the root folder, replaced before the comparison; a
        // reply of 1 reports success and 0 failure.
        QTest::newRow("create file, elevated") << int(Elevated) << "createFile" << "c.txt" << "" << QByteArray("1\n")
                                               << "18\n@/c.txt\n" << true;
        QTest::newRow("create file, refused") << int(SingleAdminAnswer) << "createFile" << "c.txt" << ""
                                              << QByteArray("0\n") << "18\n@/c.txt\n" << false;
        QTest::newRow("delete, single answer") << int(SingleAdminAnswer) << "delete" << "a.txt" << ""
                                               << QByteArray("1\n") << "5\n@/a.txt\n0\n" << true;
        QTest::newRow("to trash, answer for all") << int(AdminForAll) << "trash" << "dir" << "" << QByteArray("1\n")
                                                  << "5\n@/dir\n1\n" << true;
        QTest::newRow("create folder, elevated") << int(Elevated) << "createFolder" << "n/m" << ""
                                                 << QByteArray("1\n") << "10\n@/n/m\n" << true;
        QTest::newRow("rename, single answer") << int(SingleAdminAnswer) << "rename" << "a.txt" << "c.txt"
                                               << QByteArray("1\n") << "9\n@/a.txt\n@/c.txt\n" << true;
        // The relative new name is sent already resolved into the old path's folder, @/dir/x, and
        // the server's 0 makes the action fail.
        QTest::newRow("rename, relative new name") << int(Elevated) << "rename" << "dir/inner.txt" << "~x"
                                                   << QByteArray("0\n") << "9\n@/dir/inner.txt\n@/dir/x\n" << false;
    }

    void throughFileServer()
    {
        SKIP_OUTSIDE_PRIVATE_NETWORK();
        QFETCH(int, route);
        QFETCH(QString, action);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, reply);
        QFETCH(QString, request);
        QFETCH(bool, result);

        // The expected bytes replace every @ in the row's request with the real root path.
        const QByteArray expected = QString(request).replace('@', m_root).toUtf8();
        testhelpers::FakeFileServer server;
        // The server is started with the expected request's length in bytes and the hex-encoded
        // canned reply.
        QVERIFY(server.start({"canned", QString::number(expected.size()), QString::fromLatin1(reply.toHex())}));
        // The route is set after the server is running, and only then is the action run.
        setRoute(Route(route));
        QCOMPARE(runAction(m_root, action, first, second), result);
        // One connection per action, ended with a quit.
        QCOMPARE(QByteArray::fromHex(server.finish()), expected + "19\n");
        // The server's answer is the only effect, so the local tree must still be the base state
        // even when the reply is 1.
        QCOMPARE(testhelpers::describeTree(m_root), BaseState);
    }

    // "As administrator" never turns into success without effect: with no server every routed
    // action fails and nothing changes.
    void noServerFails_data()
    {
        QTest::addColumn<int>("route");
        QTest::newRow("elevated") << int(Elevated);
        QTest::newRow("single answer") << int(SingleAdminAnswer);
    }

    void noServerFails()
    {
        SKIP_OUTSIDE_PRIVATE_NETWORK();
        QFETCH(int, route);
        setRoute(Route(route));
        // Every action is tried on the same tree, and each must fail without falling back to doing
        // the work locally.
        QVERIFY(!runAction(m_root, "createFile", "c.txt", ""));
        QVERIFY(!runAction(m_root, "createFolder", "n", ""));
        QVERIFY(!runAction(m_root, "delete", "a.txt", ""));
        QVERIFY(!runAction(m_root, "trash", "b.txt", ""));
        QVERIFY(!runAction(m_root, "rename", "a.txt", "c.txt"));
        QCOMPARE(testhelpers::describeTree(m_root), BaseState);
    }
};

int main(int argc, char **argv)
{
    // A non-negative result becomes the exit code without running any test here; otherwise the
    // tests run in this process.
    const int result = privatenetwork::runInPrivateNetwork(argc, argv);
    if (result >= 0)
        return result;
    QCoreApplication application(argc, argv);
    TstGenericActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_genericactions.moc"
