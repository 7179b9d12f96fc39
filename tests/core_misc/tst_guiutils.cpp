/*
 * Checks the small widget helpers one at a time. The dialog style helper must clear only the
 * context-help hint and set the application icon. The combo box helpers must select and read item
 * data. The text edit helper must size the widget to its wrapped text, the path helper must
 * normalise display forms without changing its argument, and the mail helper must answer true even
 * for a file that does not exist. Each slot builds its own widgets, so rows share no state; the
 * combo box rows rely on the fixed layout that fill builds.
 */
#include "core/guiutils.h"

#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

// Registers the flag type so QTest::addColumn and QFETCH can carry it as a column in
// dialogStyle_data.
Q_DECLARE_METATYPE(Qt::WindowFlags)

class GuiUtilsTest : public QObject
{
    Q_OBJECT

private:
    // Items: 0 no data, 1 int 1, 2 text "x", 3 int 1 again, 4 an explicitly invalid value.
    static void fill(QComboBox &comboBox)
    {
        comboBox.addItem("none");
        // Items 1 and 3 hold the same int 1, so a search for 1 shows which of two matches is
        // taken.
        comboBox.addItem("one", 1);
        comboBox.addItem("x", QString("x"));
        comboBox.addItem("one again", 1);
        // The data here is an invalid QVariant, different from item 0, which was added with no
        // data at all.
        comboBox.addItem("invalid", QVariant());
    }

private slots:
    void dialogStyle_data()
    {
        QTest::addColumn<Qt::WindowFlags>("flags");
        QTest::newRow("dialog with help") << Qt::WindowFlags(Qt::Dialog | Qt::WindowContextHelpButtonHint);
        QTest::newRow("customised title")
            << Qt::WindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowContextHelpButtonHint | Qt::WindowStaysOnTopHint);
        // A row without the help hint checks that the helper leaves the other flags alone when
        // there is nothing to clear.
        QTest::newRow("without help") << Qt::WindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    }

    void dialogStyle()
    {
        QFETCH(Qt::WindowFlags, flags);
        QDialog dialog(nullptr, flags);
        const Qt::WindowFlags before = dialog.windowFlags();
        applyDialogStyle(&dialog);
        // Only the help bit may go; in the customised title row, for example, Customize, Title and
        // StaysOnTop must all survive.
        QCOMPARE(dialog.windowFlags(), before & ~Qt::WindowContextHelpButtonHint);

        const QIcon expected(":ico/Ambrelix.ico");
        // Without this guard a missing resource would give two null images, and the comparison
        // below would pass without checking anything.
        QVERIFY(!expected.availableSizes().isEmpty());
        // QIcon has no equality operator, so both icons are rendered at 32 pixels and compared as
        // images.
        QCOMPARE(dialog.windowIcon().pixmap(32).toImage(), expected.pixmap(32).toImage());
    }

    void selectItem_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected");
        // Both items 1 and 3 match, and the expected 1 shows the search runs from the top.
        QTest::newRow("first match wins") << 0 << QVariant(1) << 1;
        // Starting at 3 makes the move to 2 a visible change.
        QTest::newRow("text data") << 3 << QVariant(QString("x")) << 2;
        QTest::newRow("no match keeps current") << 2 << QVariant(7) << 2;
        // Neither the item without data nor the invalid item 4 is chosen for an invalid value, so
        // the current index 2 stays.
        QTest::newRow("invalid value matches nothing") << 2 << QVariant() << 2;
    }

    void selectItem()
    {
        QFETCH(int, start);
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        QComboBox comboBox;
        fill(comboBox);
        comboBox.setCurrentIndex(start);
        selectComboBoxItem(&comboBox, value);
        QCOMPARE(comboBox.currentIndex(), expected);
    }

    void selectedItem_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("current");
        QTest::addColumn<QVariant>("expected");
        // An empty box has current index -1, and the helper then answers an int 0, not an invalid
        // value.
        QTest::newRow("empty combo box") << true << -1 << QVariant(0);
        QTest::newRow("no current item") << false << -1 << QVariant(0);
        QTest::newRow("int data") << false << 1 << QVariant(1);
        QTest::newRow("text data") << false << 2 << QVariant(QString("x"));
        // An item without data yields an invalid QVariant, unlike the int 0 returned when nothing
        // is current.
        QTest::newRow("item without data") << false << 0 << QVariant();
    }

    void selectedItem()
    {
        QFETCH(bool, empty);
        QFETCH(int, current);
        QFETCH(QVariant, expected);
        QComboBox comboBox;
        if (!empty)
            fill(comboBox);
        comboBox.setCurrentIndex(current);
        const QVariant selected = getSelectedComboBoxItem(&comboBox);
        // Validity and type are checked before the values, so an int 0 cannot pass for a missing
        // value or the other way round.
        QCOMPARE(selected.isValid(), expected.isValid());
        QCOMPARE(selected.type(), expected.type());
        QCOMPARE(selected, expected);
    }

    void textEditHeight()
    {
        QTextEdit edit;
        edit.setLineWrapMode(QTextEdit::WidgetWidth);
        edit.setFixedWidth(200);
        edit.show();
        // Font metrics and layout are only meaningful once the widget is actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const int lineSpacing = edit.fontMetrics().lineSpacing();
        // The document margin is applied at both the top and the bottom.
        const int margins = int(2 * edit.document()->documentMargin());

        setTextEditText(&edit, "short");
        // One line is expected to be line spacing plus both margins plus 3, within a pixel: with
        // spacing 17 and margin 4 that is 17 + 8 + 3 = 28.
        QVERIFY(qAbs(edit.height() - (lineSpacing + margins + 3)) <= 1);
        // Equal minimum and maximum show that the helper fixes the height instead of only
        // suggesting one.
        QCOMPARE(edit.minimumHeight(), edit.maximumHeight());
        const int oneLine = edit.height();

        // This builds one more "word " than fits in 200 pixels, plus a leading word: with an
        // advance of 35, 200 / 35 + 1 = 6 repeats plus 1 gives 7 words, about 245 pixels, so the
        // text wraps.
        const QString twoLines = "word " + QString("word ").repeated(200 / edit.fontMetrics().horizontalAdvance("word ") + 1);
        setTextEditText(&edit, twoLines);
        QCOMPARE(edit.toPlainText(), twoLines);
        // The wrapped second line must add exactly one line spacing to the one-line height.
        QVERIFY(qAbs(edit.height() - (oneLine + lineSpacing)) <= 1);

        // A file name that looks like markup is shown as it is.
        const QString markup = "<h1>big</h1>.txt";
        setTextEditText(&edit, markup);
        QCOMPARE(edit.toPlainText(), markup);
        // If the markup were interpreted, the heading would be taller than one plain line.
        QCOMPARE(edit.height(), oneLine);
    }

    void pathToDisplay_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/home/user/a.zip" << "/home/user/a.zip";
        QTest::newRow("bare drive") << "C:" << "C:\\";
        // Doubled backslashes collapse to single ones.
        QTest::newRow("doubled backslashes") << "C:\\\\dir\\\\a.zip" << "C:\\dir\\a.zip";
        QTest::newRow("empty") << "" << "";
    }

    void pathToDisplay()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString original = path;
        QCOMPARE(correctPathToDisplay(path), expected);
        // The helper takes its argument by value or leaves it untouched; the caller's string must
        // be unchanged.
        QCOMPARE(path, original);
    }

    void mailHandOff()
    {
        // The helper reports success even though the file does not exist.
        QVERIFY(SendMail("/nonexistent/archive.7z"));
    }
};

QTEST_MAIN(GuiUtilsTest)
#include "tst_guiutils.moc"
