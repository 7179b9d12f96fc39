/*
 * Drives CompressDialog directly in the test process and checks its widgets, the choices each
 * format offers, the archive name it proposes or completes, volume-size parsing and the options
 * record it returns. Widgets are found by object name, and formats are selected by the format
 * number stored as item data, which equals the index of the format's name in ZipFormatNames. Tests
 * that need OK, Cancel or the file chooser run the dialog modally through runDialog. runDialog
 * queues the actions on the event loop and answers message boxes from a polling timer.
 * getCompressOptions is read only after exec returns.
 */
#include "core/FileUtils.h"
#include "core/guiutils.h"
#include "jobs/compressdialog.h"
#include "filedialoganswer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

QComboBox *combo(QDialog &dialog, const char *name)
{
    // Returns null when no combo box has that object name; form checks each name this way.
    return dialog.findChild<QComboBox *>(QString::fromLatin1(name));
}

QStringList itemTexts(QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

void selectFormat(QDialog &dialog, int format)
{
    // Formats are stored as item data, so the item is found by format number rather than by its
    // position in the list.
    QComboBox *formats = combo(dialog, "cbFormat");
    formats->setCurrentIndex(formats->findData(format));
}

void press(QDialog &dialog, const char *button)
{
    // A real mouse click, so the button's clicked signal runs just as it would for a user.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Runs the dialog modally with the actions once it is shown. Every message box met is
// answered with OK and noted as "title|text"; a dialog left open ends after ten seconds.
int runDialog(QDialog &dialog, const std::function<void()> &actions, QStringList *boxes = nullptr)
{
    QTimer watch;
    // Polls every 10 ms. A message box opened by a pressed OK runs its own event loop, and the
    // timer keeps firing inside it. That lets the box be noted and accepted, so the actions go on.
    QObject::connect(&watch, &QTimer::timeout, [boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (boxes)
                *boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            box->accept();
        }
    });
    watch.start(10);
    // The actions run once exec has started its loop, so presses on OK and Cancel end a running
    // dialog.
    QTimer::singleShot(0, &dialog, actions);
    // A dialog still open after ten seconds ends with result -1. That never equals Accepted or
    // Rejected, so the test fails instead of hanging.
    QTimer::singleShot(10000, &dialog, [&dialog] { dialog.done(-1); });
    return dialog.exec();
}

} // namespace

class TestCompressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void form();
    void formatsOffered_data();
    void formatsOffered();
    void formatTables_data();
    void formatTables();
    void proposedName_data();
    void proposedName();
    void volumeSizes_data();
    void volumeSizes();
    void archiveName_data();
    void archiveName();
    void okFields_data();
    void okFields();
    void comboChoicesReachTheRecord();
    void refusedOkKeepsEverything();
    void cancel();
    void browse();

private:
    // Joins m_temp's path and a relative name with a slash, for example path("docs") ends in
    // "/docs".
    QString path(const QString &relative) const { return m_temp.path() + QLatin1Char('/') + relative; }
    void makeFile(const QString &relative) const;
    CompressOptions sources(const QStringList &relative) const;

    QTemporaryDir m_temp;
};

void TestCompressDialog::initTestCase()
{
    QVERIFY(m_temp.isValid());
    // "v1.2" is a folder whose name has a dot, used by the name proposals.
    for (const char *file : {"report.pdf", "docs/a.txt", "docs/b.txt", "v1.2/x"})
        makeFile(QString::fromLatin1(file));
}

void TestCompressDialog::makeFile(const QString &relative) const
{
    // Creates the parent folders first, then an empty file.
    QVERIFY(QDir().mkpath(QFileInfo(path(relative)).path()));
    QFile file(path(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

CompressOptions TestCompressDialog::sources(const QStringList &relative) const
{
    // Files are given as absolute paths, and the base folder is m_temp, which okFields and
    // refusedOkKeepsEverything expect to get back.
    CompressOptions options;
    for (const QString &file : relative)
        options.files << path(file);
    options.baseDirectory = m_temp.path();
    return options;
}

void TestCompressDialog::form()
{
    CompressDialog dialog(nullptr);
    QCOMPARE(dialog.objectName(), QStringLiteral("CompressDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Packing options"));
    QVERIFY(dialog.isModal());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    for (const char *name : {"cbArchiveName", "cbFormat", "cbCompressLevel", "cbCompressMethod", "cbChangeType",
                             "cbPathType", "cbVolumeSize"})
        QVERIFY2(combo(dialog, name), name);
    QVERIFY(combo(dialog, "cbArchiveName")->isEditable());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pbOk"))->isDefault());
    QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("pbOpenDialog"))->maximumWidth() <= 24);
    auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The password field stays disabled until the password box is checked, as the last step below
    // shows.
    QVERIFY(!password->isEnabled());

    // The volume presets are offered, none is chosen: no archive is split by accident.
    QComboBox *volume = combo(dialog, "cbVolumeSize");
    QVERIFY(volume->isEditable());
    QCOMPARE(itemTexts(volume), QStringList({"10M", "100M", "1000M", "650M - CD", "700M - CD", "4092M - FAT",
                                             "4480M - DVD", "8128M - DVD DL", "23040M - BD"}));
    QCOMPARE(volume->currentIndex(), -1);
    QCOMPARE(volume->currentText(), QString());
    QCOMPARE(combo(dialog, "cbChangeType")->currentIndex(), 0);
    QCOMPARE(combo(dialog, "cbPathType")->currentIndex(), 0);

    // Checking the password box opens the password field.
    dialog.findChild<QCheckBox *>(QStringLiteral("cbPassword"))->setChecked(true);
    QVERIFY(password->isEnabled());
}

void TestCompressDialog::formatsOffered_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("formats");
    const QStringList all{"7z", "bzip2", "gzip", "tar", "wim", "xz", "zip", "qz", "tar.xz", "tar.bz2", "tar.gz"};
    const QStringList archivesOnly{"7z", "tar", "wim", "zip", "qz", "tar.xz", "tar.bz2", "tar.gz"};
    QTest::newRow("one regular file") << QStringList{"report.pdf"} << all;
    QTest::newRow("one folder") << QStringList{"docs"} << archivesOnly;
    QTest::newRow("two files") << QStringList{"docs/a.txt", "docs/b.txt"} << archivesOnly;
    QTest::newRow("one missing file") << QStringList{"missing"} << archivesOnly;
}

void TestCompressDialog::formatsOffered()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, formats);
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources(files));
    QComboBox *box = combo(dialog, "cbFormat");
    QCOMPARE(itemTexts(box), formats);
    // 7z is selected at first, whatever the sources.
    QCOMPARE(box->currentText(), QStringLiteral("7z"));
    // Each item's data must equal the index of its text in ZipFormatNames, for example "zip"
    // carries 6 and "qz" carries 7.
    for (int i = 0; i < box->count(); ++i)
        QCOMPARE(box->itemData(i).toInt(), int(std::find(std::begin(ZipFormatNames), std::end(ZipFormatNames),
                                                         box->itemText(i)) - std::begin(ZipFormatNames)));
}

void TestCompressDialog::formatTables_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("levels");
    QTest::addColumn<int>("level"); // the selected level
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<int>("method"); // the selected method
    QTest::addColumn<int>("updateModes");
    QTest::addColumn<int>("pathModes");
    QTest::addColumn<bool>("encryption");

    const QStringList allLevels{"Store", "Fastest", "Fast", "Normal", "Maximum", "Ultra"};
    const QStringList noStore{"Fastest", "Fast", "Normal", "Maximum", "Ultra"};
    QTest::newRow("7z") << 0 << allLevels << 5 << QStringList{"LZMA2", "LZMA", "PPMd", "BZip2"} << 0 << 4 << 3 << true;
    QTest::newRow("bzip2") << 1 << noStore << 5 << QStringList{"BZip2"} << 3 << 4 << 3 << false;
    QTest::newRow("gzip") << 2 << QStringList{"Fastest", "Normal", "Maximum", "Ultra"} << 7 << QStringList{"Deflate"}
                          << 4 << 4 << 3 << false;
    QTest::newRow("tar") << 3 << QStringList{"Store"} << 0 << QStringList() << 0 << 4 << 3 << false;
    QTest::newRow("wim") << 4 << QStringList{"Store"} << 0 << QStringList() << 0 << 4 << 3 << false;
    QTest::newRow("xz") << 5 << noStore << 5 << QStringList{"LZMA2"} << 0 << 4 << 3 << false;
    QTest::newRow("zip") << 6 << allLevels << 5 << QStringList{"Deflate", "Deflate64", "LZMA", "PPMd", "BZip2"} << 4
                         << 4 << 3 << true;
    QTest::newRow("qz") << 7 << QStringList{"Normal"} << 5 << QStringList{"LZMA"} << 1 << 1 << 1 << true;
    // Formats 8, 9 and 10 are the tar variants, named from ZipFormatNames, and all share one row
    // of values.
    for (int format : {8, 9, 10})
        QTest::newRow(qPrintable(ZipFormatNames[format])) << format << QStringList{"Normal"} << 5
                                                          << QStringList{"LZMA"} << 1 << 4 << 3 << false;
}

void TestCompressDialog::formatTables()
{
    QFETCH(int, format);
    QFETCH(QStringList, levels);
    QFETCH(int, level);
    QFETCH(QStringList, methods);
    QFETCH(int, method);
    QFETCH(int, updateModes);
    QFETCH(int, pathModes);
    QFETCH(bool, encryption);

    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    // Another format is selected first, because setting the index a combo already has emits no
    // change. The tables are thus rebuilt by a real switch to the format under test.
    selectFormat(dialog, format == 0 ? 6 : 0); // arrive from another format
    selectFormat(dialog, format);
    QCOMPARE(itemTexts(combo(dialog, "cbCompressLevel")), levels);
    QCOMPARE(getSelectedComboBoxItem(combo(dialog, "cbCompressLevel")).toInt(), level);
    QCOMPARE(itemTexts(combo(dialog, "cbCompressMethod")), methods);
    QCOMPARE(getSelectedComboBoxItem(combo(dialog, "cbCompressMethod")).toInt(), method);
    QCOMPARE(combo(dialog, "cbChangeType")->count(), updateModes);
    QCOMPARE(itemTexts(combo(dialog, "cbPathType")),
             QStringList({"Relative paths", "Full paths", "Absolute paths"}).mid(0, pathModes));
    // The update modes carry item data equal to their position, 0 to count-1.
    for (int i = 0; i < updateModes; ++i)
        QCOMPARE(combo(dialog, "cbChangeType")->itemData(i).toInt(), i);
    QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("cbPassword"))->isEnabled(), encryption);
}

void TestCompressDialog::proposedName_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("archivePath"); // as the caller gives it; empty: none
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("one file") << QStringList{"report.pdf"} << "" << QStringList() << 0 << "report.7z";
    QTest::newRow("one file as bzip2") << QStringList{"report.pdf"} << "" << QStringList() << 1 << "report.bz2";
    QTest::newRow("one file as tar.gz") << QStringList{"report.pdf"} << "" << QStringList() << 10 << "report.tar.gz";
    QTest::newRow("two files") << QStringList{"docs/a.txt", "docs/b.txt"} << "" << QStringList() << 0
                               << "docs/docs.7z";
    QTest::newRow("a folder") << QStringList{"docs"} << "" << QStringList() << 6 << "docs.zip";
    QTest::newRow("a folder with a trailing slash") << QStringList{"docs/"} << "" << QStringList() << 0 << "docs.7z";
    QTest::newRow("a folder with a dot") << QStringList{"v1.2"} << "" << QStringList() << 0 << "v1.2.7z";
    QTest::newRow("name taken") << QStringList{"report.pdf"} << "" << QStringList{"report.7z"} << 0
                                << "report_1.7z";
    QTest::newRow("names taken") << QStringList{"report.pdf"} << "" << QStringList{"report.7z", "report_1.7z"} << 0
                                 << "report_2.7z";
    QTest::newRow("name taken as tar.gz") << QStringList{"report.pdf"} << "" << QStringList{"report.tar.gz"} << 10
                                          << "report.tar_1.gz";
    QTest::newRow("the caller's name") << QStringList{"docs/a.txt", "docs/b.txt"} << "out/name" << QStringList()
                                       << 7 << "out/name.qz";
}

void TestCompressDialog::proposedName()
{
    QFETCH(QStringList, files);
    QFETCH(QString, archivePath);
    QFETCH(QStringList, existing);
    QFETCH(int, format);
    QFETCH(QString, proposed);

    // Taken names are real files, made before the dialog proposes, and removed before the
    // comparisons so that a failing comparison does not leave them for later rows.
    for (const QString &file : existing)
        makeFile(file);
    CompressOptions options = sources(files);
    if (!archivePath.isEmpty())
        options.archivePath = path(archivePath);
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(options);
    selectFormat(dialog, format);
    const QString shown = combo(dialog, "cbArchiveName")->currentText();

    // A name typed by hand gives way to the proposal when the format changes.
    combo(dialog, "cbArchiveName")->setEditText(path("typed"));
    // A real switch away and back, as in formatTables, so the proposal is made anew.
    selectFormat(dialog, format == 0 ? 6 : 0);
    selectFormat(dialog, format);
    const QString again = combo(dialog, "cbArchiveName")->currentText();
    for (const QString &file : existing)
        QFile::remove(path(file));
    QCOMPARE(shown, path(proposed));
    QCOMPARE(again, path(proposed));
}

void TestCompressDialog::volumeSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::newRow("preset 10M") << "10M" << qint64(10485760);
    QTest::newRow("preset 650M - CD") << "650M - CD" << qint64(681574400);
    QTest::newRow("preset 23040M - BD") << "23040M - BD" << (qint64(23040) << 20);
    QTest::newRow("10m") << "10m" << qint64(10485760);
    QTest::newRow("1k") << "1k" << qint64(1024);
    QTest::newRow("spaces and unit with B") << " 2 GB " << (qint64(2) << 30);
    QTest::newRow("largest number") << "4294967295g" << (qint64(4294967295) << 30);
    QTest::newRow("no unit") << "1000" << qint64(-1);
    QTest::newRow("0k") << "0k" << qint64(-1);
    QTest::newRow("below 1000 bytes") << "0m" << qint64(-1);
    QTest::newRow("1.5g is not 5 GiB") << "1.5g" << qint64(-1);
    QTest::newRow("text before the number") << "abc10m" << qint64(-1);
    QTest::newRow("text after the unit") << "10m extra" << qint64(-1);
    QTest::newRow("unknown unit") << "10t" << qint64(-1);
    QTest::newRow("number beyond 32 bits") << "4294967296m" << qint64(-1);
    QTest::newRow("negative") << "-10m" << qint64(-1);
}

void TestCompressDialog::volumeSizes()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    // parseVolumeSize is called statically, without building a dialog.
    QCOMPARE(CompressDialog::parseVolumeSize(text), bytes);
}

void TestCompressDialog::archiveName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("archivePath");
    QTest::newRow("no extension") << "archive" << 6 << "archive.zip";
    QTest::newRow("ending in a dot") << "archive." << 6 << "archive.zip";
    QTest::newRow("extension kept") << "archive.zip" << 6 << "archive.zip";
    QTest::newRow("name ending like the extension") << "myzip" << 6 << "myzip.zip";
    QTest::newRow("extension compared with case") << "archive.ZIP" << 6 << "archive.ZIP.zip";
    QTest::newRow("another format's extension") << "archive.7z" << 10 << "archive.7z.tar.gz";
    QTest::newRow("two-part extension kept") << "archive.tar.gz" << 10 << "archive.tar.gz";
}

void TestCompressDialog::archiveName()
{
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(QString, archivePath);
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    // The format is chosen before the name is typed, so the proposal made on the format change
    // does not replace the typed name.
    const int result = runDialog(dialog, [&] {
        selectFormat(dialog, format);
        combo(dialog, "cbArchiveName")->setEditText(path(typed));
        press(dialog, "pbOk");
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(dialog.getCompressOptions().archivePath, path(archivePath));
    QCOMPARE(dialog.getCompressOptions().format, format);
}

void TestCompressDialog::okFields_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("pathType");
    QTest::addColumn<bool>("checkPassword");
    QTest::addColumn<QString>("passwordText");
    QTest::addColumn<QString>("volumeText");
    QTest::addColumn<QString>("baseDirectory"); // "{base}" or "{drive}" stand for the given folder and its drive
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint64>("volumeSize");

    QTest::newRow("defaults") << 0 << 0 << false << "" << "" << "{base}" << "" << qint64(-1);
    QTest::newRow("full paths, password, preset volume") << 0 << 1 << true << "p w" << "650M - CD" << "{drive}"
                                                         << "p w" << qint64(681574400);
    QTest::newRow("absolute paths, password box with empty password") << 6 << 2 << true << "" << "10m" << ""
                                                                       << "" << qint64(10485760);
    QTest::newRow("password typed, box unchecked") << 0 << 0 << false << "pw" << "" << "{base}" << "" << qint64(-1);
    QTest::newRow("password box checked, format without passwords") << 3 << 0 << true << "pw" << "" << "{base}"
                                                                    << "" << qint64(-1);
    QTest::newRow("qz clears the volume size") << 7 << 0 << true << "pw" << "10m" << "{base}" << "pw" << qint64(-1);
}

void TestCompressDialog::okFields()
{
    QFETCH(int, format);
    QFETCH(int, pathType);
    QFETCH(bool, checkPassword);
    QFETCH(QString, passwordText);
    QFETCH(QString, volumeText);
    QFETCH(QString, baseDirectory);
    QFETCH(QString, password);
    QFETCH(qint64, volumeSize);

    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    // The volume text and password are set before the format and the path type, so the qz row
    // shows that switching format discards a volume size typed earlier.
    const int result = runDialog(dialog, [&] {
        dialog.findChild<QCheckBox *>(QStringLiteral("cbPassword"))->setChecked(checkPassword);
        dialog.findChild<QLineEdit *>(QStringLiteral("lePassword"))->setText(passwordText);
        combo(dialog, "cbVolumeSize")->setEditText(volumeText);
        selectFormat(dialog, format);
        combo(dialog, "cbPathType")->setCurrentIndex(pathType);
        press(dialog, "pbOk");
    });
    QCOMPARE(result, int(QDialog::Accepted));
    const CompressOptions options = dialog.getCompressOptions();
    // The placeholders are replaced by m_temp and its drive from getFileDrive before comparing.
    baseDirectory.replace(QStringLiteral("{base}"), m_temp.path())
            .replace(QStringLiteral("{drive}"), getFileDrive(m_temp.path()));
    QCOMPARE(options.baseDirectory, baseDirectory);
    QCOMPARE(options.password, password);
    QCOMPARE(options.volumeSize, volumeSize);
    QCOMPARE(options.files, QStringList{path("report.pdf")});
}

void TestCompressDialog::comboChoicesReachTheRecord()
{
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    const int result = runDialog(dialog, [&] {
        selectFormat(dialog, 6);
        // Positions and the recorded values differ: level position 0 gives level 0, but method
        // position 4 gives method 3, and change type 3 gives UM_Synchronize.
        combo(dialog, "cbCompressLevel")->setCurrentIndex(0);  // Store
        combo(dialog, "cbCompressMethod")->setCurrentIndex(4); // BZip2
        combo(dialog, "cbChangeType")->setCurrentIndex(3);     // Synchronize
        press(dialog, "pbOk");
    });
    QCOMPARE(result, int(QDialog::Accepted));
    const CompressOptions options = dialog.getCompressOptions();
    QCOMPARE(options.format, 6);
    QCOMPARE(options.level, 0);
    QCOMPARE(options.method, 3);
    QCOMPARE(options.updateMethod, UM_Synchronize);
    // No name was typed, so the name proposed for zip is kept: report.zip.
    QCOMPARE(options.archivePath, path("report.zip"));
}

void TestCompressDialog::refusedOkKeepsEverything()
{
    // Refused OKs (no name, an invalid volume size while absolute paths are chosen) must
    // not lose the given base folder or the name the proposals start from.
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"docs"}));
    QStringList boxes;
    bool stayedOpen = false;
    QString baseAfterRefusal;
    const int result = runDialog(
            dialog,
            [&] {
                // A name of blanks only is refused with "Enter the archive name".
                combo(dialog, "cbArchiveName")->setEditText(QStringLiteral("  "));
                press(dialog, "pbOk");
                combo(dialog, "cbArchiveName")->setEditText(path("typed"));
                // Absolute paths with an invalid size: "1.5g" gives -1 in volumeSizes, so this OK
                // is refused with "Invalid volume size".
                combo(dialog, "cbPathType")->setCurrentIndex(PT_Absolute);
                combo(dialog, "cbVolumeSize")->setEditText(QStringLiteral("1.5g"));
                press(dialog, "pbOk");
                stayedOpen = dialog.isVisible();
                // Read while the dialog is still open after the refusal. The absolute-path choice
                // must not have emptied the given base folder.
                baseAfterRefusal = dialog.getCompressOptions().baseDirectory;
                // Switching to zip replaces the typed name with the proposal, so the accepted
                // archive is docs.zip.
                selectFormat(dialog, 6);
                combo(dialog, "cbPathType")->setCurrentIndex(PT_Relative);
                // "10m" is 10485760 bytes, the size the final record must carry.
                combo(dialog, "cbVolumeSize")->setEditText(QStringLiteral("10m"));
                press(dialog, "pbOk");
            },
            &boxes);
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(stayedOpen);
    QCOMPARE(baseAfterRefusal, m_temp.path());
    QCOMPARE(boxes, QStringList({"Error|Enter the archive name", "Error|Invalid volume size"}));
    const CompressOptions options = dialog.getCompressOptions();
    QCOMPARE(options.baseDirectory, m_temp.path());
    QCOMPARE(options.archivePath, path("docs.zip"));
    QCOMPARE(options.volumeSize, qint64(10485760));
}

void TestCompressDialog::cancel()
{
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    const int result = runDialog(dialog, [&] {
        selectFormat(dialog, 6);
        // Cancel, after switching to zip, ends the dialog as rejected.
        press(dialog, "pbCancel");
    });
    QCOMPARE(result, int(QDialog::Rejected));
    // After Cancel, the record keeps neither zip nor the proposed name: archivePath reads as the
    // source file's path and format as 0.
    QCOMPARE(dialog.getCompressOptions().archivePath, path("report.pdf"));
    QCOMPARE(dialog.getCompressOptions().format, 0);
}

void TestCompressDialog::browse()
{
    CompressDialog dialog(nullptr);
    dialog.setCompressOptions(sources({"report.pdf"}));
    QStringList shownFolders;
    QString shownName;
    int answered = 0;
    QTimer watch;
    // A second polling timer, beside runDialog's, watches for the file chooser. The first chooser
    // shown gets a typed answer, and every later one is rejected.
    connect(&watch, &QTimer::timeout, [&] {
        auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        ++answered;
        shownFolders << chooser->directory().absolutePath();
        if (answered == 1) {
            // The chooser opened by the first press already holds the proposed name, report.7z in
            // m_temp.
            shownName = chooser->selectedFiles().value(0);
            testhelpers::typeIntoFileDialog(chooser, path("docs/chosen.7z"));
        } else {
            chooser->reject();
        }
    });
    watch.start(10);
    QString afterAccept;
    const int result = runDialog(dialog, [&] {
        // The press blocks inside the chooser's own loop until the timer answers it, so the name
        // is read after the chooser has closed.
        press(dialog, "pbOpenDialog");
        afterAccept = combo(dialog, "cbArchiveName")->currentText();
        // The second chooser opens in docs, the folder of the name just chosen. Rejecting it must
        // keep that name.
        press(dialog, "pbOpenDialog"); // cancelled: the name stays
        press(dialog, "pbCancel");
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(answered, 2);
    QCOMPARE(shownFolders, QStringList({m_temp.path(), path("docs")}));
    QCOMPARE(afterAccept, path("docs/chosen.7z"));
    QCOMPARE(combo(dialog, "cbArchiveName")->currentText(), path("docs/chosen.7z"));
    QCOMPARE(shownName, path("report.7z"));
}

// The dialog and its message boxes need a full QApplication, unlike the guiless test of the jobs.
QTEST_MAIN(TestCompressDialog)
#include "tst_compressdialog.moc"
