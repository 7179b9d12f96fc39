/*
 * Checks the About dialog's labels. With no loadable plug-in its plug-in line is hidden. Otherwise
 * its lines match the running build, the Qt headers and the 7z tool's banner, and the dialog has a
 * fixed size.
 */
#include <QtTest>

#include <QLabel>
#include <QRegularExpression>

#include "app/aboutdialog.h"
#include "archive/zipapi.h"
#include "core/platform.h"
#include "testhelpers.h"

class TestAboutDialog : public QObject
{
    Q_OBJECT

private:
    static QLabel *label(QWidget *dialog, const char *name) { return dialog->findChild<QLabel *>(name); }

private slots:
    // Runs first, before anything has loaded the plug-in.
    void pluginLineHiddenWithoutPlugin()
    {
        // A path that cannot exist, so no plug-in is found; the list is cleared again at the end.
        setPluginSearchPaths({"/nonexistent/7z.so"});
        AboutDialog dialog;
        QVERIFY(label(&dialog, "lbAbout7Zip")->isHidden());
        QVERIFY(!label(&dialog, "lblQtInfo")->isHidden());
        setPluginSearchPaths({});
    }

    void linesStateWhatRuns()
    {
        AboutDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("About"));
        QVERIFY(label(&dialog, "lbAbout")->text().startsWith("Ambrelix version " + getVersionString(QString()) + "\n"));
        QVERIFY(label(&dialog, "lblQtInfo")->text().startsWith("Qt version " QT_VERSION_STR));

        // The version the loaded plug-in tells, compared with the banner of the command-line tool.
        const QString plugin = label(&dialog, "lbAbout7Zip")->text();
        QVERIFY(!label(&dialog, "lbAbout7Zip")->isHidden());
        const QString banner = QString::fromLocal8Bit(testhelpers::runTool("7z", {"i"}).out);
        // Takes the first whole number with a dot and exactly two digits after it, as in a version
        // like 23.01.
        const QString toolVersion = QRegularExpression("\\b(\\d+\\.\\d\\d)\\b").match(banner).captured(1);
        QVERIFY(!toolVersion.isEmpty());
        QVERIFY2(plugin.startsWith("7zip plugin version " + toolVersion + "&nbsp;"), qPrintable(plugin));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    }
};

QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
