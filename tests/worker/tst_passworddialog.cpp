/*
 * Tests of PasswordDialog: its widgets and labels, and how accept, cancel, escape and an empty
 * accept end the dialog. DialogDriver feeds it a list of steps while exec() holds the test, one
 * step per turn of the event loop. Every 10 ms it looks for a modal QMessageBox, records it as
 * "title|text" and accepts it.
 */
#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "archive/passworddialog.h"

// Drives a running PasswordDialog through a list of steps and answers every warning box.
class DialogDriver : public QObject
{
    Q_OBJECT

public:
    // Steps are "type:<text>" to type into the line edit, "escape" to press Escape there, or the
    // object name of a button to press.
    DialogDriver(PasswordDialog *dialog, const QStringList &steps)
        : m_dialog(dialog)
        , m_steps(steps)
    {
        connect(&m_watch, &QTimer::timeout, this, &DialogDriver::answerWarning);
        m_watch.start(10);
        // Never leave a test hanging on a dialog nobody answers.
        QTimer::singleShot(10000, m_dialog, [this] { m_dialog->QDialog::done(-1); });
        // Queued with zero delay so the first step runs once exec's event loop is running.
        QTimer::singleShot(0, this, [this] { runStep(0); });
    }

    QStringList warnings;

private:
    void runStep(int i)
    {
        // Remaining steps are dropped once the dialog has closed.
        if (i >= m_steps.size() || !m_dialog->isVisible())
            return;
        const QString step = m_steps.at(i);
        auto *lineEdit = m_dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        if (step.startsWith(QLatin1String("type:"))) {
            QTest::keyClicks(lineEdit, step.mid(5));
        } else if (step == QLatin1String("escape")) {
            QTest::keyClick(lineEdit, Qt::Key_Escape);
        } else {
            // The buttons act on being pressed, before any release.
            auto *button = m_dialog->findChild<QPushButton *>(step);
            QTest::mousePress(button, Qt::LeftButton);
        }
        // The next step is queued rather than called, so each step starts from a fresh turn of the
        // event loop.
        QTimer::singleShot(0, this, [this, i] { runStep(i + 1); });
    }

    void answerWarning()
    {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            // Title and text are joined with "|" so answers() can compare each warning against one
            // string.
            warnings << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    }

    PasswordDialog *m_dialog;
    QStringList m_steps;
    QTimer m_watch;
};

class TestPasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void form()
    {
        PasswordDialog dialog(nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("PasswordDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter password"));
        auto *lineEdit = dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        QVERIFY(lineEdit);
        QCOMPARE(lineEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbOk"))->text(), QStringLiteral("Accept"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("pbCancel"))->text(), QStringLiteral("Cancel"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("warningCount");

        // A "%2" inside the password checks that the text comes back literally.
        QTest::newRow("typed and accepted") << QStringList{"type:s3cr%2t", "pbOk"} << int(QDialog::Accepted)
                                            << "s3cr%2t" << 0;
        // An empty accept gives one warning and leaves the dialog open. The later typed text is
        // then accepted.
        QTest::newRow("empty accept warns and stays open")
                << QStringList{"pbOk", "type:late", "pbOk"} << int(QDialog::Accepted) << "late" << 1;
        // Cancel clears the text, while Escape rejects the dialog but keeps it.
        QTest::newRow("cancel empties the text") << QStringList{"type:secret", "pbCancel"}
                                                 << int(QDialog::Rejected) << "" << 0;
        QTest::newRow("escape keeps the text") << QStringList{"type:secret", "escape"} << int(QDialog::Rejected)
                                               << "secret" << 0;
    }

    void answers()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, result);
        QFETCH(QString, password);
        QFETCH(int, warningCount);

        PasswordDialog dialog(nullptr);
        DialogDriver driver(&dialog, steps);
        // exec returns when the steps close the dialog, or -1 if the watchdog fires.
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.getPassword(), password);
        QCOMPARE(driver.warnings.size(), warningCount);
        for (const QString &warning : driver.warnings)
            QCOMPARE(warning, QStringLiteral("Error|Enter archive password"));
    }
};

QTEST_MAIN(TestPasswordDialog)
#include "tst_passworddialog.moc"
