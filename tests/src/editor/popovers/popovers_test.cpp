/*
 * Tests the popovers around the step editor: the subroutine list, the test-run preview and the
 * properties, along with the usage statistics and the regex tokenizer. Most tests work on the
 * default cleaner and check that an edit in a popover ends up in it. The preview takes its sources
 * and its cleaning function from static hooks, which a fixture fills with three text views and an
 * upper-casing stub, then clears again. Two tests go through the step editor itself, to show that
 * it follows its popovers.
 */
#include "src/editor/popovers/cleanerstatisticscontroller.h"
#include "src/editor/popovers/propertiespopover.h"
#include "src/editor/popovers/regexcolorformatter.h"
#include "src/editor/popovers/subroutinespopover.h"
#include "src/editor/popovers/testrunpopover.h"
#include "src/editor/subroutineeditor.h"

#include "model/modelservices.h"
#include "platform/core/log.h"
#include "platform/core/notificationcenter.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/engine/core/statsmanager.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

// Keeps each reported name in order, so a test can tell which choices were passed on and also that
// no others were.
struct SelectedNames : SubroutinesPopoverDelegate {
    QStringList names;
    void selectSubroutine(const QString &name) override { names << name; }
};

// Names in the cleaner's order: "main" comes first and added routines follow, so an index here is
// also a row in the popover.
QStringList routineNames(const VXCleanerPtr &cleaner)
{
    QStringList names;
    for (const VXSubroutinePtr &routine : cleaner->allRoutinesArray())
        names << routine->name();
    return names;
}

TEST(SubroutinePopover, AddRenameRemoveKeepMainFixed)
{
    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    cleaner->addNewSubroutine();
    SelectedNames delegate;
    int announced = 0;
    // A null sender listens to all senders. The block writes to a local counter, so the token is
    // kept and the observer removed at the end.
    const auto token
        = vx::NotificationCenter::local().addObserver(SubroutinesPopover::ChangedNotification,
            nullptr, [&](const vx::Notification &) { ++announced; });
    SubroutinesPopover list(cleaner, routineNames(cleaner).at(1), &delegate);

    // The edited routine is selected; "main" can be neither removed nor renamed.
    EXPECT_EQ(list.tableView()->currentRow(), 1);
    EXPECT_TRUE(list.removeButton()->isEnabled());
    list.tableView()->selectRow(0);
    EXPECT_FALSE(list.removeButton()->isEnabled());
    EXPECT_FALSE(list.tableView()->item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
    // Called directly, past the disabled button: the method itself must refuse "main" too, so two
    // routines remain.
    list.removeSubroutine();
    EXPECT_EQ(cleaner->allRoutinesArray().size(), 2);

    list.addSubroutine();
    ASSERT_EQ(cleaner->allRoutinesArray().size(), 3);
    // Exactly one name: neither opening the popover nor the row selections above were reported,
    // only the added routine.
    EXPECT_EQ(delegate.names, QStringList { routineNames(cleaner).at(2) });
    EXPECT_EQ(list.tableView()->rowCount(), 3);

    // Changing the item's text stands for an edit in the cell; the popover has to carry it into
    // the cleaner.
    list.tableView()->item(2, 0)->setText(QStringLiteral("tidy"));
    EXPECT_EQ(routineNames(cleaner).at(2), QStringLiteral("tidy"));
    int beeps = 0;
    VXModelServices::setBeep([&] { ++beeps; });
    list.renameRow(2, QStringLiteral("main"));
    // Reset at once, because the handler refers to the local counter.
    VXModelServices::setBeep({});
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(routineNames(cleaner).at(2), QStringLiteral("tidy"));

    list.tableView()->selectRow(2);
    list.removeSubroutine();
    EXPECT_EQ(routineNames(cleaner).size(), 2);
    // With the chosen routine gone, the delegate is sent back to "main", which is always there to
    // fall back on.
    EXPECT_EQ(delegate.names.last(), QStringLiteral("main"));
    EXPECT_GE(announced, 4);
    vx::NotificationCenter::local().removeObserver(token);
}

TEST(SubroutinePopover, StepEditorFollowsTheChoice)
{
    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // Declared before the editor, so it is destroyed after it. A parent widget deletes its
    // children, and the editor's view must not go while the editor still uses it.
    QWidget window;
    SubroutineEditor editor;
    editor.view()->setParent(&window);
    editor.attachToCleaner(cleaner);
    editor.editSubroutines();
    ASSERT_NE(editor.subroutinesController(), nullptr);
    editor.subroutinesController()->addSubroutine();
    EXPECT_EQ(editor.currentSubroutineName(), routineNames(cleaner).at(1));
    // Asks for the popover again and fetches its controller anew, rather than relying on the one
    // used for the addition.
    editor.editSubroutines();
    editor.subroutinesController()->tableView()->selectRow(1);
    editor.subroutinesController()->removeSubroutine();
    EXPECT_EQ(editor.currentSubroutineName(), QStringLiteral("main"));
    EXPECT_FALSE(editor.subroutinePopover()->isShown());
}

class PreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the clipboard keeps this text, as the letter and the notes are changed below. The
        // number depends on the view's address, so tests compare with the view's text and not with
        // a fixed string.
        for (QTextEdit *view : { &clipboard, &letter, &notes })
            view->setPlainText(QStringLiteral("text of ") + QString::number(quintptr(view) % 7));
        letter.setPlainText(QStringLiteral("Dear reader"));
        notes.clear();
        // The clipboard, marked by true, stands second here, yet the popup is expected to show it
        // first.
        TestRunPopover::setSourceLister([this] {
            return QList<TestRunSource> { { QStringLiteral("Letter"), false, &letter },
                { QStringLiteral("Clipboard"), true, &clipboard },
                { QStringLiteral("Notes"), false, &notes } };
        });
        // Stands in for the engine: it counts runs, keeps the cleaner it was given and returns
        // upper case, so text in the read-out shows that it ran.
        TestRunPopover::setTester(
            [this](const QVariantMap &cleaner, const vx::AttributedString &text) {
                ++runs;
                testedCleaner = cleaner;
                return vx::AttributedString(text.string().toUpper());
            });
    }

    void TearDown() override
    {
        // The hooks are static and capture this fixture, so they must not outlive it.
        TestRunPopover::setSourceLister({});
        TestRunPopover::setTester({});
    }

    QStringList items(const TestRunPopover &preview) const
    {
        QStringList list;
        for (int i = 0; i < preview.srcPopup()->count(); ++i)
            list << preview.srcPopup()->itemText(i);
        return list;
    }

    QTextEdit clipboard, letter, notes;
    int runs = 0;
    QVariantMap testedCleaner;
};

TEST_F(PreviewTest, ListsTheClipboardFirstAndFallsBackToIt)
{
    TestRunPopover preview;
    preview.setTestCleaner(VXCleaner::defaultCleaner()->dictionary());
    // No source has this name, so the preview must fall back to the clipboard and remember that
    // instead.
    preview.setLastSourceDocument(QStringLiteral("Gone"));
    preview.showPreview();
    EXPECT_EQ(items(preview), (QStringList { "Clipboard Workspace", "Letter", "Notes" }));
    EXPECT_EQ(preview.lastSourceDocument(), QStringLiteral("Clipboard Workspace"));
    EXPECT_EQ(preview.textView()->toPlainText(), clipboard.toPlainText().toUpper());
}

TEST_F(PreviewTest, CleansACopyOfTheChosenTextAndSkipsEmptyTexts)
{
    TestRunPopover preview;
    const QVariantMap cleaner = VXCleaner::defaultCleaner()->dictionary();
    preview.setTestCleaner(cleaner);
    preview.setLastSourceDocument(QStringLiteral("Letter"));
    preview.showPreview();
    EXPECT_EQ(preview.srcPopup()->currentText(), QStringLiteral("Letter"));
    EXPECT_EQ(preview.textView()->toPlainText(), QStringLiteral("DEAR READER"));
    // The source document itself stays as it was; only the read-out shows cleaned text.
    EXPECT_EQ(letter.toPlainText(), QStringLiteral("Dear reader"));
    EXPECT_EQ(testedCleaner, cleaner);

    // An empty document: the read-out empties, nothing runs.
    preview.srcPopup()->setCurrentIndex(preview.srcPopup()->findText(QStringLiteral("Notes")));
    // Taken after the index was changed, so the check below covers the explicit call alone.
    const int before = runs;
    preview.sourceTextChanged();
    EXPECT_EQ(preview.lastSourceDocument(), QStringLiteral("Notes"));
    EXPECT_TRUE(preview.textView()->toPlainText().isEmpty());
    EXPECT_EQ(runs, before);

    // No cleaner: said in the log, nothing runs.
    TestRunPopover bare;
    vx::LogCapture capture;
    bare.showPreview();
    EXPECT_EQ(capture.lines(), QStringList { QStringLiteral("cleanerForPreview is nil.") });
}

TEST_F(PreviewTest, StepEditorReopensOnTheLastSource)
{
    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    QWidget window;
    window.resize(900, 600);
    SubroutineEditor editor;
    editor.view()->setParent(&window);
    editor.attachToCleaner(cleaner);
    editor.testCleaner();
    ASSERT_NE(editor.previewController(), nullptr);
    EXPECT_TRUE(editor.previewPopover()->isShown());
    TestRunPopover *preview = editor.previewController();
    preview->srcPopup()->setCurrentIndex(preview->srcPopup()->findText(QStringLiteral("Letter")));
    preview->sourceTextChanged();
    // Closing is what hands the chosen source to the editor, which passes it to the next preview.
    editor.previewPopover()->close();
    EXPECT_EQ(editor.lastPreviewSourceDocument(), QStringLiteral("Letter"));
    editor.testCleaner();
    // The controller is fetched again, since the earlier pointer may not outlive the closed
    // popover.
    EXPECT_EQ(editor.previewController()->srcPopup()->currentText(), QStringLiteral("Letter"));
}

TEST(PropertiesPopover, EditsGoIntoTheCleaner)
{
    const VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    PropertiesPopover properties;
    properties.setRepresentedObject(cleaner);
    properties.nameField()->setText(QStringLiteral("Renamed"));
    // Setting text from code emits neither editingFinished nor textEdited, so the test emits them.
    // The name is taken when editing ends, the author with each keystroke.
    emit properties.nameField()->editingFinished();
    properties.authorField()->setText(QStringLiteral("Ann"));
    emit properties.authorField()->textEdited(QStringLiteral("Ann"));
    EXPECT_EQ(cleaner->name(), QStringLiteral("Renamed"));
    EXPECT_EQ(cleaner->author(), QStringLiteral("Ann"));
}

TEST(CleanerStatistics, DeletedCleanersAreNumberedAndTestRunsLeftOut)
{
    // Six entries, of which the two test-run tokens must vanish despite having the highest counts.
    const QVariantMap statistics { { StatsManager::CleanersKey,
        QVariantMap { { "#KNOWN", 3 }, { "AAAA-gone", 5 }, { "##TESTER", 50 },
            { "#MARKDOWN_TEXT_PREVIEW", 40 }, { "ZZZZ-gone", 1 }, { "#OTHER", 9 } } } };
    // The name lookup returns an unknown token unchanged, and that is how a deleted cleaner is
    // recognised.
    CleanerStatisticsController view([&] { return statistics; },
        [](const QString &token) {
            if (token == QLatin1String("#KNOWN"))
                return QStringLiteral("Known Cleaner");
            if (token == QLatin1String("#OTHER"))
                return QStringLiteral("Other Cleaner");
            return token;
        });
    QStringList rows;
    for (const QVariant &row : view.cleanerUsage())
        rows << row.toMap().value("name").toString() + QLatin1Char('=')
                + row.toMap().value("count").toString();
    // Sorted by count, highest first. Deleted cleaners are numbered in that order: the one with 5
    // uses is 1, the one with 1 use is 2.
    EXPECT_EQ(rows,
        (QStringList {
            "Other Cleaner=9", "Deleted Cleaner 1=5", "Known Cleaner=3", "Deleted Cleaner 2=1" }));
    EXPECT_EQ(view.usageTable()->rowCount(), 4);
    EXPECT_EQ(view.usageTable()->item(1, 0)->text(), QStringLiteral("Deleted Cleaner 1"));
}

TEST(RegexColorFormatter, TokensAndUnchangedText)
{
    // An escaped dot or backslash stays together as one token, while a lone backslash at the end
    // adds none. Empty text gives an empty list, not one empty token.
    const struct {
        QString text;
        QStringList tokens;
    } cases[] = {
        { "plain", { "plain" } },
        { R"(a\.b\d)", { "a", R"(\.)", "b", "d" } },
        { R"(\\x\)", { R"(\\)", "x" } },
        { "", {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegexColorFormatter::tokenizePhase1(c.text), c.tokens) << c.text.toStdString();
    RegexColorFormatter formatter;
    vx::LogCapture capture;
    // The text comes back unchanged; the split shows only in the one log line.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("a\\.")), QStringLiteral("a\\."));
    EXPECT_EQ(capture.lines(), QStringList { QStringLiteral("scan = (a, \\.)") });
    QString value;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("x")));
    EXPECT_EQ(value, QStringLiteral("x"));
}

} // namespace
