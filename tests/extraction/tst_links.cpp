// Symbolic links through a round trip: a folder's links are stored as links by the formats that
// keep them (checked by the reference tools) and made again as links by the extraction, with
// their targets as stored; the own format leaves them out and says so.

#include "archive/filearchive.h"
#include "core/settings.h"

#include "../update/updatejob.h"
#include "extractedtree.h"
#include "scriptedextract.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kLinks{"src/abs -> /etc/hostname", "src/dangling -> nowhere", "src/dirlink -> d",
                         "src/rel -> f.txt"};

QString rawLinkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(buffer, int(length)));
}

// "path -> target" for links, "path=content" for files, "path/" for folders, below root.
QStringList treeWithLinks(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        const QFileInfo info(path);
        if (info.isSymLink())
            lines << relative + " -> " + rawLinkTarget(path);
        else if (info.isDir())
            lines << relative + '/';
        else
            lines << relative + '=' + QString::fromUtf8(updatetest::readFile(path));
    }
    lines.sort();
    return lines;
}

// The links a peer lists in the archive, as "path -> target".
QStringList peerListedLinks(const QString &archive, bool tarFamily)
{
    QStringList links;
    if (tarFamily) {
        const auto listed = updatetest::tool("tar", {"tvf", archive});
        for (const QString &line : QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts))
            if (line.startsWith('l'))
                links << line.mid(line.indexOf(QLatin1String("src/")));
    } else {
        const auto entries = updatetest::toolEntries(archive);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!it.value().value("Attributes").contains("lrwx"))
                continue;
            // The target is the link item's data.
            const auto data = updatetest::tool("7z", {"e", "-so", archive, it.key()});
            links << it.key() + " -> " + QString::fromUtf8(data.out);
        }
    }
    links.sort();
    return links;
}

} // namespace

class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void roundTrip_data();
    void roundTrip();
    void linkNamedAsSourceIsFollowed();
    void existingFolderIsNotReplaced();

private:
    QString fresh(const QString &name) { return m_dir.filePath(QStringLiteral("%1-%2").arg(++m_runs).arg(name)); }

    QTemporaryDir m_dir;
    QString m_src;
    QStringList m_sourceTree;
    int m_runs = 0;
};

void TestLinks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_src = m_dir.filePath("src");
    QVERIFY(updatetest::writeFile(m_src + "/f.txt", "hello"));
    QVERIFY(updatetest::writeFile(m_src + "/d/g.txt", "in"));
    QVERIFY(QFile::link("f.txt", m_src + "/rel"));
    QVERIFY(QFile::link("d", m_src + "/dirlink"));
    QVERIFY(QFile::link("/etc/hostname", m_src + "/abs"));
    QVERIFY(QFile::link("nowhere", m_src + "/dangling"));
    const QString parent = m_dir.path();
    for (const QString &line : treeWithLinks(parent))
        if (line.startsWith("src"))
            m_sourceTree << line;
}

void TestLinks::init()
{
    CSettings::setSilent(false);
    CSettings::setBoolValue("ArchiveHiddenItems", true, false);
    UserActions::reset();
}

void TestLinks::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("7z") << 0 << "7z";
    QTest::newRow("zip") << 6 << "zip";
    QTest::newRow("tar") << 3 << "tar";
    QTest::newRow("tar.gz") << 10 << "tar.gz";
    QTest::newRow("qz") << 7 << "qz";
}

void TestLinks::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, extension);
    const bool keepsLinks = format != 7;
    const bool tarFamily = format == 3 || format == 10;

    CompressOptions compress;
    compress.archivePath = fresh("links." + extension);
    compress.format = format;
    compress.level = 5;
    compress.method = format == 6 ? 4 : 0;
    compress.baseDirectory = m_dir.path();
    compress.files = QStringList{m_src};
    updatetest::ScriptedWindow window;
    // A link left out fails the job; the archive still holds the rest.
    QCOMPARE(window.run(compress), keepsLinks);

    QStringList expected = m_sourceTree;
    if (keepsLinks) {
        QCOMPARE(window.messages, QStringList());
        QCOMPARE(peerListedLinks(compress.archivePath, tarFamily), kLinks);
    } else {
        QStringList notices;
        for (const QString &name : {"abs", "dangling", "dirlink", "rel"})
            notices << QStringLiteral("%1/%2 is a symbolic link, which the qz format cannot keep: it is left out")
                           .arg(m_src, name);
        window.messages.sort();
        QCOMPARE(window.messages, notices);
        for (const QString &link : kLinks)
            expected.removeAll(link);
    }

    extracttest::ScriptedJob job;
    ExtractOptions options = extracttest::optionsFor(compress.archivePath, fresh("ours"));
    job.run(options);
    QCOMPARE(job.messages, QStringList());
    QVERIFY(!job.failed);
    QCOMPARE(treeWithLinks(options.targetDirectory), expected);

    if (!keepsLinks)
        return;
    // The peer reads the archive the same way.
    const QString reference = fresh("peer");
    QVERIFY(QDir().mkpath(reference));
    if (tarFamily) {
        QCOMPARE(updatetest::tool("tar", {"xf", compress.archivePath, "-C", reference}).exitCode, 0);
    } else {
        QVERIFY(testhelpers::referenceExtract(compress.archivePath, reference));
        // The peer makes an absolute link relative to its target folder.
        QFile::remove(reference + "/src/abs");
        QVERIFY(QFile::link("/etc/hostname", reference + "/src/abs"));
    }
    QCOMPARE(treeWithLinks(reference), expected);
}

// A link named as a source stands for what it points to, as before.
void TestLinks::linkNamedAsSourceIsFollowed()
{
    CompressOptions compress;
    compress.archivePath = fresh("named.tar");
    compress.format = 3;
    compress.baseDirectory = m_src;
    compress.files = QStringList{m_src + "/rel", m_src + "/dirlink"};
    updatetest::ScriptedWindow window;
    QVERIFY(window.run(compress));
    const auto listed = updatetest::tool("tar", {"tf", compress.archivePath});
    QCOMPARE(QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts),
             (QStringList{"rel", "dirlink/", "dirlink/g.txt"}));
    const auto data = updatetest::tool("tar", {"xOf", compress.archivePath, "rel"});
    QCOMPARE(data.out, QByteArray("hello"));
}

// A stored link never takes the place of a folder: not one that was there, not one the archive
// made for a later item below the link's name. Nothing is written outside the target.
void TestLinks::existingFolderIsNotReplaced()
{
    const QString target = fresh("target");
    QVERIFY(updatetest::writeFile(target + "/src/dirlink/mine.txt", "mine"));
    CompressOptions compress;
    compress.archivePath = fresh("dirlink.tar");
    compress.format = 3;
    compress.baseDirectory = m_dir.path();
    compress.files = QStringList{m_src};
    updatetest::ScriptedWindow window;
    QVERIFY(window.run(compress));

    extracttest::ScriptedJob job;
    job.conflictAnswers = QStringList{"replace all"};
    job.run(extracttest::optionsFor(compress.archivePath, target));
    QCOMPARE(job.messages, QStringList{"Cannot extract the file src/dirlink: " + target + "/src/dirlink is a folder"});
    QVERIFY(job.failed);
    QCOMPARE(updatetest::readFile(target + "/src/dirlink/mine.txt"), QByteArray("mine"));
    QVERIFY(QFileInfo(target + "/src/rel").isSymLink());
}

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
