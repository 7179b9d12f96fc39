/*
 * Tests ExtractDialog: loading ExtractOptions into its path and overwrite combos, destination
 * combo and duplicates check box; reading options back after OK or Cancel; keeping the destination
 * history; and the folder chooser. record() builds the options passed in. items() flattens a combo
 * into "text=data" strings compared with the AllPathModes and AllOverwriteModes tables, so both
 * the text and the data of each entry are checked. init() resets UserActions before each test
 * function, and accepting() checks that OK stores the chosen overwrite mode as an answer with
 * scope "all".
 */
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QTemporaryDir>

#include "jobs/extractdialog.h"
#include "dialogtesthelpers.h"
#include "filedialoganswer.h"

namespace {

// The items of a combo box as "text=data".
QStringList items(QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
    return list;
}

QComboBox *combo(QWidget *dialog, const char *name)
{
    return dialog->findChild<QComboBox *>(QString::fromLatin1(name));
}

QCheckBox *noDuplicates(QWidget *dialog)
{
    return dialog->findChild<QCheckBox *>(QStringLiteral("cbNoDuplicates"));
}

// Sends only a press; accepting() and rejecting() read the result right after it, so they expect
// these buttons to act on the press alone.
void press(QWidget *dialog, const char *name)
{
    QTest::mousePress(dialog->findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}

// targetSubfolder is always "sub", so accepting() can see the dialog return it empty.
// removeDuplicatesRoot defaults to false.
ExtractOptions record(const QString &archive, const QString &target, int pathMode, E_UserAction overwrite,
                      bool removeDuplicatesRoot = false)
{
    ExtractOptions options;
    options.archivePath = archive;
    options.targetDirectory = target;
    options.pathMode = pathMode;
    options.overwriteMode = overwrite;
    options.removeDuplicatesRoot = removeDuplicatesRoot;
    options.targetSubfolder = QStringLiteral("sub");
    return options;
}

// The path modes are listed as Relative, Without, Full, with data 2, 1, 0, so the tests select
// entries by data and never by position.
const QStringList AllPathModes{"Relative paths=2", "Without paths=1", "Full paths=0"};
// The overwrite modes carry data 0 to 4, the same numbers the tests pass as E_UserAction values;
// for example, 3 selects "Rename automatically".
const QStringList AllOverwriteModes{"With confirmation=0", "Without confirmation=1", "Skip=2",
                                    "Rename automatically=3", "Rename existing=4"};

} // namespace

class TestExtractDialog : public QObject
{
    Q_OBJECT

private slots:
    void init() { UserActions::reset(); }

    // A .qz archive offers only Full paths and the first two overwrite modes and hides the
    // duplicates box. A mode it does not offer falls back to the first entry: path mode 2 or 0
    // shows Full paths, and overwrite 4 shows With confirmation. The first volume of a split .qz
    // archive gets the full lists, like a 7z archive.
    void loading_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("pathMode");
        QTest::addColumn<int>("overwrite");
        QTest::addColumn<QStringList>("pathItems");
        QTest::addColumn<QStringList>("overwriteItems");
        QTest::addColumn<QString>("currentPath");
        QTest::addColumn<QString>("currentOverwrite");
        QTest::addColumn<bool>("duplicatesOffered");

        QTest::newRow("7z archive") << "/a/x.7z" << 1 << 3 << AllPathModes << AllOverwriteModes << "Without paths"
                                    << "Rename automatically" << true;
        QTest::newRow(".qz archive, default modes")
                << "/a/x.qz" << 2 << 0 << QStringList{"Full paths=0"}
                << QStringList{"With confirmation=0", "Without confirmation=1"} << "Full paths"
                << "With confirmation" << false;
        QTest::newRow(".qz archive, mode it does not offer")
                << "/a/x.qz" << 0 << 4 << QStringList{"Full paths=0"}
                << QStringList{"With confirmation=0", "Without confirmation=1"} << "Full paths"
                << "With confirmation" << false;
        QTest::newRow("first volume of a split .qz archive")
                << "/a/x.qz.001" << 0 << 1 << AllPathModes << AllOverwriteModes << "Full paths"
                << "Without confirmation" << true;
    }

    void loading()
    {
        QFETCH(QString, archive);
        QFETCH(int, pathMode);
        QFETCH(int, overwrite);
        QFETCH(QStringList, pathItems);
        QFETCH(QStringList, overwriteItems);
        QFETCH(QString, currentPath);
        QFETCH(QString, currentOverwrite);
        QFETCH(bool, duplicatesOffered);

        ExtractDialog dialog;
        // Before any options are loaded the path combo has no current entry.
        QCOMPARE(combo(&dialog, "cbPathType")->currentIndex(), -1);
        // Every row loads removeDuplicatesRoot as true, so the box must be checked even in rows
        // where it is hidden.
        dialog.setExtractOptions(record(archive, QStringLiteral("/a/out"), pathMode, E_UserAction(overwrite), true));
        QCOMPARE(dialog.objectName(), QStringLiteral("extractdialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Unpacking Options"));
        QCOMPARE(items(combo(&dialog, "cbPathType")), pathItems);
        QCOMPARE(items(combo(&dialog, "cbRewrite")), overwriteItems);
        QCOMPARE(combo(&dialog, "cbPathType")->currentText(), currentPath);
        QCOMPARE(combo(&dialog, "cbRewrite")->currentText(), currentOverwrite);
        QCOMPARE(combo(&dialog, "cbDstDirName")->currentText(), QStringLiteral("/a/out"));
        QCOMPARE(!noDuplicates(&dialog)->isHidden(), duplicatesOffered);
        QVERIFY(noDuplicates(&dialog)->isChecked());
        auto *browse = dialog.findChild<QPushButton *>(QStringLiteral("pbSelectDir"));
        // The browse button must be square.
        QCOMPARE(browse->width(), browse->height());
    }

    void accepting_data()
    {
        QTest::addColumn<QString>("typed"); // "-" keeps the loaded destination
        QTest::addColumn<int>("pathMode");
        QTest::addColumn<int>("overwrite");
        QTest::addColumn<bool>("removeDuplicates");
        QTest::addColumn<QString>("target");

        QTest::newRow("loaded destination") << "-" << 0 << int(UA_RenameExisting) << true << "/a/out";
        QTest::newRow("typed destination") << "/b/typed here" << 1 << int(UA_Skip) << false << "/b/typed here";
        // An empty or all-blank destination becomes the archive's folder, "/a" for "/a/x.7z".
        QTest::newRow("empty destination is the archive's folder") << "" << 2 << int(UA_Replace) << false << "/a";
        QTest::newRow("blank destination is the archive's folder") << "   " << 2 << int(UA_Ask) << false << "/a";
    }

    void accepting()
    {
        QFETCH(QString, typed);
        QFETCH(int, pathMode);
        QFETCH(int, overwrite);
        QFETCH(bool, removeDuplicates);
        QFETCH(QString, target);

        ExtractDialog dialog;
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), QStringLiteral("/a/out"), 2, UA_Ask));
        dialog.show();
        // The dialog is shown before editing so the typed text and selections act on a live
        // window.
        if (typed != QLatin1String("-"))
            combo(&dialog, "cbDstDirName")->setEditText(typed);
        QComboBox *paths = combo(&dialog, "cbPathType");
        // findData selects by number whatever the entry's place; for example, path mode 2 picks
        // index 0, "Relative paths".
        paths->setCurrentIndex(paths->findData(pathMode));
        QComboBox *modes = combo(&dialog, "cbRewrite");
        modes->setCurrentIndex(modes->findData(overwrite));
        noDuplicates(&dialog)->setChecked(removeDuplicates);
        press(&dialog, "pbOk");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        const ExtractOptions chosen = dialog.getExtractOptions();
        QCOMPARE(chosen.targetDirectory, target);
        // The "sub" loaded by record() comes back empty.
        QCOMPARE(chosen.targetSubfolder, QString());
        QCOMPARE(chosen.pathMode, pathMode);
        QCOMPARE(int(chosen.overwriteMode), overwrite);
        QCOMPARE(chosen.removeDuplicatesRoot, removeDuplicates);
        QCOMPARE(chosen.archivePath, QStringLiteral("/a/x.7z"));
        // The overwrite choice answers every existing-file question of the job.
        QCOMPARE(storedAnswers(), QStringLiteral("%1:all").arg(overwrite));
    }

    // Cancel returns an empty targetDirectory although "/a/out" was loaded, keeps the loaded path
    // mode 1, and stores no answer.
    void rejecting()
    {
        ExtractDialog dialog;
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), QStringLiteral("/a/out"), 1, UA_Replace));
        dialog.show();
        press(&dialog, "pbCancel");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.getExtractOptions().targetDirectory, QString());
        QCOMPARE(dialog.getExtractOptions().pathMode, 1);
        QCOMPARE(storedAnswers(), QString());
    }

    // Loading the same target twice leaves one entry. "/a/Out", which differs only in case, adds a
    // second entry and becomes current, so the list compares destinations case-sensitively.
    void destinationList()
    {
        ExtractDialog dialog;
        QComboBox *destination = combo(&dialog, "cbDstDirName");
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), QStringLiteral("/a/out"), 2, UA_Ask));
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), QStringLiteral("/a/out"), 2, UA_Ask));
        QCOMPARE(destination->count(), 1);
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), QStringLiteral("/a/Out"), 2, UA_Ask));
        QCOMPARE(destination->count(), 2);
        QCOMPARE(destination->currentText(), QStringLiteral("/a/Out"));
        // A 7z archive keeps all five overwrite modes after repeated loads.
        QCOMPARE(items(combo(&dialog, "cbRewrite")), AllOverwriteModes);
    }

    void folderChooser_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("folder chosen") << true;
        QTest::newRow("chooser cancelled") << false;
    }

    // The chooser must open at the loaded target. Choosing a folder replaces the destination text,
    // and cancelling leaves the loaded one.
    void folderChooser()
    {
        QFETCH(bool, choose);
        QTemporaryDir start;
        QTemporaryDir chosen;
        ExtractDialog dialog;
        dialog.setExtractOptions(record(QStringLiteral("/a/x.7z"), start.path(), 2, UA_Ask));
        dialog.show();
        QString startedAt;
        ModalAnswerer answerer([&](QWidget *modal) {
            auto *chooser = qobject_cast<QFileDialog *>(modal);
            QVERIFY(chooser);
            // Recorded before answering, because accepting or rejecting ends the chooser.
            startedAt = chooser->directory().absolutePath();
            QCOMPARE(chooser->windowTitle(), QStringLiteral("Open Directory"));
            if (!choose) {
                chooser->reject();
                return;
            }
            testhelpers::typeIntoFileDialog(chooser, chosen.path());
        });
        press(&dialog, "pbSelectDir");
        // Exactly one modal window, the chooser, was answered.
        QCOMPARE(answerer.titles.size(), 1);
        QCOMPARE(startedAt, start.path());
        QCOMPARE(combo(&dialog, "cbDstDirName")->currentText(), choose ? chosen.path() : start.path());
    }
};

QTEST_MAIN(TestExtractDialog)
#include "tst_extractdialog.moc"
