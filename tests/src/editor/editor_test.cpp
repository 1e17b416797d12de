/*
 * Exercises the step catalogue, the boxes and editors it makes for steps, and the list view that
 * lays the boxes out, selects them and takes drops. A step is made from a catalogue entry and
 * wrapped in a box; the tests then change the step or its controls and check that the other side,
 * the title and the height follow. RecordingStepEditor stands behind both box and list as their
 * delegate and keeps what they report. The catalogue, the cleaner library and the desktop hooks
 * are shared by the process, so a test that replaces their contents puts them back.
 */
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"
#include "src/editor/steps/stepeditor.h"
#include "src/editor/steps/steplistview.h"

#include "common/foundation/supportfolder.h"
#include "model/clientcleanerlibrary.h"
#include "model/sharedlistfile.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/workspace.h"
#include "src/editor/steps/bulkfindreplacestepeditor.h"
#include "src/engine/steps/steptable.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace
{

// All tests get the same instance, so definitions loaded by one are seen by the next until they
// are loaded again.
StepCatalogue &catalogue()
{
    return StepCatalogue::shared();
}

// Only for identifiers with an entry: the catalogue gives an empty dictionary for an unknown one,
// and the step would lose its identifier.
StepPtr newStep(const QString &identifier)
{
    return Step::atomWithDictionary(catalogue().atomDictionaryFromIdentifier(identifier));
}

// A step editor's stand-in: owns boxes for a list of steps and records what it is told.
class RecordingStepEditor : public QObject, public StepListViewDelegate, public StepBoxDelegate
{
public:
    // The boxes are owned here; `tagged` only points at some of them and is not deleted as well.
    ~RecordingStepEditor() override { qDeleteAll(boxes); }

    // An identifier without an entry becomes a bare step, so a list can also hold a step the
    // catalogue does not know.
    void setSteps(const QStringList &identifiers)
    {
        for (const QString &identifier : identifiers)
            append(catalogue().hasEntry(identifier) ? newStep(identifier)
                                                    : Step::atomWithIdentifier(identifier));
    }
    // A negative index appends. The box gets this object as its delegate before its view is asked
    // for.
    void append(const StepPtr &atom, int index = -1)
    {
        StepBox *box = catalogue().controllerFromActionAtom(atom);
        box->setDelegate(this);
        boxes.insert(index < 0 ? boxes.size() : index, box);
        // Views join the list only once it is attached. They are added in the order of the calls;
        // the order on screen comes from actionViewArray.
        if (list)
            list->addLayoutSubview(box->view(), false);
    }

    // The list's indexes for selection, tagging and dropping are positions in this array, so it
    // has to follow `boxes` exactly.
    QList<StepBoxView *> actionViewArray() const override
    {
        QList<StepBoxView *> views;
        for (StepBox *box : boxes)
            views << box->view();
        return views;
    }
    // The index moves on with each step, which keeps their order: two steps dropped at 2 land at 2
    // and 3. The whole batch counts as one change. The index must not be negative here, or the
    // first step would be appended and the second put at 0.
    void addMultipleEntries(const QVariantList &steps, int index) override
    {
        for (const QVariant &step : steps)
            append(Step::atomWithDictionary(step.toMap()), index++);
        ++changes;
    }
    void remove(StepBoxView *) override { }
    // Tags are pointers and not indexes, so boxes inserted between tagging and deleting do not
    // change which ones go.
    void deleteTaggedEntries() override
    {
        for (StepBox *box : std::as_const(tagged)) {
            // Taken out of `boxes` before it is deleted, or the destructor would delete it a
            // second time.
            boxes.removeOne(box);
            delete box;
        }
        tagged.clear();
    }
    void clearTag() override { tagged.clear(); }
    // Adds to the tags already set. Each index must be a valid position in `boxes`.
    void tagForDeletion(const std::set<int> &indexes) override
    {
        for (int i : indexes)
            tagged << boxes.at(i);
    }
    // The clipboard commands do nothing here; the tests hand mime data straight to the list.
    QVariantList clipRepresentation() const override { return {}; }
    void cut() override { }
    void copy() override { }
    void paste() override { }
    void duplicate() override { }
    void deleteItem() override { }
    // Every report is kept, also one that repeats the selection before it, so that a test can
    // count them.
    void selectionChangedNotification(const std::set<int> &selection) override
    {
        notified.push_back(selection);
    }
    // The const_cast is needed because the view is asked for through a pointer that is not const.
    // Without a list nothing is selected.
    bool isSelected(const StepBox *box) const override
    {
        return list && list->isSelected(const_cast<StepBox *>(box)->view());
    }
    // The tests know only kind 0; any other fails the test that is running.
    void updateChangeCount(int kind) override
    {
        EXPECT_EQ(kind, 0);
        ++changes;
    }

    // Links both ways. It has to come before setSteps, since boxes appended without a list never
    // get their views added to one.
    void attach(StepListView &view)
    {
        view.setDelegate(this);
        list = &view;
    }

    QStringList identifiers() const
    {
        QStringList ids;
        for (StepBox *box : boxes)
            ids << box->identifier();
        return ids;
    }

    // In the order of the list, from top to bottom.
    QList<StepBox *> boxes;
    QList<StepBox *> tagged;
    StepListView *list = nullptr;
    std::vector<std::set<int>> notified;
    // Counts reports from boxes and inserted batches alike.
    int changes = 0;
};

// The loop runs over the engine's own table, so a step added to the engine without a catalogue
// entry, texts or an editor fails here.
TEST(StepCatalogue, EveryEngineStepHasAnEntryAndARealBox)
{
    for (const QString &identifier : StepTable::commandMap().keys()) {
        SCOPED_TRACE(identifier.toStdString());
        ASSERT_TRUE(catalogue().hasEntry(identifier));
        // A missing name comes back as the identifier itself and a missing description as the
        // identifier with ".description", so equality would mean that the text is not there.
        EXPECT_NE(catalogue().nameFromIdentifier(identifier), identifier);
        EXPECT_NE(catalogue().descriptionFromIdentifier(identifier),
            identifier + QStringLiteral(".description"));
        const QVariantMap step = catalogue().atomDictionaryFromIdentifier(identifier);
        EXPECT_EQ(step.value("identifier").toString(), identifier);

        std::unique_ptr<StepBox> box(
            catalogue().controllerFromActionAtom(Step::atomWithDictionary(step)));
        // An editor class that cannot be found is replaced by a placeholder. The nib name and the
        // view's object name are both checked to rule that out.
        QWidget *editor = box->actionController()->view();
        EXPECT_NE(box->actionController()->nibName(), StepCatalogue::MissingNibName);
        EXPECT_NE(editor->objectName(), QStringLiteral("action-missing"));
        // Every default parameter the catalogue describes has its control; the find editors
        // show the search options and the rows their own way.
        const QHash<QString, QString> tailored = { { "type", "typePopup" },
            { "ignore_case", "findOptionsPopup" }, { "granularity", "findOptionsPopup" },
            { "regex_flags", "findOptionsPopup" }, { "find_array", "table" } };
        for (const QVariant &info :
            box->actionController()->entry().value("parameter_info").toList()) {
            // A control is found by an object name equal to the parameter's key. Keys with a
            // shared control are looked up by the name in the table, as "ignore_case" under
            // "findOptionsPopup"; for other keys the second search repeats the first.
            const QString key = info.toMap().value("key").toString();
            EXPECT_TRUE(editor->findChild<QWidget *>(key)
                || editor->findChild<QWidget *>(tailored.value(key, key)))
                << key.toStdString();
        }
        EXPECT_GE(box->view()->height(), StepBox::CollapsedHeight);
    }
}

TEST(StepCatalogue, RowsGroupingsAndNames)
{
    // Group headings stay in this list as rows that start with "#".
    const QStringList rows = catalogue().actionsSourceList();
    EXPECT_TRUE(rows.first().startsWith('#'));
    EXPECT_FALSE(rows.contains("vermilox.if.end")); // "*" rows are left out
    EXPECT_FALSE(rows.contains("*vermilox.if.end"));
    EXPECT_LT(rows.indexOf("vermilox.find"), rows.indexOf("vermilox.text.insert"));

    // The step that opens a block brings the one that closes it, so adding a condition gives a
    // complete block.
    EXPECT_EQ(catalogue().atomGroupingFromIdentifier("vermilox.if.match.text"),
        QStringList({ "vermilox.if.match.text", "vermilox.if.end" }));
    EXPECT_EQ(
        catalogue().atomGroupingFromIdentifier("vermilox.find"), QStringList { "vermilox.find" });
    EXPECT_EQ(catalogue().entryForIdentifier("vermilox.if.match.text").value("nibname"),
        "action-if-match-text");
    EXPECT_EQ(catalogue().nameAndDescriptionFromIdentifier("x.unknown"),
        "x.unknown : x.unknown.description");
    EXPECT_TRUE(catalogue().atomDictionaryFromIdentifier("x.unknown").isEmpty());
    // The "%@" is the place for the choice; a box puts the chosen name there, as in "Call
    // Subroutine: sub 2".
    EXPECT_EQ(
        StepCatalogue::localizedCustomizedActionTitle("vermilox.run.gosub"), "Call Subroutine: %@");
}

TEST(StepCatalogue, LoadingRulesAndTheMissingEditor)
{
    StepCatalogue &manager = catalogue();
    // Replaces the shared definitions with a small set: a heading, a hidden row, a step with a
    // parameter and a step whose editor class does not exist.
    manager.loadDefinitions(QVariantMap {
        { "_master", QVariantList { "#Head", "*hidden", "a.step", "b.step" } },
        { "_grouping", QVariantMap { { "a.step", QVariantList { "b.step" } } } },
        { "a.step", QVariantMap { { "parameters", QVariantMap { { "n", 1 } } } } },
        { "b.step", QVariantMap { { "classname", "NoSuchEditor" } } },
    });
    EXPECT_EQ(manager.actionsSourceList(), QStringList({ "#Head", "a.step", "b.step" }));
    // The definition holds no identifier of its own; loading fills it in from the key.
    EXPECT_EQ(manager.entryForIdentifier("a.step").value("identifier"), "a.step");
    EXPECT_EQ(
        manager.atomDictionaryFromIdentifier("a.step").value("parameters").toMap().value("n"), 1);

    // Neither an unknown step nor an unknown editor class leaves a step without its box.
    for (const QString id : { "b.step", "c.step" }) {
        // b.step has an entry with an unknown class and c.step has no entry at all; both must get
        // the placeholder editor.
        std::unique_ptr<StepBox> box(
            manager.controllerFromActionAtom(Step::atomWithIdentifier(id)));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->actionController()->nibName(), StepCatalogue::MissingNibName);
        EXPECT_EQ(box->actionController()->view()->objectName(), "action-missing");
        box->view();
        EXPECT_EQ(box->title(), id);
    }
    // Without an argument the program's own definitions are loaded again. If this were left out,
    // later tests would find only a.step and b.step.
    manager.loadDefinitions();
    EXPECT_TRUE(manager.hasEntry("vermilox.find"));
}

TEST(StepBox, ControlsWriteIntoTheStepAndOnlyKnownKeysMarkChanged)
{
    RecordingStepEditor editor;
    const StepPtr atom = newStep("vermilox.find");
    // The box belongs to this pointer and is not put into the editor's `boxes`, which would delete
    // it again.
    std::unique_ptr<StepBox> box(catalogue().controllerFromActionAtom(atom));
    box->setDelegate(&editor);
    box->view();

    auto *find = box->actionController()->view()->findChild<QLineEdit *>("find");
    ASSERT_TRUE(find);
    find->setText("abc");
    // setText does not emit textEdited, so the signal is sent by hand to stand for typing.
    emit find->textEdited("abc");
    EXPECT_EQ(atom->parameters().value("find"), "abc");
    EXPECT_EQ(editor.changes, 1);

    // A key the step did not hold when the box was made is written but not counted.
    atom->setParamValue(5, "extra");
    EXPECT_EQ(editor.changes, 1);
    // A change made elsewhere shows in the control.
    atom->setParamValue("xyz", "find");
    EXPECT_EQ(find->text(), "xyz");
    EXPECT_EQ(editor.changes, 2);
}

TEST(StepBox, EnableCollapseSizeAndTitle)
{
    RecordingStepEditor editor;
    const StepPtr atom = newStep("vermilox.find.multiple");
    std::unique_ptr<StepBox> box(catalogue().controllerFromActionAtom(atom));
    box->setDelegate(&editor);
    StepBoxView *view = box->view();
    const QString name = catalogue().nameFromIdentifier("vermilox.find.multiple");
    EXPECT_EQ(box->title(), name);
    const int expanded = view->height();
    EXPECT_GT(expanded, StepBox::CollapsedHeight);

    // Disabling also collapses the box and marks its title. Enabling must bring back the very
    // height it had before.
    box->setEnabled(false);
    EXPECT_TRUE(atom->collapsed());
    EXPECT_EQ(view->height(), StepBox::CollapsedHeight);
    EXPECT_EQ(box->title(), name + " - Disabled");
    EXPECT_GT(editor.changes, 0);
    box->setEnabled(true);
    EXPECT_FALSE(atom->collapsed());
    EXPECT_EQ(view->height(), expanded);
    EXPECT_EQ(box->title(), name);

    // Size and note do not count as changes; the size is clamped to 0 .. 4 x the editor.
    const int changes = editor.changes;
    box->setUserSize(-10);
    EXPECT_EQ(atom->userSize(), 0);
    box->setUserSize(1e6);
    EXPECT_EQ(atom->userSize(), 4 * box->defaultActionHeight());
    box->setUserNote("note");
    EXPECT_EQ(editor.changes, changes);

    // Ends of blocks, fixed cleaners and steps without parameters stay a title bar.
    for (const QString id :
        { "vermilox.if.end", "vermilox.applycleaner.static", "vermilox.text.delete" }) {
        std::unique_ptr<StepBox> bar(catalogue().controllerFromActionAtom(newStep(id)));
        // The request to open is made on purpose: the height has to stay that of the title bar,
        // and the button for opening stays hidden.
        bar->setCollapsed(false);
        EXPECT_EQ(bar->view()->height(), StepBox::CollapsedHeight) << id.toStdString();
        EXPECT_TRUE(bar->view()->findChild<QWidget *>("discloseButton")->isHidden());
    }
    std::unique_ptr<StepBox> end(catalogue().controllerFromActionAtom(newStep("vermilox.if.end")));
    // For the end of a block the request is not stored in the step either, so the step still says
    // it is collapsed.
    end->setCollapsed(false);
    EXPECT_TRUE(end->atom()->collapsed());

    // A box that is not resizeable ignores sizes.
    std::unique_ptr<StepBox> fixed(
        catalogue().controllerFromActionAtom(newStep("vermilox.text.wrap")));
    fixed->setUserSize(30);
    EXPECT_EQ(fixed->userSize(), 0);
}

// Without a choice the title is the step's plain name; with one it is the customized title with
// the choice filled in. A token that the library does not know is shown as it stands.
TEST(StepBox, ApplyStepsTitleTheChosenCleanerOrSubroutine)
{
    std::unique_ptr<StepBox> gosub(
        catalogue().controllerFromActionAtom(newStep("vermilox.run.gosub")));
    gosub->view();
    EXPECT_EQ(gosub->title(), catalogue().nameFromIdentifier("vermilox.run.gosub"));
    gosub->atom()->setParamValue("sub 2", "subroutine_name");
    EXPECT_EQ(gosub->title(), "Call Subroutine: sub 2");

    std::unique_ptr<StepBox> apply(
        catalogue().controllerFromActionAtom(newStep("vermilox.applycleaner")));
    apply->view();
    apply->atom()->setParamValue("#NOT-A-TOKEN", "cleaner_name"); // refreshes at once
    EXPECT_EQ(apply->title(), "Apply Cleaner: #NOT-A-TOKEN");
    apply->atom()->setParamValue("", "cleaner_name");
    EXPECT_EQ(apply->title(), catalogue().nameFromIdentifier("vermilox.applycleaner"));
}

// Publishes a library of two cleaners (a custom one under the name given, and UPPERCASE), and
// one more built-in cleaner that is not in the library group.
void publishLibrary(const QString &targetName)
{
    using namespace VXSharedListFile;
    // Only the tokens in this list become rows of the pop-up. The lowercase cleaner is described
    // below but not listed here, which makes it the case of a valid token outside the list.
    const QVariantList rich { QVariantMap { { ItemTokenKey, "uuid-target" } },
        QVariantMap { { ItemTokenKey, "#CONVERT_TO_UPPERCASE" } } };
    // The group gives the rows, the token table gives each token its name, and the reverse table
    // leads from a name in lower case back to its token. Each call publishes the tables anew with
    // the same tokens, so a second call with another name renames the target.
    ClientCleanerLibrary::sharedInstance().updateCleanerLists(QVariantMap {
        { MasterKey,
            QVariantList {
                QVariantMap { { GroupNameKey, "Library" }, { GroupRichListKey, rich } } } },
        { TokenInfoKey,
            QVariantMap { { "uuid-target", QVariantMap { { ItemNameKey, targetName } } },
                { "#CONVERT_TO_UPPERCASE", QVariantMap { { ItemNameKey, "UPPERCASE" } } },
                { "#CONVERT_TO_LOWERCASE", QVariantMap { { ItemNameKey, "lowercase" } } } } },
        { ReverseTokenInfoKey,
            QVariantMap { { targetName.toLower(), "uuid-target" },
                { "uppercase", "#CONVERT_TO_UPPERCASE" },
                { "lowercase", "#CONVERT_TO_LOWERCASE" } } },
    });
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The pop-up of an apply step lists names and stores tokens, so a renamed cleaner is still the
// one applied; a step of an older file that names its cleaner shows that cleaner unchanged.
TEST(StepBox, ApplyCleanerPopupStoresTheTokenAndShowsTheName)
{
    publishLibrary("Target Cleaner");
    // Empties the library on any way out, also when an ASSERT returns early.
    const auto restore = qScopeGuard(
        [] { ClientCleanerLibrary::sharedInstance().updateCleanerLists(QVariantMap()); });
    std::unique_ptr<StepBox> box(
        catalogue().controllerFromActionAtom(newStep("vermilox.applycleaner.static")));
    QWidget *view = box->view();
    // Shown, and the pop-up focused below, so that key presses reach it as they would from a user.
    view->show();
    auto *combo = view->findChild<QComboBox *>("cleaner_name");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(
        itemTexts(combo), QStringList({ vx::localized("None"), "Target Cleaner", "UPPERCASE" }));

    // Chosen with the keyboard.
    combo->setFocus();
    // The first row is "None", so one step down chooses the first cleaner.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(box->atom()->parameters().value("cleaner_name"), "uuid-target");
    EXPECT_EQ(box->title(), "Apply Cleaner: Target Cleaner");

    // The target renamed: the same token, the new name in the pop-up and the title.
    publishLibrary("Renamed Target");
    // The editor is told of the new library by this call, after the tables have been replaced.
    box->actionController()->updatedLibrary();
    EXPECT_EQ(combo->currentText(), "Renamed Target");
    EXPECT_EQ(box->title(), "Apply Cleaner: Renamed Target");
    EXPECT_EQ(box->atom()->parameters().value("cleaner_name"), "uuid-target");

    // The count is that of the pop-up's rows: "None" and two cleaners make 3, and a token outside
    // the list adds a row of its own, which makes 4.
    struct Case {
        const char *stored;
        QString shown;
        int count;
    };
    const Case cases[] = {
        { "Renamed Target", "Renamed Target", 3 }, // an older step holding the name
        { "#CONVERT_TO_UPPERCASE", "UPPERCASE", 3 },
        { "#CONVERT_TO_LOWERCASE", "lowercase", 4 }, // outside the list: its name, not its token
    };
    for (const Case &c : cases) {
        box->atom()->setParamValue(QString::fromUtf8(c.stored), "cleaner_name");
        EXPECT_EQ(combo->currentText(), c.shown) << c.stored;
        EXPECT_EQ(combo->count(), c.count) << c.stored;
        // Showing a step must not rewrite it: one that holds a cleaner's name still holds the name
        // and not the token.
        EXPECT_EQ(box->atom()->parameters().value("cleaner_name"), c.stored);
    }
}

// A box delegate whose list of sub-routines the test can change between calls.
class SubroutineHost : public StepBoxDelegate
{
public:
    QStringList subroutineList() const override { return routines; }
    QStringList routines;
};

// The title of a sub-routine call names the routine chosen, and a new list of sub-routines
// keeps showing the routine the step calls.
TEST(StepBox, CallSubroutineFollowsTheChoiceAndTheListChanges)
{
    // Declared before the box, so that it outlives the box that points to it.
    SubroutineHost host;
    host.routines = { "main", "sub 1", "sub 2" };
    std::unique_ptr<StepBox> box(
        catalogue().controllerFromActionAtom(newStep("vermilox.run.gosub")));
    box->setDelegate(&host);
    QWidget *view = box->view();
    view->show();
    auto *combo = view->findChild<QComboBox *>("subroutine_name");
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // Starts from "main" in row 0, so that two steps down reach "sub 2".
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(box->atom()->parameters().value("subroutine_name"), "sub 2");
    EXPECT_EQ(box->title(), "Call Subroutine: sub 2");

    host.routines = { "main", "sub 0", "sub 2" };
    box->actionController()->updatedSubroutineList();
    EXPECT_EQ(itemTexts(combo), host.routines);
    EXPECT_EQ(combo->currentText(), "sub 2");
    // The routine gone: the step still shows the one it calls.
    host.routines = { "main", "sub 0" };
    box->actionController()->updatedSubroutineList();
    // Were the pop-up to fall back to another row, opening a cleaner could silently change which
    // routine it calls.
    EXPECT_EQ(combo->currentText(), "sub 2");
    EXPECT_EQ(box->atom()->parameters().value("subroutine_name"), "sub 2");
}

// A find step switched to regular expressions gets a title from the string table, and its find
// field has the shared find menus beside it.
TEST(FindStepEditor, RegexTitlesAndTheSharedFindMenus)
{
    for (const char *identifier :
        { "vermilox.find", "vermilox.if.match.text", "vermilox.if.match.text.line" }) {
        SCOPED_TRACE(identifier);
        std::unique_ptr<StepBox> box(catalogue().controllerFromActionAtom(newStep(identifier)));
        QWidget *view = box->view();
        auto *typePopup = view->findChild<QComboBox *>("typePopup");
        ASSERT_NE(typePopup, nullptr);
        const QString plainTitle = box->title();
        typePopup->setFocus();
        // One step down moves the search type from 0 to 1, regular expressions.
        QTest::keyClick(typePopup, Qt::Key_Down);
        ASSERT_EQ(box->atom()->parameters().value("type").toLongLong(), 1);
        EXPECT_NE(box->title(), plainTitle);
        // A text missing from the table would show its key, which contains "vermilox.".
        EXPECT_FALSE(box->title().contains("vermilox.")) << box->title().toStdString();
        EXPECT_EQ(box->title(),
            catalogue().localizedActionString(QString::fromLatin1(identifier) + ".alt"));
        for (const char *button : { "historyButton", "grepButton", "insertSpecialButton" })
            EXPECT_NE(view->findChild<QToolButton *>(button), nullptr) << button;
    }

    // A character from the insert menu lands in the find field and in the step.
    std::unique_ptr<StepBox> box(catalogue().controllerFromActionAtom(newStep("vermilox.find")));
    QWidget *view = box->view();
    view->show();
    auto *editor = qobject_cast<CleanerFindStepEditor *>(box->actionController());
    ASSERT_NE(editor, nullptr);
    editor->findField()->setFocus();
    QMenu *insert = editor->insertMenu();
    insert->popup(view->mapToGlobal(QPoint(0, 0)));
    // Takes the first enabled row that carries a value. Separators and rows without a value are
    // passed over, since there would be nothing to compare with the field.
    QAction *chosen = nullptr;
    for (QAction *action : insert->actions())
        if (!chosen && action->isEnabled() && !action->isSeparator()
            && action->data().toMap().contains("value"))
            chosen = action;
    ASSERT_NE(chosen, nullptr);
    const QString value = chosen->data().toMap().value("value").toString();
    // Made the active row first, so that Return triggers this one.
    insert->setActiveAction(chosen);
    QTest::keyClick(insert, Qt::Key_Return);
    EXPECT_EQ(editor->findField()->text(), value);
    EXPECT_EQ(box->atom()->parameters().value("find").toString(), value);

    // The recent-searches menu opens with its rows (or its "none" row).
    QMenu *history = editor->historyMenu();
    history->popup(view->mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(history->actions().isEmpty());
    history->close();
}

TEST(StepEditorBase, FontTraitsAndWorkflows)
{
    const StepPtr font = newStep("vermilox.style.text.font");
    std::unique_ptr<StepBox> box(catalogue().controllerFromActionAtom(font));
    // The traits are cleared only when the font is set to plain: bold survives the first call,
    // where plain is off, and both bold and italic are 0 after the second.
    font->setParamValue(true, "font_bold");
    font->setParamValue(false, "font_plain");
    box->actionController()->clearFontTraits();
    EXPECT_EQ(font->parameters().value("font_bold"), true);
    font->setParamValue(true, "font_plain");
    box->actionController()->clearFontTraits();
    EXPECT_EQ(font->parameters().value("font_bold").toLongLong(), 0);
    EXPECT_EQ(font->parameters().value("font_italic").toLongLong(), 0);

    const QString folder = DirectoryLocations::applicationSupportSubDirectory("Workflows");
    ASSERT_FALSE(folder.isEmpty());
    QDir(folder).mkpath("nested");
    // The unnamed file object is closed at the end of the statement, which leaves an empty file
    // behind.
    QFile(folder + "/nested/Tidy.workflow").open(QIODevice::WriteOnly);
    QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
    // Workflows in nested folders are listed by their path from the folder, and files of other
    // kinds are left out.
    EXPECT_EQ(StepEditor::workflowList(), QStringList { "nested/Tidy.workflow" });

    QTemporaryDir outside;
    QFile(outside.filePath("Out.workflow")).open(QIODevice::WriteOnly);
    // The link lies inside the folder but leads to a file outside it, so the path has to be judged
    // by its target and not by its name.
    QFile::link(outside.filePath("Out.workflow"), folder + "/Link.workflow");

    QList<QUrl> opened;
    int beeps = 0;
    // The hooks record what would be opened and count the beeps, and nothing is started on the
    // desktop.
    vx::Workspace::setDesktopHooks({ [&](const QUrl &url) {
                                        opened << url;
                                        return true;
                                    },
        [&] {
            ++beeps;
            return true;
        } });
    const StepPtr run = newStep("vermilox.run.workflow");
    std::unique_ptr<StepBox> runBox(catalogue().controllerFromActionAtom(run));
    EXPECT_FALSE(runBox->actionController()->editCurrentWorkflow()); // nothing chosen: nothing
    EXPECT_EQ(beeps, 0);
    // A folder, a missing file and ways out of the folder beep.
    for (const QString name :
        { "nested", "Gone.workflow", "../Workflows/../../x.workflow", "Link.workflow" }) {
        run->setParamValue(name, "workflow_name");
        EXPECT_FALSE(runBox->actionController()->editCurrentWorkflow()) << name.toStdString();
    }
    // One beep for each of the four names refused; the empty choice before them made none.
    EXPECT_EQ(beeps, 4);
    EXPECT_TRUE(opened.isEmpty());
    run->setParamValue("nested/Tidy.workflow", "workflow_name");
    EXPECT_TRUE(runBox->actionController()->editCurrentWorkflow());
    ASSERT_EQ(opened.size(), 1);
    // The path handed over is the canonical one, with links resolved, so the expected path is
    // resolved too.
    EXPECT_EQ(opened.first().toLocalFile(),
        QFileInfo(folder + "/nested/Tidy.workflow").canonicalFilePath());
    // The hooks refer to locals of this test and must be gone before it returns.
    vx::Workspace::setDesktopHooks({});
}

TEST(StepList, LayoutIndentsOpenBlocks)
{
    RecordingStepEditor editor;
    StepListView list;
    editor.attach(list);
    list.resize(500, 300);
    editor.setSteps({ "vermilox.if.match.text", "vermilox.find", "vermilox.if.end" });
    list.layoutViews();

    // Reads the geometry anew on each call, since every layout may move the boxes.
    const auto frames = [&] {
        QList<QRect> out;
        for (StepBoxView *view : editor.actionViewArray())
            out << view->geometry();
        return out;
    };
    // The margin is 15 on both sides, so a box at the top level is 500 - 15 - 15 = 470 wide.
    // Inside a block the left edge moves by another 15, to 30, and the width drops to 455. The
    // closing step is back at the outer level.
    QList<QRect> f = frames();
    EXPECT_EQ(f[0].x(), 15);
    EXPECT_EQ(f[1].x(), 30);
    EXPECT_EQ(f[2].x(), 15);
    EXPECT_EQ(f[0].width(), 470);
    EXPECT_EQ(f[1].width(), 455);
    EXPECT_EQ(f[2].width(), 470);
    EXPECT_EQ(f[0].y(), 15);
    // QRect's bottom is the last row inside the box, so 1 leads to the row after it and 2 is the
    // gap between boxes.
    EXPECT_EQ(f[1].y(), f[0].bottom() + 1 + 2);
    // The top margin, the three boxes and three gaps of 2, with at least 200 free below the last
    // box.
    EXPECT_GE(list.height(), 15 + f[0].height() + f[1].height() + f[2].height() + 6 + 200);

    // A disabled conditional neither indents nor outdents.
    editor.boxes[0]->setEnabled(false);
    list.layoutViews();
    f = frames();
    EXPECT_EQ(f[1].x(), 15);

    // Insertion index: boxes whose middle lies at or above the point come first.
    EXPECT_EQ(list.calculateInsertionPoint(QPoint(50, 0)), 0);
    // One pixel below the middle of the first box is enough to insert after it; a point below all
    // three boxes gives 3, the end of the list.
    EXPECT_EQ(list.calculateInsertionPoint(QPoint(50, f[0].center().y() + 1)), 1);
    EXPECT_EQ(list.calculateInsertionPoint(QPoint(50, f[2].bottom() + 50)), 3);

    // A setDelegate with an object of the wrong kind is refused and logged.
    QObject stranger;
    // A plain QObject lacks the delegate's interface, so the delegate set before stays in place.
    list.setDelegate(&stranger);
    EXPECT_EQ(list.delegate(), &editor);
}

// The second argument of select stands for Shift and the third for Ctrl. The calls build on each
// other, so their order must be kept.
TEST(StepList, SelectionWithShiftAndCtrl)
{
    RecordingStepEditor editor;
    StepListView list;
    editor.attach(list);
    list.resize(500, 300);
    editor.setSteps({ "vermilox.find", "vermilox.text.delete", "vermilox.text.wrap",
        "vermilox.line.sort", "vermilox.text.tag" });
    const QList<StepBoxView *> v = editor.actionViewArray();
    using Set = std::set<int>;

    list.select(v[2], true, false); // Shift without an anchor adds nothing
    EXPECT_EQ(list.selection(), Set {});
    list.select(v[1], false, false);
    EXPECT_EQ(list.selection(), Set { 1 });
    list.select(v[3], true, false); // below the anchor: the whole range
    EXPECT_EQ(list.selection(), Set({ 1, 2, 3 }));
    list.select(v[0], true, false); // above the new anchor: up to it, without it
    EXPECT_EQ(list.selection(), Set({ 0, 1, 2, 3 }));
    list.select(v[2], false, false); // a selected box keeps the selection
    EXPECT_EQ(list.selection(), Set({ 0, 1, 2, 3 }));
    // Ctrl on a selected box takes it out and leaves the others as they are.
    list.select(v[1], false, true);
    EXPECT_EQ(list.selection(), Set({ 0, 2, 3 }));
    // No box means a click beside the boxes: with Shift the selection stays, and without it the
    // selection is cleared.
    list.select(nullptr, true, false);
    EXPECT_EQ(list.selection(), Set({ 0, 2, 3 }));
    list.select(nullptr, false, false);
    EXPECT_EQ(list.selection(), Set {});
    // Eight calls of select give eight reports, also those that changed nothing.
    EXPECT_EQ(editor.notified.size(), 8u);
    // The box's own flag has to follow the list: it was selected until the last call.
    EXPECT_TRUE(editor.boxes[0]->selected() == false);
}

TEST(StepList, DropsInsertMoveAndCopy)
{
    RecordingStepEditor editor;
    StepListView list;
    editor.attach(list);
    list.resize(500, 300);
    editor.setSteps({ "vermilox.find", "vermilox.text.delete" });

    const QVariantList fresh { catalogue().atomDictionaryFromIdentifier("vermilox.text.wrap") };
    // Steps dragged from the catalogue are always new to the list, so they are copied.
    std::unique_ptr<QMimeData> source(
        StepListView::mimeDataForSteps(StepListView::SourceType, fresh));
    EXPECT_EQ(list.dropActionFor(source.get(), false), Qt::CopyAction);
    // Index 2 is the end of a list of two steps.
    list.performDrop(source.get(), false, 2);
    EXPECT_EQ(editor.identifiers(),
        QStringList({ "vermilox.find", "vermilox.text.delete", "vermilox.text.wrap" }));

    // A move within the list: copies at the index, the originals go, the selection clears.
    list.setSelectionIndexes({ 0 });
    std::unique_ptr<QMimeData> moved(StepListView::mimeDataForSteps(
        StepListView::CopyType, { editor.boxes[0]->atom()->dictionary() }));
    // The second argument says whether the drag began in this list. The same data is a move there
    // and a copy anywhere else.
    EXPECT_EQ(list.dropActionFor(moved.get(), true), Qt::MoveAction);
    EXPECT_EQ(list.dropActionFor(moved.get(), false), Qt::CopyAction);
    // The index counts the boxes as they stand before the original is removed: the copy goes in at
    // 3, behind the third box, and ends at 2 once the first box is gone.
    list.performDrop(moved.get(), true, 3);
    EXPECT_EQ(editor.identifiers(),
        QStringList({ "vermilox.text.delete", "vermilox.text.wrap", "vermilox.find" }));
    EXPECT_FALSE(list.hasSelection());

    // From another list: a copy.
    list.performDrop(moved.get(), false, 0);
    EXPECT_EQ(editor.identifiers().first(), "vermilox.find");
    // Three steps and the copy make four: nothing is removed when the drag comes from another
    // list.
    EXPECT_EQ(editor.identifiers().size(), 4);

    QMimeData other;
    other.setText("plain");
    EXPECT_EQ(list.dropActionFor(&other, false), Qt::IgnoreAction);
}

// Renders a few boxes to a PNG for a person to look at: VX_EDITOR_SNAPSHOT=<file>.
TEST(StepList, RendersOffscreen)
{
    RecordingStepEditor editor;
    StepListView list;
    editor.attach(list);
    list.resize(520, 300);
    // The mix covers an indented block, a disabled box, a selected box and a step the catalogue
    // does not know.
    editor.setSteps({ "vermilox.if.match.text", "vermilox.find", "vermilox.text.wrap",
        "vermilox.if.end", "vermilox.style.text.underline", "x.unknown.step" });
    editor.boxes[2]->setEnabled(false);
    list.setSelectionIndexes({ 1 });
    list.layoutViews();
    const QImage image = list.grab().toImage();
    // The layout keeps the width it was given and raises the height above 300 to hold the boxes.
    EXPECT_EQ(image.width(), 520);
    EXPECT_GT(image.height(), 300);
    // With the variable unset the path is empty, so an ordinary run writes no file.
    const QByteArray path = qgetenv("VX_EDITOR_SNAPSHOT");
    if (!path.isEmpty()) {
        EXPECT_TRUE(image.save(QString::fromLocal8Bit(path)));
    }
}

} // namespace
