/*
 * Exercises table views with cell editing and a row menu, a formatter that limits the length of
 * text, and the placing of text in a cell. The editing tests show a real table and type into its
 * line editor, then flush pending deletions before they look for an editor again. The formatter is
 * tested by direct calls and also as the validator of a line edit, where a refused key must leave
 * text and cursor as they were.
 */
#include "widgets/sizelimittextformatter.h"
#include "widgets/tableviews.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>

#include "widgettesting.h"

#include <gtest/gtest.h>

namespace
{

struct EditableTable {
    RowEditingTableView view;
    QStandardItemModel model { 3, 2 };

    EditableTable()
    {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 2; ++column)
                model.setItem(
                    row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        // hasFocus() is true only in the active window, so the window is activated before the
        // focus is set.
        QApplication::setActiveWindow(&view);
        view.setFocus();
    }

    QLineEdit *editRow(int row)
    {
        const QModelIndex index = model.index(row, 0);
        view.setCurrentIndex(index);
        view.edit(index);
        // Finds an editor at any depth below the view, or null when none was opened, which callers
        // check first.
        return view.findChild<QLineEdit *>();
    }
};

TEST(RowEditingTableView, ReturnKeepsTheRowAndTheFocus)
{
    EditableTable table;
    QLineEdit *editor = table.editRow(1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "changed");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(table.model.item(1, 0)->text(), "changed");
    EXPECT_EQ(table.view.currentIndex().row(), 1);
    EXPECT_TRUE(table.view.selectionModel()->isSelected(table.model.index(1, 0)));
    // processEvents() does not carry out deleteLater() outside a running event loop, so without
    // this line the closed editor would still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table.view.findChild<QLineEdit *>(), nullptr);
    EXPECT_TRUE(table.view.hasFocus());
}

TEST(RowEditingTableView, TabMovesOnToTheNextCell)
{
    EditableTable table;
    QLineEdit *editor = table.editRow(1);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(table.view.currentIndex(), table.model.index(1, 1));
    // The first editor has to be gone, or findChild() could return it instead of the one opened
    // for the next cell.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QLineEdit *next = table.view.findChild<QLineEdit *>();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), "r1c1");
}

TEST(RowMenuTableView, MenuOnlyForTheSelectedRow)
{
    RowMenuTableView view;
    QStandardItemModel model(3, 1);
    view.setModel(&model);
    QMenu menu;
    view.setMenu(&menu);
    view.resize(200, 200);
    view.show();
    view.selectRow(1);
    // The 2 puts the point inside the row and not on its upper edge.
    const int selectedY = view.rowViewportPosition(1) + 2;
    const int otherY = view.rowViewportPosition(2) + 2;
    EXPECT_EQ(view.menuForEvent(QPoint(5, selectedY)), &menu);
    EXPECT_EQ(view.menuForEvent(QPoint(5, otherY)), nullptr);
    EXPECT_EQ(view.menuForEvent(QPoint(5, 190)), nullptr);
}

TEST(SizeLimitTextFormatter, LimitsAndCuts)
{
    SizeLimitTextFormatter formatter;
    EXPECT_EQ(formatter.maxLength(), 10);
    struct Case {
        QString text;
        bool partialValid;
        QString cut;
    };
    // Lengths count UTF-16 units: eight digits and the clef make 10 and fit. Nine digits and the
    // clef make 11, and a plain cut at 10 would keep half the pair, so 9 remain.
    const QString clef = QStringLiteral("\U0001D11E"); // two UTF-16 units
    const Case cases[] = {
        { "", true, "" },
        { "0123456789", true, "0123456789" },
        { "0123456789A", false, "0123456789" },
        { "012345678901234", false, "0123456789" },
        // A pair across the limit is dropped whole, never cut in half.
        { "012345678" + clef, false, "012345678" },
        { "01234567" + clef, true, "01234567" + clef },
    };
    for (const Case &c : cases) {
        QString replacement = "untouched";
        EXPECT_EQ(formatter.isPartialStringValid(c.text, &replacement, nullptr), c.partialValid)
            << c.text.toStdString();
        // A refusal offers no replacement text: the string passed in must come back null, not as
        // "untouched".
        if (!c.partialValid) {
            EXPECT_TRUE(replacement.isNull());
        }
        QVariant value;
        // Conversion succeeds even for text that is too long; it cuts the text where the partial
        // check refuses it.
        EXPECT_TRUE(formatter.getObjectValue(&value, c.text, nullptr));
        EXPECT_EQ(value.toString(), c.cut) << c.text.toStdString();
    }
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("text")), "text");
    EXPECT_TRUE(formatter.stringForObjectValue(42).isNull());
    EXPECT_EQ(SizeLimitTextFormatter(3).truncated("abcdef"), "abc");

    // A refused edit puts back the text and the selection from before it.
    QString edited = "0123456789X";
    // The proposed text has 11 units with the cursor behind the last; { 4, 2 } is the selection
    // from before the edit.
    vx::Range selection { 11, 0 };
    EXPECT_FALSE(
        formatter.isPartialStringValid(&edited, &selection, "0123456789", { 4, 2 }, nullptr));
    EXPECT_EQ(edited, "0123456789");
    EXPECT_EQ(selection.location, 4);
    EXPECT_EQ(selection.length, 2);
}

TEST(SizeLimitTextFormatter, LineEditRefusesTheEleventhCharacter)
{
    QLineEdit field;
    field.setValidator(SizeLimitTextFormatter::formatterWithLength(10, &field));
    field.show();
    QTest::keyClicks(&field, "0123456789");
    // Typing over three selected characters leaves 10 - 3 + 1 = 8, so the key is accepted although
    // the field was full. "bc" fills it again, and the next key is refused.
    field.setSelection(2, 3);
    QTest::keyClick(&field, Qt::Key_A);
    EXPECT_EQ(field.text(), "01a56789");
    QTest::keyClicks(&field, "bc");
    EXPECT_EQ(field.text(), "01abc56789");
    field.setCursorPosition(4);
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(field.text(), "01abc56789");
    EXPECT_EQ(field.cursorPosition(), 4);
}

TEST(VerticallyCenteredCell, TextSitsInTheMiddleAndShortOfTheRightEdge)
{
    // The text is centred by (40 - 16) / 2 = 12, which moves the top from 20 to 32, and the width
    // loses 5 at the right.
    EXPECT_EQ(RSVerticallyCenteredTextFieldCell::drawingRectForBounds(QRectF(10, 20, 100, 40), 16),
        QRectF(10, 32, 95, 16));
    // A cell no taller than its text keeps its height.
    EXPECT_EQ(RSVerticallyCenteredTextFieldCell::drawingRectForBounds(QRectF(0, 0, 50, 10), 16),
        QRectF(0, 0, 45, 10));
}

} // namespace
