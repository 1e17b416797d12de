/*
 * Tests the step editor of a cleaner together with its source list, menus, popovers and clipboard
 * formats. Helpers build a cleaner whose steps carry the notes "1", "2" and so on, so an edit can
 * be checked by reading the notes back in order. Early tests call the editor's methods directly;
 * later ones show real windows and send mouse and key events through them. The catalogue,
 * pasteboard, notification centres and engine are shared by the whole process, so tests that
 * change the catalogue or the engine reset them, and clipboard tests first declare a known type.
 */
#include "src/editor/formatter/cleanertextformatter.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/steps/stepeditor.h"
#include "src/editor/steps/stepsourcelist.h"
#include "src/editor/subroutineeditor.h"

#include "model/attributedstringpasteboard.h"
#include "model/clientcleanerlibrary.h"
#include "platform/core/attributes.h"
#include "platform/core/notificationcenter.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "src/engine/core/actionengine.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/vxengine.h"

#include <QSet>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace
{

// Filler step, used where only a step's position matters. It neither opens nor closes a
// conditional block.
const QString Plain = QStringLiteral("vermilox.text.delete");

// Builds a cleaner whose main subroutine holds exactly these steps, each made from its catalogue
// dictionary. Every call gives a new cleaner, so tests cannot disturb each other's steps.
VXCleanerPtr cleanerWithSteps(const QStringList &identifiers)
{
    VXCleanerPtr cleaner = VXCleaner::defaultCleaner();
    // The default cleaner may bring steps of its own; without this, index i would not match the
    // i-th identifier.
    cleaner->mainSubroutine()->removeAllObjects();
    int n = 0;
    for (const QString &identifier : identifiers) {
        StepPtr atom = Step::atomWithDictionary(
            StepCatalogue::shared().atomDictionaryFromIdentifier(identifier));
        // Notes count from 1 and indexes from 0: the step at index 0 has the note "1".
        atom->setUserNote(QString::number(++n));
        cleaner->mainSubroutine()->addObject(atom);
    }
    return cleaner;
}

// Steps 1 to 5, each known by its note.
VXCleanerPtr fiveSteps()
{
    return cleanerWithSteps({ Plain, Plain, Plain, Plain, Plain });
}

// The notes in step order, a short fingerprint of what an edit moved, copied or removed.
QStringList notes(const VXCleanerPtr &cleaner)
{
    QStringList list;
    for (const StepPtr &atom : cleaner->mainSubroutine()->items())
        list << atom->userNote();
    return list;
}

// Step dictionaries as a copy or a drag would carry them, all of the filler kind, told apart by
// their notes.
QVariantList stepsWithNotes(const QStringList &noteList)
{
    QVariantList steps;
    for (const QString &note : noteList) {
        QVariantMap step = StepCatalogue::shared().atomDictionaryFromIdentifier(Plain);
        step.insert(QStringLiteral("user_note"), note);
        steps << step;
    }
    return steps;
}

// Puts steps on the general pasteboard as an XML property list under the editor's copy type, so
// paste can be tested without a copy before it.
void putCopiedSteps(const QStringList &noteList)
{
    vx::Pasteboard board = vx::Pasteboard::general();
    board.declareTypes({ StepListView::CopyType });
    board.setData(vx::PropertyList::write(stepsWithNotes(noteList), vx::PropertyList::Format::Xml),
        StepListView::CopyType);
}

TEST(CleanerStepEditor, EditRulesKeepStepsAndBoxesInStep)
{
    // The edit runs on five fresh steps with the given selection; the expected list is the notes
    // in order afterwards.
    struct Case {
        const char *name;
        std::set<int> selection;
        std::function<void(SubroutineEditor &)> edit;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        { "drop-move of 1 and 2 to index 4", { 0, 1 },
            [](SubroutineEditor &e) {
                // The flag true asks for a move, so the originals go. Index 4 is counted before
                // the move: steps 1 and 2 land between "4" and "5".
                std::unique_ptr<QMimeData> data(
                    StepListView::mimeDataForSteps(StepListView::CopyType, e.clipRepresentation()));
                e.actionContentView()->performDrop(data.get(), true, 4);
            },
            { "3", "4", "1", "2", "5" } },
        { "paste after the last selected step", { 1, 4 },
            [](SubroutineEditor &e) {
                // Index 4 is the highest selected, so the new steps follow "5"; the gap in the
                // selection plays no part.
                putCopiedSteps({ "a", "b" });
                e.paste();
            },
            { "1", "2", "3", "4", "5", "a", "b" } },
        { "paste after step 2 of a middle selection", { 0, 1 },
            [](SubroutineEditor &e) {
                // The highest selected index is 1, so the pasted steps go in at index 2, ahead of
                // "3".
                putCopiedSteps({ "a", "b" });
                e.paste();
            },
            { "1", "2", "a", "b", "3", "4", "5" } },
        { "paste with no selection appends", {},
            [](SubroutineEditor &e) {
                putCopiedSteps({ "a" });
                e.paste();
            },
            { "1", "2", "3", "4", "5", "a" } },
        { "duplicate appends copies in index order", { 3, 0 },
            [](SubroutineEditor &e) { e.duplicate(); }, { "1", "2", "3", "4", "5", "1", "4" } },
        { "delete", { 1, 3 }, [](SubroutineEditor &e) { e.deleteItem(); }, { "1", "3", "5" } },
        { "cut", { 4 }, [](SubroutineEditor &e) { e.cut(); }, { "1", "2", "3", "4" } },
        { "insert at index 0 keeps order", {},
            [](SubroutineEditor &e) {
                e.addMultipleEntries(stepsWithNotes({ "a", "b" }), 0);
            },
            { "a", "b", "1", "2", "3", "4", "5" } },
        { "an index beyond the steps is refused", {},
            [](SubroutineEditor &e) { e.addMultipleEntries(stepsWithNotes({ "a" }), 9); },
            { "1", "2", "3", "4", "5" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each case, so no selection or step box carries over from the one
        // before.
        SubroutineEditor editor;
        VXCleanerPtr cleaner = fiveSteps();
        editor.attachToCleaner(cleaner);
        // The indexes are an ordered set: { 3, 0 } is walked as 0, 3, which is why the duplicates
        // come out as "1", "4".
        editor.actionContentView()->setSelectionIndexes(c.selection);
        c.edit(editor);
        EXPECT_EQ(notes(cleaner), c.expected);
        // Stops here on a mismatch, because the loop below uses one index for both lists. Each box
        // must hold the very step object at its position, not merely an equal one.
        ASSERT_EQ(editor.actionControllerArray().size(), cleaner->mainSubroutine()->count());
        for (int i = 0; i < editor.actionControllerArray().size(); ++i)
            EXPECT_EQ(editor.actionControllerArray().at(i)->atom(),
                cleaner->mainSubroutine()->objectAtIndex(i));
    }
}

TEST(CleanerStepEditor, CopyAndPasteThroughThePasteboard)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = fiveSteps();
    editor.attachToCleaner(cleaner);
    // Declares only a plain string type, so steps left on the pasteboard by an earlier test cannot
    // be pasted.
    vx::Pasteboard::general().declareTypes({ QString::fromLatin1(vx::PasteboardTypeString) });

    // Nothing selected: nothing copied, and paste without steps adds nothing.
    editor.copy();
    EXPECT_FALSE(vx::Pasteboard::general().types().contains(StepListView::CopyType));
    EXPECT_FALSE(editor.validateCommand(SubroutineEditor::Command::Paste));
    EXPECT_FALSE(editor.validateCommand(SubroutineEditor::Command::Copy));
    editor.actionContentView()->setSelectionIndexes({ 0 });
    // Pasting without steps adds nothing, yet the selection made just before is gone afterwards.
    editor.paste();
    EXPECT_EQ(notes(cleaner).size(), 5);
    EXPECT_FALSE(editor.actionContentView()->hasSelection());

    editor.actionContentView()->setSelectionIndexes({ 2, 3 });
    // Copies "3" and "4" and leaves them selected, so the paste goes in after index 3 and ahead of
    // "5".
    editor.copy();
    EXPECT_TRUE(editor.validateCommand(SubroutineEditor::Command::Paste));
    editor.paste();
    EXPECT_EQ(notes(cleaner), QStringList({ "1", "2", "3", "4", "3", "4", "5" }));
}

TEST(CleanerStepEditor, CopyAsTextIsTheFormattersRenderingInCourier)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ "vermilox.find", "vermilox.text.wrap" });
    editor.view()->resize(800, 500);
    editor.view()->show();
    editor.attachToCleaner(cleaner);
    editor.actionContentView()->setSelectionIndexes({ 0, 1 });
    editor.copyTextRepresentation();
    const QList<vx::AttributedString> texts
        = VXAttributedStringPasteboard::readObjects(vx::Pasteboard::general());
    ASSERT_EQ(texts.size(), 1);
    // The expected text comes from the formatter itself, given the same selection, so the test
    // holds whatever the wording of the steps.
    EXPECT_EQ(texts[0].string(),
        CleanerTextFormatter::formatRecipackActions(editor.clipRepresentation()));
    // Read at the first character, where the font attribute must already apply.
    const vx::Font font = texts[0]
                              .attributesAt(0)
                              .value(QString::fromLatin1(vx::FontAttributeName))
                              .value<vx::Font>();
    EXPECT_EQ(font.family, "Courier");
    EXPECT_EQ(font.pointSize, 13);

    // The same selection copied again as a picture; only the presence of PNG data is checked, not
    // its content.
    editor.copyImageRepresentation();
    EXPECT_FALSE(vx::Pasteboard::general()
                     .dataForType(QString::fromLatin1(vx::PasteboardTypePNG))
                     .isEmpty());
}

TEST(CleanerStepEditor, ConditionalBlockSelection)
{
    const QString If = QStringLiteral("vermilox.if.match.text");
    const QString End = QStringLiteral("vermilox.if.end");
    // An empty expected set also means that the command must be disabled.
    struct Case {
        const char *name;
        QStringList steps;
        std::set<int> selection;
        std::set<int> expected;
    };
    // Only the lowest selected index matters, and it has to be a block's start. In the nested case
    // the depth goes 1, 2, back to 1 at index 3 and to 0 at index 5, so rows 0 to 5 are selected
    // and the separate selection of 4 changes nothing.
    const std::vector<Case> cases = {
        { "block ending with the last step", { Plain, If, Plain, End }, { 1 }, { 1, 2, 3 } },
        { "a nested block does not stop the walk", { If, If, Plain, End, Plain, End, Plain },
            { 0, 4 }, { 0, 1, 2, 3, 4, 5 } },
        { "an unclosed block runs to the end", { If, Plain, Plain }, { 0 }, { 0, 1, 2 } },
        { "first selected is not a start", { Plain, If, End }, { 0, 1 }, {} },
        { "nothing selected", { If, End }, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SubroutineEditor editor;
        editor.attachToCleaner(cleanerWithSteps(c.steps));
        editor.actionContentView()->setSelectionIndexes(c.selection);
        EXPECT_EQ(editor.validateCommand(SubroutineEditor::Command::SelectConditional),
            !c.expected.empty());
        // Called even where the command is disabled. The selection must then end up empty, as with
        // { 0, 1 } when step 0 starts no block.
        editor.selectConditional();
        EXPECT_EQ(editor.currentSelection(), c.expected);
    }

    // Disable applies to the whole block and to nothing outside it.
    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ If, Plain, End, Plain });
    editor.attachToCleaner(cleaner);
    // Only the start is selected; the walk to its end covers indexes 0 to 2 and leaves the step at
    // 3 enabled.
    editor.actionContentView()->setSelectionIndexes({ 0 });
    editor.disableConditional();
    QList<bool> enabled;
    for (const StepPtr &atom : cleaner->mainSubroutine()->items())
        enabled << atom->enabled();
    EXPECT_EQ(enabled, QList<bool>({ false, false, false, true }));
}

TEST(CleanerStepEditor, NoteFollowsTheSingleSelectedStep)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = fiveSteps();
    editor.attachToCleaner(cleaner);
    // Looked up and not spelled out, so the test holds in any language.
    const QString placeholder = vx::localized(QStringLiteral("SelectSingleItem"));
    EXPECT_EQ(editor.currentUserNote(), placeholder);
    EXPECT_FALSE(editor.currentUserNoteEditable());

    // Called directly with the new indexes, in place of a click in the list. Index 1 is the step
    // with the note "2".
    editor.selectionChangedNotification({ 1 });
    EXPECT_EQ(editor.currentUserNote(), "2");
    EXPECT_TRUE(editor.currentUserNoteEditable());
    // Changing the field's text is enough: the step takes it at once, with no separate commit.
    editor.noteField()->setPlainText("typed");
    EXPECT_EQ(cleaner->mainSubroutine()->objectAtIndex(1)->userNote(), "typed");

    // Two steps: the placeholder shows and no step takes it.
    editor.selectionChangedNotification({ 1, 2 });
    EXPECT_EQ(editor.currentUserNote(), placeholder);
    EXPECT_FALSE(editor.currentUserNoteEditable());
    // The placeholder goes into the same field that passes typed text on, so this makes sure that
    // showing it did not overwrite a note.
    EXPECT_EQ(notes(cleaner), QStringList({ "1", "typed", "3", "4", "5" }));

    // After a rebuild the editor no longer holds the removed step: a later note reaches none.
    editor.actionContentView()->setSelectionIndexes({ 0 });
    // The list selection tells deleteItem what to remove, while this call makes the step the one
    // whose note is being edited. The test needs both.
    editor.selectionChangedNotification({ 0 });
    // The shared pointer keeps the step alive after its removal, so its note can still be read.
    const StepPtr removed = cleaner->mainSubroutine()->objectAtIndex(0);
    editor.deleteItem();
    EXPECT_EQ(editor.currentAtom(), nullptr);
    editor.setCurrentUserNote("late");
    // Both sides are checked: "late" reaches neither the removed step nor any that remain.
    EXPECT_EQ(removed->userNote(), "1");
    EXPECT_EQ(notes(cleaner), QStringList({ "typed", "3", "4", "5" }));
}

TEST(CleanerStepEditor, EnableCollapseAndSubroutines)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = fiveSteps();
    VXSubroutinePtr extra = cleaner->addNewSubroutine();
    editor.attachToCleaner(cleaner);
    // The list names the other subroutines only; "main" is left out.
    EXPECT_EQ(editor.subroutineList(), QStringList({ extra->name() }));
    editor.actionContentView()->setSelectionIndexes({ 1, 3 });
    // Both calls act on steps 1 and 3. The checks below sample one effect on each and make sure
    // step 0 was left alone.
    editor.disable();
    editor.collapse();
    EXPECT_FALSE(cleaner->mainSubroutine()->objectAtIndex(1)->enabled());
    EXPECT_TRUE(cleaner->mainSubroutine()->objectAtIndex(3)->collapsed());
    EXPECT_TRUE(cleaner->mainSubroutine()->objectAtIndex(0)->enabled());
    editor.enable();
    EXPECT_TRUE(cleaner->mainSubroutine()->objectAtIndex(1)->enabled());

    editor.selectSubroutine(extra->name());
    EXPECT_EQ(editor.subroutine(), extra);
    // The new subroutine has no steps, so the boxes of "main" must all be gone.
    EXPECT_TRUE(editor.actionControllerArray().isEmpty());
    // An unknown name is ignored, and the subroutine shown before stays.
    editor.selectSubroutine(QStringLiteral("no such routine"));
    EXPECT_EQ(editor.subroutine(), extra);
    editor.selectSubroutine(QStringLiteral("main"));
    EXPECT_EQ(editor.actionControllerArray().size(), 5);
    editor.makeEmpty();
    EXPECT_EQ(editor.cleaner(), nullptr);
    EXPECT_EQ(editor.changeCount(), 2);
}

// Spins the event loop (no sleeping) until the condition holds or the time runs out.
bool spinUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    // Gives up after 5000 ms. Each round handles waiting events for at most 50 ms before the
    // condition is asked again.
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so a condition met during the last round still counts as success.
    return condition();
}

TEST(CleanerStepEditor, LibraryAndSubroutineChangesReachEveryStepEditor)
{
    SubroutineEditor editor;
    editor.attachToCleaner(cleanerWithSteps({ "vermilox.applycleaner", "vermilox.run.gosub" }));
    // Loading the cleaner list may announce the library once already; let that pass first (the
    // bus keeps one sender's posts in order).
    const QString marker = QStringLiteral("editor-test-marker");
    // Once the marker has come back, what this process announced before it has been delivered too.
    // Only then are the handlers connected, so an early announcement cannot be mistaken for the
    // one posted below.
    bool markerSeen = false;
    const int probe = vx::DistributedNotificationCenter::shared().observe(
        marker, QString(), [&](const auto &) { markerSeen = true; });
    ASSERT_TRUE(vx::DistributedNotificationCenter::shared().post(marker));
    ASSERT_TRUE(spinUntil([&] { return markerSeen; }));
    vx::DistributedNotificationCenter::shared().removeObserver(probe);
    // Other programs on the session bus may announce their own library changes meanwhile, so
    // each editor is asked to have heard at least one, not an exact count.
    QSet<StepEditor *> heard;
    // Counted exactly, unlike the library changes: this notification stays inside the process and
    // is checked without spinning the event loop.
    int routines = 0;
    for (StepBox *box : editor.actionControllerArray()) {
        StepEditor *action = box->actionController();
        // The pointer is captured by value, because the loop variable ends with each round while
        // the connection lives on.
        QObject::connect(
            action, &StepEditor::libraryChanged, [&heard, action] { heard.insert(action); });
        QObject::connect(action, &StepEditor::subroutineListChanged, [&] { ++routines; });
    }
    vx::NotificationCenter::local().post(SubroutineEditor::SubroutinesChangedNotification);
    EXPECT_EQ(routines, 2);
    ASSERT_TRUE(
        vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification));
    // Arrives through the event loop, so the test waits until both editors, one for each step,
    // have been heard.
    EXPECT_TRUE(spinUntil([&] { return heard.size() == 2; }));
}

// A fixture catalogue whose names are its identifiers (no string table entries).
class SourceListFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the definitions of the catalogue that all tests share. The "_master" list sets
        // the order of the rows, and its entries starting with "#" are headings.
        StepCatalogue::shared().loadDefinitions(QVariantMap {
            { "_master",
                QStringList { "#H1", "alpha.one", "beta.two", "#H2", "gamma.three", "alpine.four",
                    "#H3", "delta.five" } },
            { "alpha.one", QVariantMap { { "parameters", QVariantMap() } } },
            { "beta.two", QVariantMap { { "parameters", QVariantMap() } } },
            { "gamma.three", QVariantMap { { "parameters", QVariantMap() } } },
            { "alpine.four", QVariantMap { { "parameters", QVariantMap() } } },
            { "delta.five", QVariantMap { { "parameters", QVariantMap() } } },
        });
    }
    // Loading without an argument brings the regular definitions back, which the tests that follow
    // need for real step identifiers.
    void TearDown() override { StepCatalogue::shared().loadDefinitions(); }
};

TEST_F(SourceListFixture, SearchKeepsMatchingRowsAndPrunesEmptyHeadings)
{
    StepSourceList list;
    const QString cleaners = vx::localized(QStringLiteral("#Cleaners"));
    ASSERT_TRUE(list.showNameOnly());
    // The words are alternatives and case does not matter: "Alp" finds alpha.one and alpine.four,
    // "gam" finds gamma.three, and beta.two matches neither.
    list.updateWithSearchString(QStringLiteral("Alp gam"));
    // "#H3" got no row before the next heading and goes; the catalogue part is exactly this.
    const QStringList shown = list.activeSet();
    const QStringList expected
        = { "#H1", "alpha.one", "#H2", "gamma.three", "alpine.four", cleaners };
    ASSERT_GE(shown.size(), expected.size());
    EXPECT_EQ(shown.mid(0, expected.size()), expected);
    // What follows the last heading depends on the cleaners present where the test runs, so these
    // rows are only checked for containing one of the words.
    for (const QString &row : shown.mid(expected.size())) {
        const QString name = list.nameFromIdentifier(row);
        EXPECT_TRUE(name.contains("alp") || name.contains("gam")) << row.toStdString();
    }
    EXPECT_EQ(list.actionsSrcTableView()->rowCount(), shown.size());

    // An empty search lifts the filter and brings the whole list back.
    list.updateWithSearchString(QString());
    EXPECT_EQ(list.activeSet(), list.itemList());
    // Only the last heading stays when nothing follows it.
    list.updateWithSearchString(QStringLiteral("zzzz"));
    EXPECT_EQ(list.activeSet(), QStringList({ cleaners }));
}

TEST(StepSourceList, DragsAndDoubleClicksAddTheRowsSteps)
{
    StepSourceList list;
    // Positions in this list are also table rows, so an index found here can be used for drags and
    // selections.
    const QStringList rows = list.activeSet();
    const int conditional = int(rows.indexOf("vermilox.if.match.text"));
    ASSERT_GE(conditional, 0);
    // Dragging a condition gives two steps, its start and its end, so a dropped block is never
    // left open.
    std::unique_ptr<QMimeData> data(list.writeRows({ conditional }));
    ASSERT_TRUE(data);
    const QVariantList steps = StepListView::stepsFromMimeData(data.get());
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].toMap().value("identifier"), "vermilox.if.match.text");
    EXPECT_EQ(steps[1].toMap().value("identifier"), "vermilox.if.end");
    EXPECT_TRUE(data->hasFormat(StepListView::SourceType));

    // Headings are neither dragged nor added.
    EXPECT_EQ(list.writeRows({ 0 }), nullptr);
    const QImage image = list.actionsSrcTableView()->dragImageForRows({ conditional });
    EXPECT_FALSE(image.isNull());

    // The "[cleaner]" prefix marks a row that stands for a saved cleaner. It turns into one step
    // that applies a cleaner, with the rest of the identifier as its "cleaner_name" parameter.
    const QVariantList cleanerSteps
        = list.arrayOfAtomDictionariesForIdentifier(QStringLiteral("[cleaner]some-uuid"));
    ASSERT_EQ(cleanerSteps.size(), 1);
    EXPECT_EQ(cleanerSteps[0].toMap().value("identifier"), "vermilox.applycleaner.static");
    EXPECT_EQ(
        cleanerSteps[0].toMap().value("parameters").toMap().value("cleaner_name"), "some-uuid");

    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ Plain });
    editor.attachToCleaner(cleaner);
    StepSourceList *sources = editor.atomSources();
    // The row was found in the first list and is used in the editor's own list, so both have to
    // show the same unfiltered rows.
    sources->actionsSrcTableView()->selectRow(conditional);
    sources->doubleClickAdd();
    // One step was there and the condition adds two, so its end is at index 2.
    ASSERT_EQ(cleaner->mainSubroutine()->count(), 3);
    EXPECT_EQ(cleaner->mainSubroutine()->objectAtIndex(2)->identifier(), "vermilox.if.end");
    sources->actionsSrcTableView()->selectRow(0);
    // With a heading selected a double click adds nothing, and the count stays at 3.
    sources->doubleClickAdd();
    EXPECT_EQ(cleaner->mainSubroutine()->count(), 3);
}

// Acts on the next pop-up menu once it is open (a context menu runs its own event loop).
void whenMenuOpens(std::function<void(QMenu *)> act)
{
    auto *timer = new QTimer;
    // On the heap, because the function returns before the first tick and the counter has to last
    // through all of them.
    auto *tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act = std::move(act)] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // One try every 10 ms, 500 at most, which gives the menu about five seconds to appear.
        if (!menu && ++*tries < 500)
            return;
        // Stopped before the action runs: the action may process events, and another tick would
        // then act on the menu a second time.
        timer->stop();
        timer->deleteLater();
        delete tries;
        if (menu)
            act(menu);
    });
    timer->start(10);
}

// Chooses the item of a menu with that object name, by the keyboard.
void chooseFromMenu(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions())
        if (action->objectName() == name) {
            // Return triggers the active item, so it has to be made active first.
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    ADD_FAILURE() << "no menu item " << name.toStdString();
    // Without this the menu's own event loop would keep running and the test would hang after the
    // failure.
    menu->close();
}

// Where a person would point: the middle of a step box's title strip, in the view's window.
QPoint titleStripOf(SubroutineEditor &editor, int index)
{
    QWidget *box = editor.actionContentView()->actionSubviews().at(index);
    return box->mapTo(editor.view()->window(), QPoint(box->width() / 2, 12));
}

// Shows the editor as a window of its own and waits until it can take input.
void showForInput(SubroutineEditor &editor, const QSize &size = QSize(900, 700))
{
    editor.view()->resize(size);
    editor.view()->show();
    editor.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.view()));
    // Lets pending layout finish, so that positions worked out afterwards are the ones on screen.
    QApplication::processEvents();
}

// A press and moves of the mouse on a row of the step source list, given to the window as the
// desktop gives them, start a drag of that row's steps. (Rows are painted, not widgets that
// would take the mouse away from the table.)
TEST(StepSourceList, MouseDragFromARowStartsADragOfItsSteps)
{
    SubroutineEditor editor;
    editor.attachToCleaner(cleanerWithSteps({ Plain }));
    showForInput(editor);
    StepSourceList *sources = editor.atomSources();
    StepSourceTableView *table = sources->actionsSrcTableView();
    for (int row = 0; row < table->rowCount(); ++row)
        ASSERT_EQ(table->cellWidget(row, 0), nullptr) << row;

    struct Case {
        QString row;
        QStringList identifiers;
    };
    // The second row is a condition, whose drag has to bring its end step along.
    const Case cases[] = {
        { "vermilox.find", { "vermilox.find" } },
        { "vermilox.if.match.text", { "vermilox.if.match.text", "vermilox.if.end" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.toStdString());
        const int row = int(sources->activeSet().indexOf(c.row));
        ASSERT_GE(row, 0);
        const QModelIndex index = table->model()->index(row, 0);
        // The row may lie below the visible part. It is scrolled in and events are processed
        // before its rectangle is read, or the press could miss it.
        table->scrollTo(index);
        QApplication::processEvents();
        QStringList dragged;
        // Connected afresh for each case, because the handler writes to a list that lives for one
        // round only; it is disconnected below before that list goes.
        const auto connection = QObject::connect(
            table, &StepSourceTableView::dragStarted, [&dragged](const QVariantList &steps) {
                for (const QVariant &step : steps)
                    dragged << step.toMap().value("identifier").toString();
            });
        // Events go to the window, so Qt itself decides which widget receives them, just as with a
        // real mouse.
        QWindow *window = editor.view()->windowHandle();
        const QPoint start
            = table->viewport()->mapTo(editor.view(), table->visualRect(index).center());
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // Six moves of 8 pixels to the left, 48 in all. That is well past Qt's default start
        // distance of 10 pixels, below which no drag begins.
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(window, start - QPoint(step * 8, 0));
        QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(48, 0));
        QObject::disconnect(connection);
        EXPECT_EQ(dragged, c.identifiers);
    }

    // A heading is neither selected nor dragged.
    QStringList dragged;
    // Notes the number of steps and not the steps themselves, so even a drag carrying none would
    // leave an entry and fail the check.
    QObject::connect(table, &StepSourceTableView::dragStarted,
        [&dragged](const QVariantList &steps) { dragged << QString::number(steps.size()); });
    // The cases above may have scrolled the table, and row 0 has to be visible to be pressed.
    table->scrollToTop();
    QApplication::processEvents();
    const QPoint heading = table->viewport()->mapTo(
        editor.view(), table->visualRect(table->model()->index(0, 0)).center());
    QTest::mousePress(editor.view()->windowHandle(), Qt::LeftButton, {}, heading);
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(editor.view()->windowHandle(), heading - QPoint(step * 8, 0));
    QTest::mouseRelease(editor.view()->windowHandle(), Qt::LeftButton, {}, heading - QPoint(48, 0));
    EXPECT_TRUE(dragged.isEmpty());
}

// Heading rows are tall enough for their font, and a name too long for the column ends in an
// ellipsis instead of being cut.
TEST(StepSourceList, RowsFitTheirTextAndLongNamesAreElided)
{
    SubroutineEditor editor;
    showForInput(editor);
    StepSourceTableView *table = editor.atomSources()->actionsSrcTableView();
    const QStringList rows = editor.atomSources()->activeSet();
    // This font and the one for names below repeat what the rows are expected to be drawn with. If
    // the list's fonts change, these must change with them.
    QFont headingFont(QStringLiteral("Helvetica"), 12);
    headingFont.setItalic(true);
    ASSERT_TRUE(StepSourceList::isHeading(rows.first()));
    EXPECT_GE(table->rowHeight(0), QFontMetrics(headingFont).height());
    QFont nameFont = table->font();
    nameFont.setPointSizeF(11);
    nameFont.setBold(true);
    const int plain = int(rows.indexOf("vermilox.find"));
    EXPECT_GE(table->rowHeight(plain), QFontMetrics(nameFont).height());

    // A narrow column: the painted row of a long name shows an ellipsis at its end.
    editor.view()->resize(700, 700);
    table->setColumnWidth(0, 120);
    const int longRow = int(rows.indexOf("vermilox.find.multiple.template"));
    ASSERT_GE(longRow, 0);
    const QModelIndex index = table->model()->index(longRow, 0);
    // The delegate is called directly on an image of the cell's size, so the pixels can be read
    // without anything else from the screen.
    QStyleOptionViewItem option;
    option.initFrom(table);
    option.rect = QRect(0, 0, 120, table->rowHeight(longRow));
    option.font = table->font();
    option.widget = table;
    QImage painted(option.rect.size(), QImage::Format_ARGB32);
    // White all over, so that any dark pixel found later was drawn by the delegate.
    painted.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&painted);
        table->itemDelegate()->paint(&painter, option, index);
    }
    const QString name = index.data().toString();
    // The text has 8 pixels less than the 120 of the column. The check after it makes sure the
    // name really is too long; otherwise the test would show nothing.
    const QString elided = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, 120 - 8);
    ASSERT_NE(elided, name);
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    // Ink runs to where the elided text ends, short of the column's edge.
    int lastInk = -1;
    for (int x = 0; x < painted.width(); ++x)
        for (int y = 0; y < painted.height(); ++y)
            if (qGray(painted.pixel(x, y)) < 128)
                lastInk = x;
    // Ink has to reach past the middle of the column and stop before x = 118, so the text is
    // neither missing nor cut by the edge.
    EXPECT_GT(lastInk, 60);
    EXPECT_LT(lastInk, 120 - 2);
}

// A right click on a step that is not selected selects it; a right click inside a selection
// keeps it. The menu that opens has its commands enabled, and its Copy as Text puts the
// formatter's rendering on the clipboard.
TEST(CleanerStepEditor, RightClickSelectsTheStepAndItsMenuCommandsWork)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ "vermilox.find", Plain, "vermilox.text.wrap" });
    editor.attachToCleaner(cleaner);
    showForInput(editor);
    QWindow *window = editor.view()->windowHandle();
    StepListView *list = editor.actionContentView();

    QTest::mouseClick(window, Qt::LeftButton, {}, titleStripOf(editor, 0));
    EXPECT_EQ(list->selection(), std::set<int>({ 0 }));
    // A click with Shift extends the selection from step 0 to step 1.
    QTest::mouseClick(window, Qt::LeftButton, Qt::ShiftModifier, titleStripOf(editor, 1));
    ASSERT_EQ(list->selection(), std::set<int>({ 0, 1 }));

    // Within the selection: kept. The menu holds the step's own item and the commands.
    QStringList enabled;
    QStringList titles;
    bool copied = false;
    // Set up before the right click, which blocks while the menu is open. The handler notes the
    // items first and then chooses one, which closes the menu.
    whenMenuOpens([&](QMenu *menu) {
        for (QAction *action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                enabled << action->objectName();
            titles << action->text();
        }
        copied = true;
        chooseFromMenu(menu, "copyTextRepresentation");
    });
    QTest::mouseClick(window, Qt::RightButton, {}, titleStripOf(editor, 1));
    QApplication::processEvents();
    EXPECT_EQ(list->selection(), std::set<int>({ 0, 1 }));
    // Shows that the menu did open. Without it the lists above would be empty and the title counts
    // below would fail for a misleading reason.
    ASSERT_TRUE(copied);
    for (const char *name : { "cut", "copy", "copyTextRepresentation", "copyImageRepresentation",
             "duplicate", "delete", "enable", "disable", "expand", "collapse", "selectAll" })
        EXPECT_TRUE(enabled.contains(name)) << name;
    // The first selected step starts no block, so there is no conditional to select.
    EXPECT_FALSE(enabled.contains("selectConditional"));
    // The step's own Disable and the editor's are one item.
    EXPECT_EQ(titles.count("Disable"), 1) << titles.join(", ").toStdString();
    EXPECT_EQ(titles.count("Enable"), 1) << titles.join(", ").toStdString();
    const QList<vx::AttributedString> texts
        = VXAttributedStringPasteboard::readObjects(vx::Pasteboard::general());
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].string(),
        CleanerTextFormatter::formatRecipackActions(editor.clipRepresentation()));
    // Both selected steps are in the copy, not just the one under the mouse.
    EXPECT_EQ(editor.clipRepresentation().size(), 2);

    // Outside the selection: that step alone.
    whenMenuOpens([](QMenu *menu) { menu->close(); });
    QTest::mouseClick(window, Qt::RightButton, {}, titleStripOf(editor, 2));
    QApplication::processEvents();
    EXPECT_EQ(list->selection(), std::set<int>({ 2 }));
}

// The window that hosts the editor gets its Edit and Cleaner menus; their commands carry
// shortcuts that act while the focus is in the step list.
TEST(CleanerStepEditor, MenuBarReachesTheCommandsAndTheirShortcuts)
{
    const QString If = QStringLiteral("vermilox.if.match.text");
    const QString End = QStringLiteral("vermilox.if.end");
    QMainWindow window;
    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ Plain, If, Plain, End, Plain });
    editor.attachToCleaner(cleaner);
    window.setCentralWidget(editor.view());
    editor.installMenus(window.menuBar());
    editor.installMenus(window.menuBar()); // once only
    window.resize(1000, 760);
    window.show();
    window.activateWindow();
    // Shortcuts go to the active window, so being visible is not enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QStringList titles;
    for (QAction *action : window.menuBar()->actions())
        titles << action->text();
    // Two titles and not four, although the menus were installed twice.
    EXPECT_EQ(titles, QStringList({ "&Edit", "&Cleaner" }));
    const auto names = [](QMenu *menu) {
        QStringList list;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                list << action->objectName();
        return list;
    };
    EXPECT_TRUE(names(editor.editMenu()).contains("copyTextRepresentation"));
    EXPECT_TRUE(names(editor.editMenu()).contains("copyImageRepresentation"));
    // Skips the first four entries; the five commands for a whole block must follow in exactly
    // this order.
    EXPECT_EQ(names(editor.cleanerMenu()).mid(4),
        QStringList({ "selectConditional", "enableConditional", "disableConditional",
            "expandConditional", "collapseConditional" }));
    for (QMenu *menu : { editor.editMenu(), editor.cleanerMenu() }) {
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator()) {
                // Each command in both menus needs a key; separators are left out, as they have
                // none.
                EXPECT_FALSE(action->shortcut().isEmpty()) << action->objectName().toStdString();
            }
        }
    }

    // Click the block's start, then its keys: select the block, then disable it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, titleStripOf(editor, 1));
    ASSERT_EQ(editor.currentSelection(), std::set<int>({ 1 }));
    // The focus may be on the list or on a widget inside it, and the shortcuts have to work from
    // either.
    ASSERT_TRUE(editor.actionContentView()->hasFocus()
        || editor.actionContentView()->isAncestorOf(QApplication::focusWidget()));
    // The keys are read from the command's action, so the test keeps working if a shortcut is
    // changed.
    QTest::keySequence(
        &window, editor.commandAction(SubroutineEditor::Command::SelectConditional)->shortcut());
    // The block runs from its start at index 1 to its end at 3. The next shortcut disables just
    // those, and the steps at 0 and 4 stay enabled.
    EXPECT_EQ(editor.currentSelection(), std::set<int>({ 1, 2, 3 }));
    QTest::keySequence(
        &window, editor.commandAction(SubroutineEditor::Command::Disable)->shortcut());
    QList<bool> enabled;
    for (const StepPtr &atom : cleaner->mainSubroutine()->items())
        enabled << atom->enabled();
    EXPECT_EQ(enabled, QList<bool>({ true, false, false, false, true }));

    // Chosen from the menu bar's menu: Copy as Image puts a picture on the clipboard.
    vx::Pasteboard::general().declareTypes({ QString::fromLatin1(vx::PasteboardTypeString) });
    QMenuBar *bar = window.menuBar();
    // A menu opened from the menu bar does not block the caller, so it can be used directly, with
    // no timer as for the context menu.
    QTest::mouseClick(
        bar, Qt::LeftButton, {}, bar->actionGeometry(editor.editMenu()->menuAction()).center());
    ASSERT_EQ(QApplication::activePopupWidget(), editor.editMenu());
    chooseFromMenu(editor.editMenu(), "copyImageRepresentation");
    EXPECT_FALSE(vx::Pasteboard::general()
                     .dataForType(QString::fromLatin1(vx::PasteboardTypePNG))
                     .isEmpty());
}

// With the editor as large as the screen, the Properties… and Test… popovers open wholly on
// it (their buttons sit at the bottom edge: the popovers go above them).
TEST(CleanerStepEditor, PopoversOpenWhollyOnTheScreenOfAFullSizeEditor)
{
    // The part of the screen that panels and docks leave free.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    SubroutineEditor editor;
    editor.attachToCleaner(fiveSteps());
    editor.view()->setGeometry(available);
    showForInput(editor, available.size());
    // Moved once more after showing, in case the window was placed elsewhere when it appeared.
    editor.view()->move(available.topLeft());
    QApplication::processEvents();

    // The real button is clicked, so the popover is placed relative to it as it is for a user.
    QTest::mouseClick(editor.showPropertiesButton(), Qt::LeftButton);
    ASSERT_TRUE(editor.propertiesPopover()->isShown());
    // The whole frame must fit. On failure the height is printed, which tells whether the popover
    // is simply too tall.
    EXPECT_TRUE(available.contains(editor.propertiesPopover()->popupWindow()->geometry()))
        << editor.propertiesPopover()->popupWindow()->geometry().height();
    // Closed before the other one is opened, so each is measured alone.
    editor.propertiesPopover()->performClose();

    QTest::mouseClick(editor.testCleanerButton(), Qt::LeftButton);
    ASSERT_TRUE(editor.previewPopover()->isShown());
    EXPECT_TRUE(available.contains(editor.previewPopover()->popupWindow()->geometry()))
        << editor.previewPopover()->popupWindow()->geometry().height();
    editor.previewPopover()->performClose();
}

// A cleaner built through the editor, run by the in-process engine.
TEST(CleanerStepEditor, BuiltCleanerRunsThroughTheEngine)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Set before the engine starts, so what it looks for under the data home comes from the empty
    // temporary directory and not from the user's own files.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    VXEngine::sharedInstance().startupEngine();

    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({});
    editor.attachToCleaner(cleaner);
    StepSourceList *sources = editor.atomSources();
    // Adds the steps of one source row and sets parameters on the first of them. An index of -1
    // appends; the position is then the count before the insertion, because a condition adds two
    // steps and only its start takes the parameters.
    const auto add = [&](const QString &identifier, const QVariantMap &parameters, int at = -1) {
        const int first = at < 0 ? int(cleaner->mainSubroutine()->count()) : at;
        editor.addMultipleEntries(sources->arrayOfAtomDictionariesForIdentifier(identifier), at);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            cleaner->mainSubroutine()->objectAtIndex(first)->setParamValue(it.value(), it.key());
    };
    add("vermilox.find", { { "find", "colour" }, { "replace", "color" } });
    // Swaps the two captured numbers: "12-34" becomes "34-12".
    add("vermilox.find", { { "type", 1 }, { "find", "(\\d+)-(\\d+)" }, { "replace", "$2-$1" } });
    // Adds two steps, the start at index 2 and the end at index 3.
    add("vermilox.if.match.text", { { "find", "quick" } });
    // Inside the block, before its end.
    add("vermilox.text.titlecase", {}, 3);
    // Inserting at index 3 pushed the block's end to 4, so the title case step stands between
    // start and end.
    ASSERT_EQ(cleaner->mainSubroutine()->count(), 5);
    EXPECT_EQ(cleaner->mainSubroutine()->objectAtIndex(4)->identifier(), "vermilox.if.end");

    // The first find turns "colour" into "color" and the second swaps the numbers. The condition
    // then matches "quick", and title case changes that word alone.
    const vx::AttributedString result = CleanerLibrary::sharedInstance().testCleaner(
        cleaner->dictionary(), vx::AttributedString("the quick colour 12-34"));
    // The block works on what its condition matched.
    EXPECT_EQ(result.string(), "the Quick color 34-12");
    // Without "quick" the block is skipped, so "slow" keeps its small letter and only the spelling
    // changes.
    const vx::AttributedString untouched = CleanerLibrary::sharedInstance().testCleaner(
        cleaner->dictionary(), vx::AttributedString("a slow colour"));
    EXPECT_EQ(untouched.string(), "a slow color");

    // The engine is shared by all tests, so the source and actions it took from the temporary
    // directory are dropped before that directory is deleted.
    ActionEngine::shared().setCustomCleanerSource(nullptr);
    ActionEngine::shared().resetActions();
    qputenv("XDG_DATA_HOME", saved);
}

// Renders the editor with a few steps to a PNG for a person to look at:
// VX_CCEDITOR_SNAPSHOT=<file>.
TEST(CleanerStepEditor, RendersOffscreen)
{
    SubroutineEditor editor;
    VXCleanerPtr cleaner = cleanerWithSteps({ "vermilox.find", "vermilox.if.match.text",
        "vermilox.find.multiple", "vermilox.if.end", "vermilox.text.wrap" });
    // Index 2 is the step with several find and replace pairs; two pairs give its box rows to
    // draw.
    cleaner->mainSubroutine()->objectAtIndex(2)->setParamValue(
        QVariantList { QVariantMap { { "find", "teh" }, { "replace", "the" } },
            QVariantMap { { "find", "adn" }, { "replace", "and" } } },
        "find_array");
    editor.attachToCleaner(cleaner);
    editor.view()->resize(900, 700);
    editor.view()->show();
    editor.actionContentView()->setSelectionIndexes({ 0 });
    // The selection alone is set in the list; this call also brings the note field up to date for
    // the picture.
    editor.selectionChangedNotification({ 0 });
    const QImage image = editor.view()->grab().toImage();
    EXPECT_EQ(image.width(), 900);
    const QByteArray path = qgetenv("VX_CCEDITOR_SNAPSHOT");
    // A file is written only when the variable names one. Otherwise the test just checks that the
    // editor can be drawn at the width it was given.
    if (!path.isEmpty()) {
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(path)));
    }
}

} // namespace
