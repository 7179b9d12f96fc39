// Under the Russian interface language every text of the built job dialogs is Russian: the
// extract dialog, the progress window, the file-exists and access questions, the error box and
// the abort question; the toolkit's own buttons come from the toolkit's translation.

#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/settingsdialog.h"
#include "jobs/ArchiveProgressDlg.h"
#include "jobs/extractdialog.h"
#include "dialogtesthelpers.h"

namespace {

// Labels that show a file's own path or name, not a text of the program.
const QStringList ValueLabels{"lblUpperInfo", "lblLowerInfo"};

// Every visible text of the window that holds a letter: title, labels, buttons, combo items.
QStringList wordsOf(QWidget *window)
{
    QStringList texts{window->windowTitle()};
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisibleTo(window) && !ValueLabels.contains(label->objectName()))
            texts << label->text();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisibleTo(window))
            texts << button->text();
    for (QComboBox *combo : window->findChildren<QComboBox *>())
        if (!combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
    return texts.filter(QRegularExpression(QStringLiteral("[A-Za-z\\x{0400}-\\x{04FF}]")));
}

// The texts among them that carry no Cyrillic letter.
QStringList notRussian(QWidget *window)
{
    return wordsOf(window).filter(QRegularExpression(QStringLiteral("^[^\\x{0400}-\\x{04FF}]*$")));
}

// A job that asks every question a job can ask, with figures for the window to show, and then
// runs until it is cancelled.
class QuestioningWorker : public FileArchive
{
public:
    QuestioningWorker(ArchiveProgress *progress, QString file)
        : FileArchive(progress)
        , m_file(std::move(file))
    {
    }

    void process() override
    {
        const quint64 total = 100ull << 20;
        const quint64 completed = 50ull << 20;
        SetTotal(total);
        SetCompleted(&completed);
        SetRatioInfo(&completed);
        // The window refreshes its figures every 300 ms.
        QThread::msleep(700);
        handleFileExists(m_file, QDateTime::currentDateTime());
        accessHandler(m_file);
        ReportError(LS_CannotOpenFile, {m_file});
        while (!isCanceled())
            QThread::msleep(10);
        emit finished();
    }

private:
    QString m_file;
};

class QuestioningWindow : public ArchiveProgressDlg
{
public:
    QString file;

protected:
    FileArchive *createWorker(ArchiveProgress *progress) override { return new QuestioningWorker(progress, file); }
};

} // namespace

class TestRussianTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SettingsDialog::setLanguage(QLocale::Russian);
    }

    void cleanupTestCase() { SettingsDialog::setLanguage(QLocale::English); }

    void extractDialog()
    {
        ExtractDialog dialog;
        ExtractOptions options;
        options.archivePath = m_dir.filePath(QStringLiteral("a.7z"));
        options.targetDirectory = m_dir.path();
        dialog.setExtractOptions(options);
        QCOMPARE(notRussian(&dialog), QStringList());
        QVERIFY(wordsOf(&dialog).size() >= 15);
    }

    void toolkitTexts()
    {
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(notRussian(&box), QStringList());
    }

    // The window of a job and each of its questions as the user sees them.
    void jobWindowAndQuestions()
    {
        const QString file = m_dir.filePath(QStringLiteral("exists.txt"));
        QFile(file).open(QIODevice::WriteOnly);
        QuestioningWindow window;
        window.file = file;
        QMap<QString, QStringList> foreign; // window title -> texts that are not Russian
        QString speed;
        ModalAnswerer answerer([&](QWidget *modal) {
            const QString title = modal->windowTitle();
            foreign.insert(title, notRussian(modal));
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (title == QStringLiteral("Файл существует")) {
                // The progress window stands behind the first question with its figures, which
                // come with its next refresh.
                auto *speedLabel = window.findChild<QLabel *>(QStringLiteral("lbSpeedValue"));
                QTest::qWaitFor([&] { return speedLabel->text().endsWith(QStringLiteral(" МБ/с")); }, 30000);
                foreign.insert(window.windowTitle(), notRussian(&window));
                speed = speedLabel->text();
                buttonWithText(modal, QStringLiteral("Пропустить"))->click();
            } else if (title == QStringLiteral("Прерывание")) {
                box->button(QMessageBox::Yes)->click();
            } else if (box) {
                box->accept();
                // Then the user stops the job.
                QTimer::singleShot(0, &window, [&] {
                    QTest::mousePress(window.findChild<QPushButton *>(QStringLiteral("pbCancel")), Qt::LeftButton);
                });
            } else {
                qobject_cast<QDialog *>(modal)->reject();
            }
        });
        answerer.ignore(&window);
        CompressOptions options;
        options.archivePath = m_dir.filePath(QStringLiteral("made.7z"));
        window.doCompress(options);

        QCOMPARE(foreign.keys().size(), 5);
        for (auto it = foreign.cbegin(); it != foreign.cend(); ++it)
            QVERIFY2(it.value().isEmpty(), qPrintable(it.key() + ": " + it.value().join(" | ")));
        QVERIFY(foreign.contains(QStringLiteral("Сжатие made.7z")));
        QVERIFY(foreign.contains(QStringLiteral("Файл существует")));
        QVERIFY(foreign.contains(QStringLiteral("Доступ запрещён")));
        QVERIFY(foreign.contains(QStringLiteral("Ошибка")));
        QVERIFY2(speed.endsWith(QStringLiteral(" МБ/с")), qPrintable(speed));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestRussianTexts)
#include "tst_russiantexts.moc"
