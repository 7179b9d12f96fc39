#include "core/safepath.h"

#include <QtTest>

class TestSafePath : public QObject
{
    Q_OBJECT
private slots:
    void join_data();
    void join();
};

void TestSafePath::join_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("expected"); // empty: refused
    const QString t = QStringLiteral("/t/out");
    QTest::newRow("parent") << t << "../x" << "";
    QTest::newRow("climbs out midway") << t << "a/../../x" << "";
    QTest::newRow("stays inside but climbs") << t << "a/../b" << "";
    QTest::newRow("backslash parent") << t << "\\..\\x" << "";
    QTest::newRow("only parent") << t << ".." << "";
    QTest::newRow("trailing parent") << t << "a/.." << "";
    QTest::newRow("mixed separators") << t << "a\\..//..\\x" << "";
    QTest::newRow("absolute") << t << "/etc/x" << "/t/out/etc/x";
    QTest::newRow("dots") << t << "./a/./b" << "/t/out/a/b";
    QTest::newRow("backslashes") << t << "a\\b\\c.txt" << "/t/out/a/b/c.txt";
    QTest::newRow("empty components") << t << "//a///b/" << "/t/out/a/b";
    QTest::newRow("three dots is a name") << t << ".../x" << "/t/out/.../x";
    QTest::newRow("dotted names") << t << "..a/b.." << "/t/out/..a/b..";
    QTest::newRow("drive letter") << t << "C:\\x" << "/t/out/C:/x";
    QTest::newRow("empty") << t << "" << "";
    QTest::newRow("dot") << t << "." << "";
    QTest::newRow("separator") << t << "/" << "";
    QTest::newRow("nothing left") << t << ".\\/./" << "";
    QTest::newRow("unclean target") << "/t/./out/" << "a" << "/t/out/a";
    QTest::newRow("target with parent") << "/t/x/../out" << "a" << "/t/out/a";
    QTest::newRow("root target") << "/" << "../etc/x" << "";
    QTest::newRow("root target inside") << "/" << "etc/x" << "/etc/x";
    QTest::newRow("relative target") << "out" << "a/b" << "out/a/b";
    QTest::newRow("working folder") << "./" << "./a/b" << "a/b";
    QTest::newRow("working folder parent") << "." << "../b" << "";
    QTest::newRow("relative target parent") << "out" << "../b" << "";
}

void TestSafePath::join()
{
    QFETCH(QString, target);
    QFETCH(QString, entry);
    QFETCH(QString, expected);
    QCOMPARE(safeJoinPath(target, entry), expected);
}

QTEST_GUILESS_MAIN(TestSafePath)
#include "tst_safepath.moc"
