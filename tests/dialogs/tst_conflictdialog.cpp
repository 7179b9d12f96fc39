/*
 * Tests ConflictDialog in its five forms: a destination that exists, met during extraction or
 * during a copy, a file that cannot be opened (full and short form), and a folder that cannot be
 * deleted. Each test builds a fresh dialog, fills it through fill() with a file that makeFile()
 * writes into the shared temporary directory, and then checks titles, label texts, the button
 * grid, sizes, or the answer stored after a button is pressed. Answers to the modal exec() come
 * from a ModalAnswerer callback that acts on the shown dialog, and init() calls
 * UserActions::reset() before every test function so storedAnswers() starts from a reset state.
 */
#include <QtTest>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>

#include "fileops/ConflictDialog.h"
#include "dialogtesthelpers.h"

namespace {

// Selects the setter fill() calls and its arguments; Exists and Copy give the "File exists" form,
// and the other three give "Access denied" forms.
enum Form { Exists, Copy, Access, AccessSingle, DeleteFolder };

// Exists passes a timestamp and Copy passes a second path, so the two reach different
// setDestinationExistsInfo overloads. AccessSingle sets the first flag, which gives the
// three-button short form. DeleteFolder sets the second flag and passes the parent folder of the
// file (QFileInfo::path()), which gives the "delete directory" top line.
void fill(ConflictDialog &dialog, Form form, const QString &path)
{
    switch (form) {
    case Exists: dialog.setDestinationExistsInfo(path, QDateTime::currentDateTime()); break;
    case Copy: dialog.setDestinationExistsInfo(path, path); break;
    case Access: dialog.setAccessDeniedException(path, false, false); break;
    case AccessSingle: dialog.setAccessDeniedException(path, true, false); break;
    case DeleteFolder: dialog.setAccessDeniedException(QFileInfo(path).path(), false, true); break;
    }
}

QString label(QWidget *dialog, const char *name)
{
    // Looks the label up by its object name, so a renamed label in the dialog changes what the
    // tests find.
    return dialog->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

} // namespace

class TestConflictDialog : public QObject
{
    Q_OBJECT

private:
    // Shared by all test functions; makeFile() opens with WriteOnly, which truncates, so a name
    // reused across rows is rewritten with the new size.
    QTemporaryDir m_dir;

    // Writes size bytes of 'x'; texts() relies on the size, for example 2048 bytes showing as
    // "Size: 2.00 KB" and 100 bytes as "100 B".
    QString makeFile(const QString &name, int size)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        return path;
    }

private slots:
    void init() { UserActions::reset(); }

    // Each grid entry has the form "row,column,span:text", where span is the column span; layout()
    // builds the same strings from the real layout and compares the two lists after sorting.
    void layout_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("topLine");
        QTest::addColumn<QStringList>("grid"); // "row,column,span:text"

        // Extraction and copy share this grid: two rows of three buttons, with the "All" variants
        // in the second row.
        const QStringList existsGrid{"0,0,1:Replace", "0,1,1:Rename", "0,2,1:Skip",
                                     "1,0,1:Replace All", "1,1,1:Rename All", "1,2,1:Skip All"};
        QTest::newRow("extraction") << int(Exists) << "File exists" << "File:" << existsGrid;
        QTest::newRow("copy") << int(Copy) << "File exists" << "File:" << existsGrid;
        // In the full access form the last entry spans two columns, so its string carries span 2.
        QTest::newRow("access")
                << int(Access) << "Access denied" << "Error happened during attempt to open file:"
                << QStringList{"0,0,1:Retry", "0,1,1:Skip", "0,2,1:Skip All", "1,0,1:Retry as administrator",
                               "1,1,2:Use acquired administrator privileges for all further operations"};
        // The short form keeps one row of three buttons and has neither Skip All nor the
        // privileges option.
        QTest::newRow("access, short form")
                << int(AccessSingle) << "Access denied" << "Error happened during attempt to open file:"
                << QStringList{"0,0,1:Retry", "0,1,1:Skip", "0,2,1:Retry as administrator"};
        // Matches the full access form except for the top line, which names a directory to delete
        // instead of a file to open.
        QTest::newRow("folder that cannot be deleted")
                << int(DeleteFolder) << "Access denied" << "Error happened during attempt to delete directory:"
                << QStringList{"0,0,1:Retry", "0,1,1:Skip", "0,2,1:Skip All", "1,0,1:Retry as administrator",
                               "1,1,2:Use acquired administrator privileges for all further operations"};
    }

    void layout()
    {
        QFETCH(int, form);
        QFETCH(QString, title);
        QFETCH(QString, topLine);
        QFETCH(QStringList, grid);

        ConflictDialog dialog;
        fill(dialog, Form(form), makeFile(QStringLiteral("a.txt"), 10));
        QCOMPARE(dialog.objectName(), QStringLiteral("ConflictDialog"));
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(label(&dialog, "lblTopTitle"), topLine);
        // True for Access, AccessSingle and DeleteFolder, the forms in which lblMiddleInfo must be
        // hidden.
        const bool accessForm = form != Exists && form != Copy;
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lblMiddleInfo"))->isHidden(), accessForm);

        auto *layout = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout0"));
        QStringList placed;
        for (int i = 0; i < layout->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            // rowSpan is read but left out of the string, because only the column span is
            // compared.
            layout->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            QWidget *widget = layout->itemAt(i)->widget();
            // Every item in gridLayout0 is read as a QAbstractButton, so the grid may hold only
            // buttons and check boxes.
            const QString text = qobject_cast<QAbstractButton *>(widget)->text();
            // For example, Replace All at row 1, column 0 becomes "1,0,1:Replace All".
            placed << QStringLiteral("%1,%2,%3:%4").arg(row).arg(column).arg(columnSpan).arg(text);
            // Only push buttons get the size checks; a check box in the grid is compared by
            // position and text alone.
            if (auto *button = qobject_cast<QPushButton *>(widget)) {
                QCOMPARE(button->minimumHeight(), 30);
                // The minimum width is the larger of 130 and the text's size hint, so a long text
                // such as "Retry as administrator" is not cut.
                QCOMPARE(button->minimumWidth(), qMax(130, button->sizeHint().width()));
            }
        }
        // Sorting both lists makes the comparison ignore the order in which the layout holds its
        // items.
        placed.sort();
        grid.sort();
        QCOMPARE(placed, grid);
        // The size is fixed to the contents.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    }

    // A deep path neither pushes the dialog off the screen nor cuts an answer's text: the path
    // is shortened in its middle (the tool tip keeps it whole) and every button keeps the width
    // its text needs.
    void longPathsStayOnScreen_data()
    {
        // Only the four file forms are covered here.
        QTest::addColumn<int>("form");
        QTest::newRow("extraction") << int(Exists);
        QTest::newRow("copy") << int(Copy);
        QTest::newRow("access") << int(Access);
        QTest::newRow("access, short form") << int(AccessSingle);
    }

    void longPathsStayOnScreen()
    {
        QFETCH(int, form);
        // Twelve levels of the 21-character folder name add 252 characters below the temporary
        // directory. mkpath() must create them all before makeFile() can write last.txt inside.
        const QString deep = m_dir.filePath(QStringLiteral("level_of_a_deep_tree/").repeated(12));
        QVERIFY(QDir().mkpath(deep));
        const QString path = makeFile(QStringLiteral("level_of_a_deep_tree/").repeated(12) + "last.txt", 10);

        // The same form filled with a short name; its width is the bound used when the form is
        // wider than the screen whatever the path.
        ConflictDialog shortForm;
        fill(shortForm, Form(form), makeFile(QStringLiteral("short.txt"), 10));
        ConflictDialog dialog;
        fill(dialog, Form(form), path);
        dialog.show();
        // The checks below read the width and the screen only after the window is really exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The test screen is small: some forms need more than its width whatever the path.
        QVERIFY(dialog.width() <= qMax(dialog.screen()->availableGeometry().width(), shortForm.width()));
        auto *upper = dialog.findChild<QLabel *>(QStringLiteral("lblUpperInfo"));
        // The shortened text must still end in the file name, and the tool tip must hold the whole
        // path.
        QVERIFY(upper->text().contains(QStringLiteral("last.txt")));
        QVERIFY(upper->toolTip().contains(path));
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            // Hidden buttons are skipped, because their geometry is not laid out.
            if (button->isVisible())
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // The stored string pairs a number, the same for a button and its "All" variant, with "one" or
    // "all". For the administrator retry the scope follows the check box instead of the button.
    void answers_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("button"); // "escape" closes the question without an answer
        QTest::addColumn<bool>("adminForAll");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored");

        // Every answer button accepts the dialog; only Escape rejects it.
        const int ok = QDialog::Accepted;
        QTest::newRow("replace") << int(Exists) << "Replace" << false << ok << "1:one";
        QTest::newRow("replace all") << int(Exists) << "Replace All" << false << ok << "1:all";
        QTest::newRow("rename") << int(Copy) << "Rename" << false << ok << "3:one";
        QTest::newRow("rename all") << int(Exists) << "Rename All" << false << ok << "3:all";
        QTest::newRow("skip") << int(Exists) << "Skip" << false << ok << "2:one";
        QTest::newRow("skip all") << int(Copy) << "Skip All" << false << ok << "2:all";
        QTest::newRow("retry") << int(Access) << "Retry" << false << ok << "6:one";
        QTest::newRow("skip all on access") << int(Access) << "Skip All" << false << ok << "2:all";
        QTest::newRow("as administrator once") << int(Access) << "Retry as administrator" << false << ok << "5:one";
        QTest::newRow("as administrator for all") << int(Access) << "Retry as administrator" << true << ok << "5:all";
        QTest::newRow("as administrator, short form")
                << int(AccessSingle) << "Retry as administrator" << false << ok << "5:one";
        // Escape still stores an answer, "7:all", even though no button was pressed.
        QTest::newRow("escape on file exists") << int(Exists) << "escape" << false << int(QDialog::Rejected) << "7:all";
        QTest::newRow("escape on access") << int(Access) << "escape" << false << int(QDialog::Rejected) << "7:all";
    }

    void answers()
    {
        QFETCH(int, form);
        QFETCH(QString, button);
        QFETCH(bool, adminForAll);
        QFETCH(int, result);
        QFETCH(QString, stored);

        ConflictDialog dialog;
        fill(dialog, Form(form), makeFile(QStringLiteral("b.txt"), 10));
        // The callback acts on the modal dialog while exec() runs its event loop; without it
        // exec() would not return.
        ModalAnswerer answerer([&](QWidget *modal) {
            if (button == QLatin1String("escape")) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            if (adminForAll)
                modal->findChild<QCheckBox *>()->setChecked(true);
            QTest::mouseClick(buttonWithText(modal, button), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(storedAnswers(), stored);
    }

    // A press dragged off the button before its release must not answer anything.
    void pressDraggedOffAnswersNothing()
    {
        // Presses Replace All, drags the pointer off the button and releases it there. Then it
        // records the stored answer and whether the dialog is still open, and only afterwards
        // closes the dialog with Escape.
        ConflictDialog dialog;
        fill(dialog, Exists, makeFile(QStringLiteral("c.txt"), 10));
        bool stillOpen = false;
        QString storedMeanwhile;
        ModalAnswerer answerer([&](QWidget *modal) {
            QPushButton *replace = buttonWithText(modal, QStringLiteral("Replace All"));
            // (-20, -20) is in the button's own coordinates, so it lies above and to the left of
            // the button.
            const QPoint outside(-20, -20);
            QTest::mousePress(replace, Qt::LeftButton);
            // A move with the left button held is sent straight to the button, so the button sees
            // the pointer leave before the release; a QAbstractButton released outside itself does
            // not emit clicked.
            QMouseEvent drag(QEvent::MouseMove, outside, replace->mapToGlobal(outside), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(replace, &drag);
            QTest::mouseRelease(replace, Qt::LeftButton, {}, outside);
            // Read before Escape, because Escape itself stores "7:all", as answers() shows.
            storedMeanwhile = storedAnswers();
            stillOpen = modal->isVisible();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(stillOpen);
        QCOMPARE(storedMeanwhile, QString());
    }

    // The name "<big>bold.txt" looks like markup. QLabel::text() returns the raw string whatever
    // the format, so the textFormat check is what proves the name is not rendered as rich text.
    void texts()
    {
        const QString existing = makeFile(QStringLiteral("<big>bold.txt"), 2048);
        const QString source = makeFile(QStringLiteral("source.txt"), 100);

        ConflictDialog extraction;
        // In the extraction form the upper label has three lines (path, size, "Modified:"), and
        // the lower label shows the bare name with a "Modified:" line from the given time.
        extraction.setDestinationExistsInfo(existing, QDateTime::currentDateTime());
        const QStringList upper = label(&extraction, "lblUpperInfo").split(QLatin1Char('\n'));
        const QStringList lower = label(&extraction, "lblLowerInfo").split(QLatin1Char('\n'));
        QCOMPARE(upper.size(), 3);
        QCOMPARE(upper.at(0), existing);
        QCOMPARE(upper.at(1), QStringLiteral("Size: 2.00 KB"));
        QVERIFY(upper.at(2).startsWith(QLatin1String("Modified: ")));
        QCOMPARE(lower.at(0), QStringLiteral("<big>bold.txt"));
        QVERIFY(lower.at(1).startsWith(QLatin1String("Modified: ")));
        // Names are shown as typed, never as markup.
        for (QLabel *info : extraction.findChildren<QLabel *>())
            QCOMPARE(info->textFormat(), Qt::PlainText);

        ConflictDialog copy;
        // The second path fills the upper label and the first fills the lower one; the date line
        // of the copy form reads "Changed:" instead of "Modified:".
        copy.setDestinationExistsInfo(source, existing);
        const QStringList destination = label(&copy, "lblUpperInfo").split(QLatin1Char('\n'));
        const QStringList copied = label(&copy, "lblLowerInfo").split(QLatin1Char('\n'));
        QCOMPARE(destination.at(0), existing);
        QCOMPARE(destination.at(1), QStringLiteral("Size: 2.00 KB"));
        QVERIFY(destination.at(2).startsWith(QLatin1String("Changed: ")));
        QCOMPARE(copied.at(0), source);
        QCOMPARE(copied.at(1), QStringLiteral("Size: 100 B"));

        ConflictDialog access;
        access.setAccessDeniedException(existing, false, false);
        // The access form's upper label is the path followed by one newline.
        QCOMPARE(label(&access, "lblUpperInfo"), existing + QLatin1Char('\n'));
    }
};

QTEST_MAIN(TestConflictDialog)
#include "tst_conflictdialog.moc"
