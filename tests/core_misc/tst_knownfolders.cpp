/*
 * Checks the known-folder helpers from outside the process. For each row, probe starts the probe
 * program with the row's locale and optional translation, then splits its single output line into
 * the included flag, the display name and the display path. initTestCase first creates, under the
 * real home folder and its parent, every folder the rows name. expand then turns the placeholders
 * in both the argument and the expected path into those real locations.
 */
#include <QDir>
#include <QProcess>
#include <QtTest>

// The answers depend on the system locale, which the toolkit reads once per process, so
// each case asks a small probe program started with the locale under test.
class KnownFoldersTest : public QObject
{
    Q_OBJECT

private:
    // These are set in initTestCase, which QtTest runs before names_data; names_data reads m_users
    // directly.
    QString m_home, m_users;

    QStringList probe(const QString &locale, bool translate, const QString &argument)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", locale);
        env.insert("LC_ALL", locale);
        // LC_ALL overrides LANG, so both are set. An inherited LANGUAGE is removed so it cannot
        // bring another language into the child.
        env.remove("LANGUAGE");
        process.setProcessEnvironment(env);
        QStringList arguments;
        if (translate)
            arguments << "ru";
        process.start(PROBE_BIN, arguments << argument);
        // A timeout after 30 seconds, or a non-zero exit, gives an empty list. An example of the
        // latter is the probe's exit code 2 when the translation cannot be loaded. The empty list
        // then fails the comparison instead of hanging the test.
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        // chopped(1) drops the newline the probe prints after its line, and the tabs split the
        // rest into the three fields.
        return QString::fromUtf8(process.readAllStandardOutput()).chopped(1).split('\t');
    }

    // Placeholders: ~ the home folder, @ the users' folder (the home folder's parent).
    QString expand(QString text) const
    {
        return text.replace("~", m_home).replace("@", m_users);
    }

private slots:
    void initTestCase()
    {
        m_home = QDir::homePath();
        // The users' folder is the parent of home, for example /home for /home/user.
        m_users = QFileInfo(m_home).path();
        // mkpath also succeeds when a folder already exists, so reruns do not fail here.
        for (const char *folder : {"~/Documents", "~/Pictures/Screenshots", "~/Videos/Captures", "~/Other/Documents",
                                   "~/Other/Pictures", "@/Public/Documents", "@/Public/Contacts"})
            QVERIFY(QDir().mkpath(expand(folder)));
    }

    void names_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("included");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("aware");
        const QString ru = "ru_RU.UTF-8", en = "en_US.UTF-8";
        QTest::newRow("ru user documents") << ru << true << "~/Documents" << "0" << "Документы" << "Documents";
        // The same folder without the translation loaded gives a different name, showing that the
        // name passes through the translator.
        QTest::newRow("ru untranslated") << ru << false << "~/Documents" << "0" << "Documentation" << "Documents";
        QTest::newRow("ru pictures") << ru << true << "~/Pictures" << "1" << "Изображения" << "Pictures";
        // A file inside the screenshots folder gets no name of its own. Its display path starts at
        // the named folder and keeps the rest, /a.png.
        QTest::newRow("ru screenshots") << ru << true << "~/Pictures/Screenshots/a.png" << "0" << ""
                                        << "Снимки экрана/a.png";
        QTest::newRow("ru screenshots folder") << ru << true << "~/Pictures/Screenshots" << "0" << "Снимки экрана"
                                               << "Снимки экрана";
        QTest::newRow("ru captures") << ru << true << "~/Videos/Captures" << "0" << "Клипы" << "Клипы";
        // The same folder names in a non-standard place are neither named nor rewritten.
        QTest::newRow("ru documents elsewhere") << ru << true << "~/Other/Documents" << "0" << "" << "~/Other/Documents";
        QTest::newRow("ru pictures elsewhere") << ru << true << "~/Other/Pictures" << "0" << "" << "~/Other/Pictures";
        // Home is included but has no display name and keeps its path.
        QTest::newRow("ru home") << ru << true << "~" << "1" << "" << "~";
        QTest::newRow("ru users") << ru << true << "@" << "1" << "Пользователи" << "@";
        // The folder above the users' folder, for example / for /home, is included without a name.
        QTest::newRow("ru users' parent") << ru << true << QFileInfo(m_users).path() << "1" << ""
                                          << QFileInfo(m_users).path();
        QTest::newRow("ru public") << ru << true << "@/Public" << "1" << "Общие" << "@/Public";
        QTest::newRow("ru public documents") << ru << true << "@/Public/Documents" << "0" << "Общие документы"
                                             << "Documents";
        // The "user|path" form asks the helpers bound to the public folder, and the answers equal
        // the unbound row above.
        QTest::newRow("ru public documents, bound to public")
            << ru << true << "@/Public|@/Public/Documents" << "0" << "Общие документы" << "Documents";
        QTest::newRow("ru public contacts") << ru << true << "@/Public/Contacts" << "0" << "Контакты"
                                            << "@/Public/Contacts";
        // A lower-case "documents" is not matched, so the comparison is case-sensitive.
        QTest::newRow("ru letter case") << ru << true << "~/documents" << "0" << "" << "~/documents";
        QTest::newRow("en documents") << en << true << "~/Documents" << "0" << "" << "~/Documents";
        // Under the English locale, the users' folder is not included and not named.
        QTest::newRow("en users") << en << true << "@" << "0" << "" << "@";
        // Under the English locale, the bound public folder is still included.
        QTest::newRow("en public, bound") << en << true << "@/Public|@/Public" << "1" << "" << "@/Public";
    }

    void names()
    {
        QFETCH(QString, locale);
        QFETCH(bool, translate);
        QFETCH(QString, argument);
        QFETCH(QString, included);
        QFETCH(QString, name);
        QFETCH(QString, aware);
        // The placeholders are expanded in the argument and the expected path; the included flag
        // and name are compared literally.
        QCOMPARE(probe(locale, translate, expand(argument)), (QStringList{included, name, expand(aware)}));
    }
};

QTEST_GUILESS_MAIN(KnownFoldersTest)
#include "tst_knownfolders.moc"
