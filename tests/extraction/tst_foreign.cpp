// Archives written by other tools, extracted by an XML job of the real program: names in a
// legacy encoding, read-only entries without a Unix mode and times finer than a second come
// out byte for byte as the reference tool writes them; a damaged archive and an item without a
// name are reported with their reason.

#include "testhelpers.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int JobTimeoutMs = 60000;

QString script()
{
    return testhelpers::testsSourceDir() + QStringLiteral("/extraction/foreign_archives.py");
}

} // namespace

class TestForeignArchives : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matchesReference_data();
    void matchesReference();
    void reasons_data();
    void reasons();
    void cleanupTestCase();

private:
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }
    QString freshFolder(const QString &name) { return m_work.filePath(QStringLiteral("%1-%2").arg(++m_runs).arg(name)); }
    testhelpers::ProcessResult extractByJob(const QString &archive, const QString &target);
    // Every entry below the folder as foreign_archives.py prints it: name bytes, mode, time
    // and contents.
    QStringList tree(const QString &folder) const;

    QTemporaryDir m_fixtures;
    QTemporaryDir m_work;
    int m_runs = 0;
};

void TestForeignArchives::initTestCase()
{
    QVERIFY(m_fixtures.isValid() && m_work.isValid());
    const auto made = testhelpers::runTool(QStringLiteral("python3"), {script(), QStringLiteral("make"), m_fixtures.path()});
    QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
}

testhelpers::ProcessResult TestForeignArchives::extractByJob(const QString &archive, const QString &target)
{
    const QString jobFile = freshFolder(QStringLiteral("job.xml"));
    QFile job(jobFile);
    if (!job.open(QIODevice::WriteOnly))
        return {};
    job.write(QStringLiteral("<Main><target>%1</target><files><file>%2</file></files></Main>")
                      .arg(target.toHtmlEscaped(), archive.toHtmlEscaped())
                      .toUtf8());
    job.close();
    return testhelpers::runProcess(QStringLiteral(AMBRELIX_BIN), {QStringLiteral("-c"), QStringLiteral("xml"), jobFile},
                                   QProcessEnvironment(), QString(), JobTimeoutMs);
}

QStringList TestForeignArchives::tree(const QString &folder) const
{
    const auto listed = testhelpers::runTool(QStringLiteral("python3"), {script(), QStringLiteral("tree"), folder});
    if (!listed.finished || listed.exitCode != 0)
        return {QStringLiteral("cannot list ") + folder};
    return QString::fromUtf8(listed.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestForeignArchives::matchesReference_data()
{
    QTest::addColumn<QString>("archive");
    // cp866 and cp932 names without the UTF-8 flag; cp932 holds 0x5C as a second byte.
    QTest::newRow("legacy zip names") << "legacy.zip";
    // Attributes of a system without Unix modes, read-only and not.
    QTest::newRow("read-only zip entry") << "readonly.zip";
    // 100 ns times, and a read-only entry without a Unix mode.
    QTest::newRow("7z times and read-only entry") << "times.7z";
    QTest::newRow("pax sub-second time") << "fraction.tar";
}

void TestForeignArchives::matchesReference()
{
    QFETCH(QString, archive);
    const QString reference = freshFolder(QStringLiteral("reference"));
    const auto referenceRun = testhelpers::runTool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-o") + reference, fixture(archive)});
    QVERIFY2(referenceRun.finished && referenceRun.exitCode == 0, referenceRun.out.constData());

    const QString target = freshFolder(QStringLiteral("out"));
    const auto run = extractByJob(fixture(archive), target);
    QCOMPARE(QString::fromUtf8(run.err), QString());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(tree(target), tree(reference));
}

void TestForeignArchives::reasons_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("written"); // what still comes out, as the tree lists it
    QTest::newRow("7z cut short") << "cut.7z" << "Cannot open cut.7z as a 7z archive: Unexpected end of archive"
                                  << "";
    QTest::newRow("xz cut short") << "cut.txt.xz"
                                  << "Cannot extract cut.txt: Unexpected end of archive\n"
                                     "The archive has errors: Unexpected end of archive"
                                  << "";
    QTest::newRow("item without a name") << "unnamed.zip" << "An item of the archive has no name and is skipped"
                                         << "b'named.txt'";
}

void TestForeignArchives::reasons()
{
    QFETCH(QString, archive);
    QFETCH(QString, message);
    QFETCH(QString, written);
    const QString target = freshFolder(QStringLiteral("out"));
    const auto run = extractByJob(fixture(archive), target);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err).trimmed(), message);
    QStringList names;
    if (QFileInfo::exists(target))
        for (const QString &line : tree(target))
            names << line.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(names.join(QLatin1Char(' ')), written);
}

// The toolkit cannot name what it would have to remove: names that are no UTF-8.
void TestForeignArchives::cleanupTestCase()
{
    testhelpers::runTool(QStringLiteral("rm"), {QStringLiteral("-rf"), m_work.path()});
}

QTEST_GUILESS_MAIN(TestForeignArchives)
#include "tst_foreign.moc"
