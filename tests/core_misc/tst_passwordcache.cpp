/*
 * Checks the archive password cache through its set and get functions. It covers entries kept per
 * archive and overwritten by a later set, paths that normalise to the same text sharing an entry,
 * a replaced file losing its entry, log lines that carry the key but not the password, and threads
 * keeping their own entries. The cache lives for the whole process, so entries from earlier slots
 * remain; rows use distinct names and passwords so leftovers cannot satisfy them. Debug output is
 * captured for the whole run so logCarriesKeyNotPassword can read exactly what one set and one get
 * write.
 */
#include "core/passwordcache.h"
#include "messagecapture.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

bool writeFile(const QString &path)
{
    QFile file(path);
    // Succeeds only if the file opens and all 7 bytes are written.
    return file.open(QIODevice::WriteOnly) && file.write("archive") == 7;
}

} // namespace

class PasswordCacheTest : public QObject
{
    Q_OBJECT

private:
    // Holds real files whose times the tests read, and is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        messagecapture::start();
    }

    void cleanupTestCase()
    {
        messagecapture::stop();
    }

    void perArchive()
    {
        const QString first = m_dir.filePath("first.7z"), second = m_dir.filePath("second.7z");
        QVERIFY(writeFile(first) && writeFile(second));
        // Before any set, an existing archive answers an empty string.
        QCOMPARE(getPasswordFromCache(first), QString());
        setPasswordInTheCache(first, "one");
        setPasswordInTheCache(second, "two");
        QCOMPARE(getPasswordFromCache(first), QString("one"));
        QCOMPARE(getPasswordFromCache(second), QString("two"));
        // A second set for the same archive replaces the first value.
        setPasswordInTheCache(first, "newer");
        QCOMPARE(getPasswordFromCache(first), QString("newer"));
        QCOMPARE(getPasswordFromCache(m_dir.filePath("third.7z")), QString());
    }

    // Forms of one path that normalise to the same text share an entry; others do not.
    void normalisedKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("shared");
        // The C++ literal is missing\\a.zip, which collapses to the asked missing\a.zip; the file
        // need not exist for the key to work.
        QTest::newRow("doubled backslashes") << "missing\\\\a.zip" << "missing\\a.zip" << true;
        QTest::newRow("bare drive") << "Q:" << "Q:\\" << true;
        // A path starting with two backslashes is not reduced to the asked single-backslash form,
        // so the two get separate entries.
        QTest::newRow("network path keeps doubles") << "\\\\host\\\\a.zip" << "\\\\host\\a.zip" << false;
        // Letter case is kept, so B.zip and b.zip are different keys.
        QTest::newRow("letter case") << "missing/B.zip" << "missing/b.zip" << false;
    }

    void normalisedKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, asked);
        QFETCH(bool, shared);
        // The data tag makes each row's password unique, so an entry left by another row cannot
        // match.
        const QString password = "pw-" + QString(QTest::currentDataTag());
        setPasswordInTheCache(stored, password);
        QCOMPARE(getPasswordFromCache(asked), shared ? password : QString());
    }

    void replacedArchiveIsAskedAgain()
    {
        const QString path = m_dir.filePath("replaced.zip");
        QVERIFY(writeFile(path));
        setPasswordInTheCache(path, "secret");
        QCOMPARE(getPasswordFromCache(path), QString("secret"));

        // The key holds whole seconds: wait until a new file cannot carry the old time.
        const qint64 oldSecond = QFileInfo(path).metadataChangeTime().toSecsSinceEpoch();
        // This loops until the clock is at least two seconds past the old time. For example, old
        // second 1000 loops until 1002, so the recreated file's time cannot equal the stored one.
        while (QDateTime::currentSecsSinceEpoch() <= oldSecond + 1)
            QThread::msleep(50);
        QVERIFY(QFile::remove(path));
        QVERIFY(writeFile(path));
        // Same path, new file: the old entry no longer applies and the answer is empty.
        QCOMPARE(getPasswordFromCache(path), QString());
    }

    void logCarriesKeyNotPassword()
    {
        const QString path = m_dir.filePath("logged.7z");
        QVERIFY(writeFile(path));
        // Cleared here so only the two lines from this slot are counted.
        messagecapture::clear();
        setPasswordInTheCache(path, "Tr0ub4dor");
        QCOMPARE(getPasswordFromCache(path), QString("Tr0ub4dor"));
        const QStringList log = messagecapture::lines();
        // Each call writes exactly one line, set first, then get.
        QCOMPARE(log.size(), 2);
        QVERIFY(log.at(0).startsWith("setPasswordInTheCache"));
        QVERIFY(log.at(1).startsWith("getPasswordFromCache"));
        for (const QString &line : qAsConst(log)) {
            // Every line names the key, the path followed by "___", but never the password.
            QVERIFY(line.contains(path + "___"));
            QVERIFY(!line.contains("Tr0ub4dor"));
        }
    }

    void concurrentUse()
    {
        // Eight threads each make 500 rounds of writes and reads.
        const int threadCount = 8, rounds = 500;
        std::vector<std::thread> threads;
        // Each thread increments only its own slot. The vector is sized before any thread starts,
        // so it is never reallocated while threads write.
        std::vector<int> mismatches(threadCount, 0);
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t] {
                const QString own = QString("missing/thread%1.7z").arg(t);
                for (int i = 0; i < rounds; ++i) {
                    setPasswordInTheCache(own, QString::number(i));
                    // All threads overwrite this one key to create contention on the cache.
                    setPasswordInTheCache("missing/shared.7z", QString::number(t));
                    // Only this thread writes its own key, so the read must return the value it
                    // just set.
                    if (getPasswordFromCache(own) != QString::number(i))
                        ++mismatches[t];
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        for (int t = 0; t < threadCount; ++t) {
            QCOMPARE(mismatches[t], 0);
            // The last round writes i = 499, so each thread's key must end holding "499".
            QCOMPARE(getPasswordFromCache(QString("missing/thread%1.7z").arg(t)), QString::number(rounds - 1));
        }
        const int shared = getPasswordFromCache("missing/shared.7z").toInt();
        // Which thread wrote last is not fixed; the value only has to be one of the thread numbers
        // 0 to 7.
        QVERIFY(shared >= 0 && shared < threadCount);
    }
};

QTEST_GUILESS_MAIN(PasswordCacheTest)
#include "tst_passwordcache.moc"
