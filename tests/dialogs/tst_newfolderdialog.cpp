/*
 * Tests NewFolderDialog: each row types a name, ends the dialog by OK, Cancel or closing the
 * window, and checks exec()'s result, getNewFolderName() and the title of any warning. A refused
 * name brings a message box, which the ModalAnswerer dismisses with OK before scheduling Cancel.
 * The callback rejects anything that is not a QMessageBox, so the dialog under test is passed to
 * answerer.ignore().
 */
#include <QtTest>

#include <QLineEdit>
#include <QMessageBox>

#include "app/newfolderdialog.h"
#include "dialogtesthelpers.h"

class TestNewFolderDialog : public QObject
{
    Q_OBJECT

private slots:
    // A refused name brings a warning that a timer answers; the dialog stays open, and Cancel
    // then closes it with an empty name.
    void actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("warning"); // the title of the box that refuses the name

        const QString invalid = "Invalid filename";
        QTest::newRow("ok") << "ok" << "new" << int(QDialog::Accepted) << "new" << "";
        // Blank names are accepted as typed, not trimmed.
        QTest::newRow("ok blanks") << "ok" << "   " << int(QDialog::Accepted) << "   " << "";
        // 255 characters pass and 256 are refused.
        QTest::newRow("ok 255 bytes") << "ok" << QString(255, 'n') << int(QDialog::Accepted) << QString(255, 'n') << "";
        // An empty name brings a box titled "Error" instead of "Invalid filename".
        QTest::newRow("ok empty") << "ok" << "" << int(QDialog::Rejected) << "" << "Error";
        // Every refused name ends with Rejected and an empty name, because Cancel closes the
        // dialog after the warning.
        QTest::newRow("ok slash") << "ok" << "a/b" << int(QDialog::Rejected) << "" << invalid;
        QTest::newRow("ok backslash") << "ok" << "a\\b" << int(QDialog::Rejected) << "" << invalid;
        QTest::newRow("ok dot") << "ok" << "." << int(QDialog::Rejected) << "" << invalid;
        QTest::newRow("ok dot dot") << "ok" << ".." << int(QDialog::Rejected) << "" << invalid;
        QTest::newRow("ok 256 bytes") << "ok" << QString(256, 'n') << int(QDialog::Rejected) << "" << invalid;
        // 128 letters is well under 255 characters, but each one takes two bytes in UTF-8, 256 in
        // all, so the limit counts bytes.
        QTest::newRow("ok 128 Cyrillic letters") << "ok" << QString(128, QChar(0x0434)) << int(QDialog::Rejected) << ""
                                                 << invalid;
        QTest::newRow("cancel") << "cancel" << "x" << int(QDialog::Rejected) << "" << "";
        // Closing the window rejects the dialog but keeps the typed name.
        QTest::newRow("window close") << "close" << "typed" << int(QDialog::Rejected) << "typed" << "";
    }

    void actions()
    {
        QFETCH(QString, action);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, name);
        QFETCH(QString, warning);

        NewFolderDialog dialog("New folder");
        QCOMPARE(dialog.windowTitle(), QString("New Folder"));
        auto *edit = dialog.findChild<QLineEdit *>("lineEdit");
        QCOMPARE(edit->text(), QString("New folder"));
        QPushButton *ok = dialog.findChild<QPushButton *>("pbOk");
        QPushButton *cancel = dialog.findChild<QPushButton *>("pbCancel");

        ModalAnswerer answerer([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QCOMPARE(box->text().isEmpty(), false);
            box->button(QMessageBox::Ok)->click();
            // Cancel is queued with a zero timer so it runs once the message box has closed and
            // the dialog's own loop resumes; the dialog must still be visible then.
            QTimer::singleShot(0, &dialog, [&] {
                QVERIFY(dialog.isVisible());
                QTest::mouseClick(cancel, Qt::LeftButton);
            });
        });
        answerer.ignore(&dialog);

        // Queued so the typing and the chosen action run inside exec()'s event loop.
        QTimer::singleShot(0, &dialog, [&] {
            edit->setText(text);
            if (action == "ok")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (action == "cancel")
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                dialog.close();
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.getNewFolderName(), name);
        // Each warning title is recorded once, so a refused name yields a list of exactly one
        // title.
        QCOMPARE(answerer.titles, warning.isEmpty() ? QStringList() : QStringList{warning});
    }
};

QTEST_MAIN(TestNewFolderDialog)
#include "tst_newfolderdialog.moc"
