/*
 * Drives the find-and-replace table editors and the plugin step panel through their widgets and
 * checks what reaches the step's parameters. Most tests build a TableStep, which ties one step
 * atom to its box and editor; a second TableStep on the same atom loads the rows already stored
 * there, and edits made in its table land in that shared atom. Copy, cut and paste go through the
 * general pasteboard, so its contents outlive a single table. The last test adds plugin items to
 * the shared catalogue and reloads the definitions when done.
 */
#include "src/editor/steps/bulkfindreplacestepeditor.h"
#include "src/editor/steps/pluginstepeditor.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"

#include "platform/core/pasteboard.h"

#include "widgets/find/textfinderhistory.h"

#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>

#include <memory>

namespace
{

const QString Text = QString::fromLatin1(vx::PasteboardTypeString);

// A step of the kind with its box and its table editor, the panel loaded.
struct TableStep {
    // With an existing atom the identifier is ignored and the atom is shared, not copied, so a
    // second editor sees and changes the same parameters. Without one, a fresh atom is made from
    // the catalogue's dictionary for the identifier.
    explicit TableStep(const QString &identifier, const StepPtr &existing = nullptr)
        : atom(existing ? existing
                        : Step::atomWithDictionary(
                            StepCatalogue::shared().atomDictionaryFromIdentifier(identifier)))
        , box(StepCatalogue::shared().controllerFromActionAtom(atom))
        , editor(dynamic_cast<BulkFindReplaceStepEditor *>(box->actionController()))
    {
        // The returned view is not needed; the call is made for its effect of loading the panel,
        // so that the table is there before a test uses it.
        box->view();
    }
    // Reads the atom and not the table, so a comparison with rows() proves that an edit was
    // stored. A missing value or one that is no list gives an empty list.
    QVariantList rows() const { return atom->parameters().value("find_array").toList(); }

    // Declaration order matters: members initialise in this order, and box is built from atom,
    // then editor from box.
    StepPtr atom;
    // The catalogue returns a raw pointer, which is owned from here on.
    std::unique_ptr<StepBox> box;
    // Not deleted here, and null when the box's action controller is of another class; hence the
    // ASSERT_TRUE before a test relies on it.
    BulkFindReplaceStepEditor *editor;
};

// Map comparison covers the keys too, so a stored row with an additional or a missing key would
// not equal this one.
QVariantMap row(const QString &find, const QString &replace)
{
    return { { "find", find }, { "replace", replace } };
}

TEST(BulkFindReplaceEditor, CopyAndPasteRowsAsTabSeparatedLines)
{
    TableStep step("vermilox.find.multiple");
    ASSERT_TRUE(step.editor);
    step.atom->setParamValue(
        QVariantList { row("teh", "the"), row("adn", ""), row("x", "y") }, "find_array");
    // The rows were set after the first panel had loaded, so a second editor is opened on the same
    // atom to load them. From here source.rows() and step.rows() read the same list.
    TableStep source("vermilox.find.multiple", step.atom);
    VXTableView *table = source.editor->table();

    table->selectRows({ 0, 1 });
    table->copy();
    // An empty replacement keeps its tab, and the last line is ended by a line break as well. The
    // unselected third row stays out.
    EXPECT_EQ(vx::Pasteboard::general().stringForType(Text), "teh\tthe\nadn\t\n");

    TableStep empty("vermilox.find.multiple");
    // The closing line break must not produce a third row, and "adn" with nothing after its tab
    // must come back with an empty "replace", not without the key.
    empty.editor->table()->paste();
    EXPECT_EQ(empty.rows(), (QVariantList { row("teh", "the"), row("adn", "") }));

    // Cut removes the rows and stores the rest.
    table->selectRows({ 1 });
    table->cut();
    EXPECT_EQ(source.rows(), (QVariantList { row("teh", "the"), row("x", "y") }));
    // Indexes count the rows left after the cut: "teh" is still row 0, while "x" has moved up from
    // 2 to 1.
    table->selectRows({ 0 });
    table->deleteRows();
    EXPECT_EQ(source.rows(), (QVariantList { row("x", "y") }));
}

TEST(BulkFindReplaceEditor, NothingSelectedDisablesAllButPasteAtTheTop)
{
    TableStep step("vermilox.find.multiple");
    step.editor->addRow();
    // Cleared explicitly, so the checks below do not depend on what addRow() leaves selected.
    step.editor->table()->clearSelection();
    VXTableView *table = step.editor->table();
    EXPECT_TRUE(table->rowsToCut().empty());
    EXPECT_TRUE(table->rowsToCopy().empty());
    EXPECT_TRUE(table->rowsToDelete().empty());
    // Without a selection the insertion point is 0, so the pasted row ends up ahead of the blank
    // one added above, which makes two rows in total.
    EXPECT_EQ(table->rowToPasteBefore(), 0);
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ Text });
    board.setString("first\tone", Text);
    table->paste();
    EXPECT_EQ(step.rows().value(0), row("first", "one"));
    EXPECT_EQ(step.rows().size(), 2);
}

TEST(BulkFindReplaceEditor, KeyValueRowsTakeFourFieldsAndDropTheRest)
{
    TableStep step("vermilox.find.multiple.template");
    ASSERT_TRUE(dynamic_cast<KeyValueReplaceStepEditor *>(step.editor));
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ Text });
    // The first line has five fields, so "4" is dropped. "short" fills only "key", and the value
    // keys are left out, not stored empty. The blank line adds no row.
    board.setString("k\t1\t2\t3\t4\nshort\n\n", Text);
    step.editor->table()->paste();
    EXPECT_EQ(step.rows(),
        (QVariantList {
            QVariantMap { { "key", "k" }, { "value1", "1" }, { "value2", "2" }, { "value3", "3" } },
            QVariantMap { { "key", "short" } } }));
}

TEST(BulkFindReplaceEditor, SortingResizingAndMovingAreStored)
{
    TableStep step("vermilox.find.multiple");
    step.atom->setParamValue(
        QVariantList { row("b", "2"), row("C", "3"), row("a", "1"), row("d", "4") }, "find_array");
    TableStep shown("vermilox.find.multiple", step.atom);
    QHeaderView *header = shown.editor->table()->horizontalHeader();

    // Moving the sort indicator sorts the stored list itself, not just the display. "C" belongs
    // between "b" and "d", so case is ignored; by character code it would come before "a".
    header->setSortIndicator(shown.editor->columnForKey("find"), Qt::AscendingOrder);
    EXPECT_EQ(shown.rows(),
        (QVariantList { row("a", "1"), row("b", "2"), row("C", "3"), row("d", "4") }));
    // The list is now d, C, b, a, which is the starting order for the moves further down.
    header->setSortIndicator(shown.editor->columnForKey("find"), Qt::DescendingOrder);
    EXPECT_EQ(shown.rows().first(), row("d", "4"));

    shown.editor->table()->setColumnWidth(shown.editor->columnForKey("find"), 123);
    EXPECT_EQ(step.atom->parameters().value("column_sizes").toMap().value("find").toInt(), 123);
    // Only "find" was resized, yet the width of "replace" is stored along with it.
    EXPECT_TRUE(step.atom->parameters().value("column_sizes").toMap().contains("replace"));
    TableStep reopened("vermilox.find.multiple", step.atom);
    EXPECT_EQ(reopened.editor->table()->columnWidth(reopened.editor->columnForKey("find")), 123);

    // Rows 0 and 1 dropped above row 3 land before "a", and stay selected there.
    shown.editor->moveRows({ 0, 1 }, 3);
    // Taking out d and C leaves b, a. Target 3 counted both removed rows, so it becomes 3 - 2 = 1,
    // and they go in at 1 and 2 in their old order.
    EXPECT_EQ(shown.rows(),
        (QVariantList { row("b", "2"), row("d", "4"), row("C", "3"), row("a", "1") }));
    EXPECT_EQ(shown.editor->table()->selectedRows(), (VXRowSet { 1, 2 }));
    // Moving up needs no such correction, as no row ahead of the target is removed: a goes from 3
    // to 0.
    shown.editor->moveRows({ 3 }, 0);
    EXPECT_EQ(shown.rows().first(), row("a", "1"));
    EXPECT_EQ(shown.editor->table()->selectedRows(), (VXRowSet { 0 }));
}

TEST(BulkFindReplaceEditor, KeyboardMovesBetweenCells)
{
    TableStep step("vermilox.find.multiple");
    step.atom->setParamValue(QVariantList { row("a", "1"), row("b", "2") }, "find_array");
    TableStep shown("vermilox.find.multiple", step.atom);
    VXTableView *table = shown.editor->table();
    QAbstractItemModel *model = table->model();
    // Looked up by key, so the test does not assume that the find column is the first one of the
    // model.
    const int findColumn = shown.editor->columnForKey("find");
    const int last = model->columnCount() - 1;

    table->setCurrentIndex(model->index(0, findColumn));
    // Qt's item delegates close an editor with this hint on Return; the table then goes down one
    // row in the same column.
    table->editingEnded(QAbstractItemDelegate::SubmitModelCache);
    EXPECT_EQ(table->currentIndex(), model->index(1, findColumn));
    // Shift-Tab from the first data cell of the first row wraps to the last cell.
    table->setCurrentIndex(model->index(0, findColumn));
    table->editingEnded(QAbstractItemDelegate::EditPreviousItem);
    EXPECT_EQ(table->currentIndex(), model->index(1, last));
    table->setCurrentIndex(model->index(0, last));
    table->editingEnded(QAbstractItemDelegate::EditNextItem);
    EXPECT_EQ(table->currentIndex(), model->index(1, findColumn));
    // Tab from the last cell of the last row only ends editing.
    table->setCurrentIndex(model->index(1, last));
    table->editingEnded(QAbstractItemDelegate::EditNextItem);
    EXPECT_EQ(table->currentIndex(), model->index(1, last));
}

TEST(FindOptions, MenuChoicesAreStoredAsNumbers)
{
    TableStep step("vermilox.find.multiple");
    TextFinderOptionsHelper *helper = step.editor->optionsHelper();
    ASSERT_TRUE(helper);
    auto *popup = step.box->view()->findChild<QToolButton *>("findOptionsPopup");
    ASSERT_TRUE(popup && popup->menu());
    // A choice as the user makes it: the menu enables its items as it opens.
    auto chooseOption = [&](int tag) {
        for (QAction *item : popup->menu()->actions())
            if (!item->isSeparator() && findMenuItemTag(item) == tag) {
                // Validation sets the item's enabled state for the current find type, so it has to
                // come before the isEnabled() test. A disabled item is skipped, as a user could
                // not pick it.
                helper->validateMenuItem(item);
                if (item->isEnabled())
                    helper->changeFindOptions(item);
            }
    };
    chooseOption(10);
    chooseOption(102);
    EXPECT_EQ(step.atom->parameters().value("ignore_case").toLongLong(), 1);
    EXPECT_EQ(step.atom->parameters().value("granularity").toLongLong(), 2);
    // Flag bits only apply to regular expressions.
    chooseOption(200);
    // The type is still textual here, so the choice is ignored and the flags read as 0.
    EXPECT_EQ(step.atom->parameters().value("regex_flags").toLongLong(), 0);
    step.editor->setFindType(1);
    chooseOption(200);
    chooseOption(203);
    // Two choices add up to 16 | 4 = 20: the second sets its bit beside the first instead of
    // replacing it.
    EXPECT_EQ(step.atom->parameters().value("regex_flags").toLongLong(), 16 | 4);
    chooseOption(101);
    // The reverse of the flag rule: with regular expressions on, choosing a granularity leaves the
    // stored 2 alone.
    EXPECT_EQ(step.atom->parameters().value("granularity").toLongLong(), 2);
    // Checks the stored type itself, since toLongLong() would also convert a bool, an int or a
    // numeric string.
    EXPECT_EQ(step.atom->parameters().value("type").typeId(), QMetaType::LongLong);
}

} // namespace

namespace
{

TEST(PluginStepHost, ScriptPluginsGetTheirFormOrTheMissingPanel)
{
    StepCatalogue &catalogue = StepCatalogue::shared();
    catalogue.addActionPluginItem("/nowhere/Form.bundle",
        { { "identifier", "test.plugin.form" }, { "type", "script" },
            { "parameters", QVariantMap { { "prefix", "" } } },
            { "parameter_info",
                QVariantList { QVariantMap {
                    { "key", "prefix" }, { "kind", "text" }, { "label", "Prefix" } } } } });
    catalogue.addActionPluginItem("/nowhere/Bare.bundle",
        { { "identifier", "test.plugin.bare" }, { "type", "script" },
            { "parameters", QVariantMap() } });

    StepPtr atom
        = Step::atomWithDictionary(catalogue.atomDictionaryFromIdentifier("test.plugin.form"));
    std::unique_ptr<StepBox> box(catalogue.controllerFromActionAtom(atom));
    ASSERT_TRUE(dynamic_cast<PluginStepEditor *>(box->actionController()));
    // The form gives the field its parameter key as object name, which is how it is found here.
    auto *field = box->view()->findChild<QLineEdit *>("prefix");
    ASSERT_TRUE(field);
    field->setText(">> ");
    // QLineEdit::setText() does not emit textEdited, which is reserved for user input, so the
    // signal is sent by hand to act as typing.
    emit field->textEdited(field->text());
    EXPECT_EQ(atom->parameters().value("prefix"), ">> ");

    // This plugin declares no "parameter_info", so there is no form to build and the placeholder
    // panel is expected.
    std::unique_ptr<StepBox> bare(catalogue.controllerFromActionAtom(
        Step::atomWithDictionary(catalogue.atomDictionaryFromIdentifier("test.plugin.bare"))));
    EXPECT_TRUE(bare->view()->findChild<QWidget *>("action-missing"));
    // The catalogue is shared across tests, and two items were added to it above.
    catalogue.loadDefinitions();
}

} // namespace
