// The keys of the real window act on the panel that has the keyboard focus. A row is chosen in
// the left panel, Tab takes the focus into the right panel and Down chooses a row there; then
// Delete, F2, Return or Ctrl+C with Ctrl+V back in the left panel must act on that row, on
// folders and on archives. The left panel keeps its row, drawn as inactive. Results are read
// back from the disk and with the peers (7z and the .qz reference reader).

#include "app/mainwindow.h"
#include "core/settings.h"

#include "../mainwindow/mainwindowfixture.h"
#include "dialogscript.h"
#include "peerarchive.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace mainwindowfixture;
using testhelpers::DialogScript;

namespace {

// The files of a folder panel; an archive panel holds peerarchive::Original.
const QMap<QString, QByteArray> LeftFiles{{"f1.txt", "f one\n"}, {"f2.txt", "f two\n"}};
const QMap<QString, QByteArray> RightFiles{{"g1.txt", "g one\n"}, {"g2.txt", "g two\n"}};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFiles(const QString &folder, const QMap<QString, QByteArray> &files)
{
    if (!QDir().mkpath(folder))
        return false;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder + '/' + it.key());
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    return true;
}

// What a panel's place holds: a folder's files with their bytes, or an archive's entry names
// as its peer lists them.
QStringList contentsOf(const QString &place)
{
    QStringList lines;
    if (QFileInfo(place).isDir()) {
        for (const QString &name : QDir(place).entryList(QDir::Files, QDir::Name))
            lines << name + '=' + QString::fromLatin1(readFile(place + '/' + name));
    } else if (place.endsWith(QLatin1String(".qz"))) {
        for (const QJsonValue &entry : qzfixture::readReference(place).value("entries").toArray())
            lines << entry.toObject().value("name").toString();
    } else {
        const auto result = testhelpers::runTool("7z", {"l", "-slt", "-sccUTF-8", place});
        for (const QString &line : QString::fromUtf8(result.out).split('\n'))
            if (line.startsWith("Path = ") && line.mid(7) != place)
                lines << line.mid(7);
    }
    lines.sort();
    return lines;
}

QStringList selectedNames(FileTreeView *tree)
{
    QStringList names;
    for (const QModelIndex &row : tree->selectionModel()->selectedRows(0))
        names << row.data(Qt::EditRole).toString();
    return names;
}

// The colour behind the first selected row, right of its name.
QColor selectionColour(FileTreeView *tree)
{
    const QModelIndexList rows = tree->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return QColor();
    const QRect cell = tree->visualRect(rows.first());
    return tree->viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.center().y());
}

} // namespace

class TestFocusedPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void init();
    void cleanupTestCase() { MainWindow::destroyInstance(); }
    void keysActOnTheFocusedPanel_data();
    void keysActOnTheFocusedPanel();

private:
    // A key pressed as the keyboard presses it: on the widget that has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus, "No widget has the keyboard focus");
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }
    // Tab (or Shift+Tab) until the panel's list has the focus. On the way the current panel is
    // the one whose widget (Home or Up button, address bar, list) has the focus.
    void tabInto(int panel, Qt::KeyboardModifiers modifiers)
    {
        FileTreeView *tree = view(m_window, panel);
        const QWidget *rightPanel = m_window->findChild<QWidget *>("secondPanel");
        for (int step = 0; step < 12 && !tree->hasFocus(); ++step) {
            press(Qt::Key_Tab, modifiers);
            const QWidget *focus = QApplication::focusWidget();
            if (m_window->centralWidget()->isAncestorOf(focus))
                QCOMPARE(m_window->currentPanel(), rightPanel->isAncestorOf(focus) ? 1 : 0);
        }
        QVERIFY(tree->hasFocus());
    }
    // The panel's folder, or its archive of peerarchive::Original.
    QString makePlace(const QString &kind, const QString &name, const QMap<QString, QByteArray> &files)
    {
        if (kind == QLatin1String("folder"))
            return writeFiles(m_work->filePath(name), files) ? m_work->filePath(name) : QString();
        const QString archive = m_work->filePath(name + '.' + kind);
        return peerarchive::writeArchive(archive, peerarchive::Original) ? archive : QString();
    }
    void showIn(int panel, const QString &place)
    {
        m_window->setPanelPath(place, panel, true);
        QTRY_VERIFY(shownRows(m_window, panel) > 1);
    }

    QTemporaryDir m_folder;
    QScopedPointer<QTemporaryDir> m_work;
    MainWindow *m_window = nullptr;
};

void TestFocusedPanel::init()
{
    clearSettings();
    CSettings::setBoolValue("DualPanel", true, false);
    CSettings::setBoolValue("RecycleBin", false, false);
    m_work.reset(new QTemporaryDir(m_folder.path() + "/XXXXXX"));
}

void TestFocusedPanel::keysActOnTheFocusedPanel_data()
{
    QTest::addColumn<QString>("left");  // "folder", or the format of an archive
    QTest::addColumn<QString>("right"); // the same for the right panel
    QTest::addColumn<QString>("keys");  // the command pressed in the right panel

    QTest::newRow("Delete between folders") << "folder" << "folder" << "Delete";
    QTest::newRow("F2 between folders") << "folder" << "folder" << "F2";
    QTest::newRow("Return between folders") << "folder" << "folder" << "Return";
    QTest::newRow("Ctrl+C, Ctrl+V back in the left panel") << "folder" << "folder" << "Ctrl+C Ctrl+V";
    QTest::newRow("Delete in an archive panel") << "folder" << "7z" << "Delete";
    QTest::newRow("F2 in an archive panel") << "folder" << "qz" << "F2";
    QTest::newRow("Return in an archive panel") << "folder" << "7z" << "Return";
    QTest::newRow("Delete beside an archive panel") << "qz" << "folder" << "Delete";
}

void TestFocusedPanel::keysActOnTheFocusedPanel()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(QString, keys);
    const QString leftPlace = makePlace(left, "left", LeftFiles);
    const QString rightPlace = makePlace(right, "right", RightFiles);
    QVERIFY(!leftPlace.isEmpty() && !rightPlace.isEmpty());
    const bool rightIsArchive = right != QLatin1String("folder");
    // Rows are sorted by name: Home chooses the first, Down after Tab the second.
    const QString leftRow = left == QLatin1String("folder") ? "f1.txt" : "a.txt";
    const QString rightRow = rightIsArchive ? "b.txt" : "g2.txt";
    const QByteArray rightBytes = rightIsArchive ? peerarchive::Original.value(rightRow) : RightFiles.value(rightRow);
    const QStringList leftBefore = contentsOf(leftPlace);
    const QStringList rightBefore = contentsOf(rightPlace);

    m_window = showWindow(m_work->path());
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    showIn(1, rightPlace);
    showIn(0, leftPlace);
    FileTreeView *leftView = view(m_window, 0);
    FileTreeView *rightView = view(m_window, 1);
    QVERIFY(leftView->hasFocus());
    press(Qt::Key_Home);
    QCOMPARE(selectedNames(leftView), QStringList{leftRow});

    tabInto(1, Qt::NoModifier);
    press(Qt::Key_Down);
    QCOMPARE(selectedNames(rightView), QStringList{rightRow});
    QCOMPARE(m_window->currentPanel(), 1);
    QCOMPARE(CSettings::getIntValue("CurrentPanel"), qint64(1));
    // The left row stays chosen, and the user sees which of the two the keys act on.
    QCOMPARE(selectedNames(leftView), QStringList{leftRow});
    QVERIFY(selectionColour(leftView).isValid() && selectionColour(rightView).isValid());
    QVERIFY2(selectionColour(leftView) != selectionColour(rightView), qPrintable(selectionColour(leftView).name()));
    // The command states are those of the right panel's row.
    QCOMPARE(action(m_window, "actCopy")->isEnabled(), !rightIsArchive);

    DialogScript script;
    QStringList questions;
    UrlRecorder opened;
    QStringList leftAfter = leftBefore;
    QStringList rightAfter = rightBefore;
    if (keys == QLatin1String("Delete")) {
        script.handle("Delete", "Yes", [&questions](QWidget *box) {
            questions << qobject_cast<QMessageBox *>(box)->text();
            DialogScript::pressButton(box, "Yes");
        });
        press(Qt::Key_Delete);
        const QStringList gone = rightBefore.filter(QRegularExpression('^' + QRegularExpression::escape(rightRow) + "(=|$)"));
        QCOMPARE(gone.size(), 1);
        rightAfter.removeOne(gone.first());
        QTRY_COMPARE(contentsOf(rightPlace), rightAfter);
    } else if (keys == QLatin1String("F2")) {
        press(Qt::Key_F2);
        QTRY_VERIFY(openEditor(rightView));
        QCOMPARE(openEditor(rightView)->text(), rightRow);
        QVERIFY(!openEditor(leftView));
        press(Qt::Key_Escape);
    } else if (keys == QLatin1String("Return")) {
        press(Qt::Key_Return);
        QTRY_COMPARE(opened.urls.size(), 1);
        const QString file = opened.urls.first().toLocalFile();
        QCOMPARE(QFileInfo(file).fileName(), rightRow);
        QCOMPARE(readFile(file), rightBytes);
    } else {
        press(Qt::Key_C, Qt::ControlModifier);
        tabInto(0, Qt::ShiftModifier);
        QCOMPARE(m_window->currentPanel(), 0);
        press(Qt::Key_V, Qt::ControlModifier);
        leftAfter << rightRow + '=' + QString::fromLatin1(rightBytes);
        leftAfter.sort();
        QTRY_COMPARE(contentsOf(leftPlace), leftAfter);
    }
    QTRY_VERIFY2(script.pending().isEmpty(), qPrintable(script.pending().join(",")));
    QVERIFY2(script.unexpected.isEmpty(), qPrintable(script.unexpected.join(",")));
    if (keys == QLatin1String("Delete"))
        QCOMPARE(questions, QStringList{"Are you sure you want to delete " + rightRow + " ?"});
    QCOMPARE(contentsOf(leftPlace), leftAfter);
    QCOMPARE(contentsOf(rightPlace), rightAfter);
}

QTEST_MAIN(TestFocusedPanel)
#include "tst_focusedpanel.moc"
