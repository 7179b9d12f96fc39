// The destination dialog of a copy or a move: its wording, the folder picker and the text it
// gives back.
#include "fileops/CopyDialog.h"
#include "../dialogs/dialogtesthelpers.h"
#include "filedialoganswer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Each slot builds its own CopyDialog on the stack, so no state carries over from one slot or data
// row to the next.
class TestCopyDialog : public QObject
{
    Q_OBJECT

private slots:
    void wordingFollowsMode_data();
    void wordingFollowsMode();
    void folderPicker_data();
    void folderPicker();
    void typedTextComesBackVerbatim();
    void escapeRejects();
};

void TestCopyDialog::wordingFollowsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("copy") << int(FM_Copy) << "Copy to:" << "Copy";
    QTest::newRow("move") << int(FM_Move) << "Move to:" << "Move";
    QTest::newRow("delete") << int(FM_Delete) << "Delete:" << "Delete";
    // The mode 7 is cast to E_FileMode like the named modes, and the row expects the dialog to
    // show the copy wording and title, as for FM_Copy.
    QTest::newRow("unknown keeps the form") << 7 << "Copy to:" << "Copy";
}

void TestCopyDialog::wordingFollowsMode()
{
    QFETCH(int, mode);
    QFETCH(QString, label);
    QFETCH(QString, title);
    CopyDialog dialog(QStringLiteral("/tmp/x"), E_FileMode(mode));
    QCOMPARE(dialog.findChild<QLabel *>("lblOperation")->text(), label);
    QCOMPARE(dialog.windowTitle(), title);
    // Whatever the mode, the path given to the constructor comes back unchanged as the
    // destination.
    QCOMPARE(dialog.getDestinationPath(), QStringLiteral("/tmp/x"));
}

// The picker is answered by a timer: cancelled, the field keeps its text; answered, the field
// shows the chosen folder.
void TestCopyDialog::folderPicker_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("cancelled") << false;
    QTest::newRow("answered") << true;
}

void TestCopyDialog::folderPicker()
{
    QFETCH(bool, answer);
    QTemporaryDir start;
    QTemporaryDir chosen;
    CopyDialog dialog(start.path(), FM_Copy);
    dialog.show();
    bool pickerSeen = false;
    // A QVERIFY that fails inside the lambda returns only from the lambda, so pickerSeen stays
    // false and the check after the click reports it.
    ModalAnswerer answerer([&](QWidget *modal) {
        auto *picker = qobject_cast<QFileDialog *>(modal);
        QVERIFY(picker);
        pickerSeen = true;
        if (answer)
            testhelpers::typeIntoFileDialog(picker, chosen.path());
        else
            picker->reject();
    });
    // The copy dialog is itself shown, so it is ignored; only the picker that the button opens
    // gets answered.
    answerer.ignore(&dialog);
    QTest::mouseClick(dialog.findChild<QWidget *>("pbSelectDir"), Qt::LeftButton);
    // The check runs right after the click, so it expects the picker to have been opened and
    // answered before the click returns.
    QVERIFY(pickerSeen);
    QCOMPARE(dialog.getDestinationPath(), answer ? chosen.path() : start.path());
}

void TestCopyDialog::typedTextComesBackVerbatim()
{
    CopyDialog dialog(QStringLiteral("/tmp"), FM_Move);
    // Leading and trailing spaces, "./", a doubled slash, ".." and a backslash: the dialog must
    // neither trim nor normalise any of them.
    const QString typed = QStringLiteral(" ./a//b/../c\\d ");
    dialog.findChild<QComboBox *>("cbDstDirName")->setEditText(typed);
    // A zero timeout fires only once exec() is running its own event loop, so the accept lands on
    // the open dialog.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.getDestinationPath(), typed);
}

void TestCopyDialog::escapeRejects()
{
    CopyDialog dialog(QStringLiteral("/tmp"), FM_Copy);
    // The Escape goes to whatever modal widget is active 50 ms after exec() starts, which is
    // expected to be this dialog.
    QTimer::singleShot(50, [&] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

QTEST_MAIN(TestCopyDialog)
#include "tst_copydialog.moc"
