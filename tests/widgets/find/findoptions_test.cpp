/*
 * Drives the find menus and the search options through a fake delegate, without a real editor. The
 * history and the saved patterns are shared objects backed by the user defaults, so the history
 * fixture clears both around each test. The usual path is to have a helper refill a menu, trigger
 * one of its actions, and then look at what reached the delegate, the shared lists or the log. A
 * menu shows the state of its last refill, so a test refills it after a change before reading its
 * items. The options tests work the same way on a type popup, an options menu and a summary label.
 */
#include "widgets/find/findmenuhelper.h"
#include "widgets/find/textfinderhistory.h"
#include "widgets/find/textfinderoptionshelper.h"

#include "platform/core/log.h"
#include "platform/core/userdefaults.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// A delegate of the helpers, as the cleaner editor's find steps would be one.
struct FakeDelegate : TextFinderOptionsHelperDelegate {
    qint64 type = 0;
    bool ignore = false;
    qint64 gran = 0;
    quint64 flags = 0;
    QString find;
    // A recognisable starting text, so that a test can tell an untouched replace text from one
    // overwritten with an empty string.
    QString replace = QStringLiteral("kept");
    QWidget window;
    // Both fields are children of the window, which has to be declared before them and deletes
    // them with itself.
    QLineEdit *findEdit = new QLineEdit(&window);
    QLineEdit *replaceEdit = new QLineEdit(&window);
    int typeChanges = 0;
    int optionChanges = 0;

    qint64 findType() const override { return type; }
    void setFindType(qint64 t) override { type = t; }
    bool ignoreCase() const override { return ignore; }
    void setIgnoreCase(bool i) override { ignore = i; }
    qint64 granularity() const override { return gran; }
    void setGranularity(qint64 g) override { gran = g; }
    quint64 regexFlags() const override { return flags; }
    void setRegexFlags(quint64 f) override { flags = f; }
    QString findString() const override { return find; }
    void setFindString(const QString &s) override { find = s; }
    void setReplaceString(const QString &s) override { replace = s; }
    QLineEdit *findField() const override { return findEdit; }
    QLineEdit *replaceField() const override { return replaceEdit; }
    // The interface asks for a changeable widget from a const method, hence the cast on the member
    // held by value.
    QWidget *parentWindow() const override { return const_cast<QWidget *>(&window); }
    void typeChangedNotification() override { ++typeChanges; }
    void optionsChangedNotification() override { ++optionChanges; }
};

// Type 0 is the plain text search and type 1 the regular expression, as the tests below use them.
// Options not set here keep the defaults of the parameters object.
TextFinderParams search(const QString &find, const QString &replace = {}, qint64 type = 0)
{
    TextFinderParams params;
    params.setFindValue(find);
    params.setReplaceValue(replace);
    params.setSearchType(type);
    return params;
}

// Keeps the order of the stored list, which runs from oldest to newest; the menus show it the
// other way round.
QStringList findValues(const QVariantList &list)
{
    QStringList values;
    for (const QVariant &entry : list)
        values << entry.toMap().value(QStringLiteral("findValue")).toString();
    return values;
}

// Leaves out separators, so that indexes count only real items. Tests that care about separators
// look at the menu's own actions instead.
QList<QAction *> itemsOf(QMenu &menu)
{
    QList<QAction *> items = menu.actions();
    items.removeIf([](QAction *item) { return item->isSeparator(); });
    return items;
}

// The shared lists outlive a test, so they are emptied before it, against leftovers from earlier
// ones, and after it, so nothing is passed on.
class FindHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TextFinderHistory::shared().clearAll();
        TextFinderGrepMenu::shared().clearAll();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(FindHistoryTest, RepeatedSearchMovesToNewestAndReplaceEntriesAreDistinct)
{
    TextFinderHistory &history = TextFinderHistory::shared();
    history.addFindHistoryItem(search(QStringLiteral("a")));
    history.addFindHistoryItem(search(QStringLiteral("b")));
    // This replace text is dropped before the comparison, so the entry equals the first "a" and
    // moves it to the end instead of adding a third.
    history.addFindHistoryItem(search(QStringLiteral("a"), QStringLiteral("ignored")));
    EXPECT_EQ(findValues(history.itemsArray()), QStringList({ "b", "a" }));
    // A find-only entry drops its replace text; with a replace text it is another entry.
    EXPECT_EQ(history.itemsArray().last().toMap().value("replaceValue").toString(), QString());
    history.addReplaceHistoryItem(search(QStringLiteral("a"), QStringLiteral("x")));
    EXPECT_EQ(findValues(history.itemsArray()), QStringList({ "b", "a", "a" }));

    // Another pane reads the same history from the defaults.
    QMenu menu;
    FakeDelegate delegate;
    // The arguments are the history menu, the saved patterns menu and the delegate. A menu a test
    // has no use for is passed as null.
    FindMenuHelper helper(&menu, nullptr, &delegate);
    helper.menuNeedsUpdate(&menu, {});
    const QList<QAction *> items = itemsOf(menu);
    ASSERT_EQ(items.size(), 3);
    // Newest first; the find-and-replace entry shows what it replaces with.
    EXPECT_EQ(items[0]->text(), QStringLiteral("a \u2192 x"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("a"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("b"));
    EXPECT_TRUE(items[0]->toolTip().contains(QStringLiteral("x")));
    // An entry without a replace text still gets a tooltip, which says so in words.
    EXPECT_TRUE(items[1]->toolTip().contains(QStringLiteral("nothing")));

    // A user's "&" is shown, never taken for a mnemonic.
    history.addReplaceHistoryItem(search(QStringLiteral("R&D"), QStringLiteral("R & D")));
    helper.menuNeedsUpdate(&menu, {});
    // Qt reads a single "&" in an action's text as a mnemonic and shows a doubled one as a plain
    // "&", so both texts must arrive doubled.
    EXPECT_EQ(itemsOf(menu)[0]->text(), QStringLiteral("R&&D \u2192 R && D"));
}

TEST_F(FindHistoryTest, LimitDropsOldestAboveOne)
{
    // With a limit of 3 the fourth entry pushes out "1". Limits of 1 and 0 do not cut the list at
    // all, so all four entries stay.
    for (const auto &[limit, expected] :
        std::initializer_list<std::pair<int, QStringList>> { { 3, { "2", "3", "4" } },
            { 1, { "1", "2", "3", "4" } }, { 0, { "1", "2", "3", "4" } } }) {
        vx::UserDefaults::standard().setInteger(limit, QStringLiteral("SearchHistoryLimit"));
        TextFinderHistory::shared().clearAll();
        for (const char *value : { "1", "2", "3", "4" })
            TextFinderHistory::shared().addFindHistoryItem(search(QString::fromLatin1(value)));
        EXPECT_EQ(findValues(TextFinderHistory::shared().itemsArray()), expected) << limit;
    }
    // The limit lives in the shared defaults and is not covered by the fixture's clearing, so it
    // is removed here for the tests that follow.
    vx::UserDefaults::standard().removeObject(QStringLiteral("SearchHistoryLimit"));
}

TEST_F(FindHistoryTest, EmptyHistoryMenuAndChoosingAnEntry)
{
    QMenu menu;
    FakeDelegate delegate;
    FindMenuHelper helper(&menu, nullptr, &delegate);
    helper.menuNeedsUpdate(&menu, {});
    // An empty history still gives one item, a disabled notice, so the menu does not open blank.
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("No search history"));
    EXPECT_FALSE(menu.actions()[0]->isEnabled());

    // Every option differs from the delegate's starting value, so a setting that is not handed
    // over shows up below.
    TextFinderParams params = search(QStringLiteral("\\d+"), QString(), 1);
    params.setSearchIgnoreCase(true);
    params.setSearchRegexFlags(16);
    params.setSearchGranularity(2);
    TextFinderHistory::shared().addFindHistoryItem(params);
    helper.menuNeedsUpdate(&menu, {});
    ASSERT_EQ(itemsOf(menu).size(), 1);
    vx::LogCapture log;
    itemsOf(menu)[0]->trigger();
    EXPECT_EQ(delegate.find, QStringLiteral("\\d+"));
    EXPECT_EQ(
        delegate.replace, QStringLiteral("kept")); // an empty stored replace text is not taken
    EXPECT_EQ(delegate.type, 1);
    EXPECT_TRUE(delegate.ignore);
    EXPECT_EQ(delegate.flags, 16u);
    EXPECT_EQ(delegate.gran, 2);
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("Set Find Params:")));
}

TEST_F(FindHistoryTest, SavedPatternsMenuSaveChooseAndClear)
{
    QMenu menu;
    FakeDelegate delegate;
    FindMenuHelper helper(nullptr, &menu, &delegate);
    helper.menuNeedsUpdate(&menu, {});
    QList<QAction *> items = itemsOf(menu);
    // Without saved patterns only the two commands are listed; the patterns come in front of them
    // later.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Save..."));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Clear"));
    EXPECT_EQ(menu.actions().size(), 2); // no separator without patterns

    // Save... names the delegate's find text in a sheet on its window.
    delegate.find = QStringLiteral("[0-9]+");
    items[0]->trigger();
    // The namer is open while the test goes on, since triggering the item does not wait for an
    // answer. The pattern is stored only once the namer is accepted.
    ASSERT_NE(helper.namer(), nullptr);
    EXPECT_EQ(helper.namer()->parentWidget(), &delegate.window);
    EXPECT_EQ(helper.namer()->grepString(), QStringLiteral("[0-9]+"));
    helper.namer()->setTitle(QStringLiteral("Digits"));
    helper.namer()->accept();
    // Once more, through the menu again.
    helper.menuNeedsUpdate(&menu, {});
    // The saved pattern now takes index 0 and has pushed "Save..." to index 1, which the tag on
    // the next line confirms.
    itemsOf(menu)[1]->trigger();
    EXPECT_EQ(findMenuItemTag(itemsOf(menu)[1]), TextFinderGrepMenu::SaveTag);
    ASSERT_NE(helper.namer(), nullptr);
    helper.namer()->setTitle(QStringLiteral("Digits"));
    helper.namer()->accept();

    helper.menuNeedsUpdate(&menu, {});
    items = itemsOf(menu);
    // Two patterns, then "Save..." at index 2 and "Clear" at index 3.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Digits"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Digits")); // saved twice, listed twice
    delegate.find.clear();
    delegate.type = 0;
    items[1]->trigger();
    EXPECT_EQ(delegate.find, QStringLiteral("[0-9]+"));
    EXPECT_EQ(delegate.type, 0); // the type is left as it was

    items[3]->trigger(); // Clear
    // Clearing removes the key from the defaults; an empty list left behind would still be a valid
    // value.
    EXPECT_FALSE(
        vx::UserDefaults::standard().objectForKey(QStringLiteral("SearchRegexMenu")).isValid());

    vx::LogCapture log;
    // The saved patterns refuse entries meant for the search history: the call only logs a
    // warning. The list was cleared above, so it must still be empty.
    TextFinderGrepMenu::shared().addHistoryItem(search(QStringLiteral("x")), true);
    EXPECT_TRUE(TextFinderGrepMenu::shared().itemsArray().isEmpty());
    EXPECT_TRUE(log.lines().join(u'\n').contains(
        QStringLiteral("Warning: Cannot call addHistoryItem:findOnly: on GrepMenu object")));
}

TEST_F(FindHistoryTest, CancelledNamerSavesNothing)
{
    QMenu menu;
    FakeDelegate delegate;
    FindMenuHelper helper(nullptr, &menu, &delegate);
    helper.menuNeedsUpdate(&menu, {});
    itemsOf(menu)[0]->trigger();
    ASSERT_NE(helper.namer(), nullptr);
    helper.namer()->cancel();
    // Two items are the bare commands, "Save..." and "Clear"; a stored pattern would add to them.
    EXPECT_TRUE(TextFinderGrepMenu::shared().menuItemsArray(&menu).size() == 2);
}

// Sets up a helper with the controls it works on. The helper holds pointers to the other members,
// so it is declared last and destroyed first.
class OptionsHelperTest : public ::testing::Test
{
protected:
    FakeDelegate delegate;
    QComboBox type;
    QToolButton options;
    QMenu menu;
    QLabel label;
    std::unique_ptr<TextFinderOptionsHelper> helper;

    void SetUp() override
    {
        TextFinderOptionsHelper::populateTypePopup(&type);
        TextFinderOptionsHelper::populateOptionsMenu(&menu);
        // The helper is given the button but not the menu, so the menu has to be attached before
        // the helper is built.
        options.setMenu(&menu);
        helper = std::make_unique<TextFinderOptionsHelper>(&type, &options, &label, &delegate);
    }
    // Finds an action by its tag, because the position and the text of an item may change; null if
    // no action has it.
    QAction *item(int tag)
    {
        for (QAction *action : menu.actions())
            if (findMenuItemTag(action) == tag)
                return action;
        return nullptr;
    }
};

TEST_F(OptionsHelperTest, LabelSumsUpTheOptions)
{
    struct Case {
        qint64 type;
        bool ignore;
        qint64 granularity;
        quint64 flags;
        const char *label;
    };
    // For type 1 the label uses letters: 16 is m, 8 is s, 32 is w and 4 is x, with "none" if no
    // flag is set. For type 0 it uses words and takes no notice of the flags, as the row with 16
    // and "contains" shows. An unknown type such as 5 gives an empty label.
    for (const Case &c :
        { Case { 1, true, 0, 16 | 4, "i, m, x" }, Case { 1, true, 0, 0, "i, none" },
            Case { 1, false, 0, 8 | 32, "s, w" }, Case { 0, true, 2, 0, "ignore case, full word" },
            Case { 0, false, 0, 16, "contains" }, Case { 5, true, 0, 0, "" } }) {
        delegate.type = c.type;
        delegate.ignore = c.ignore;
        delegate.gran = c.granularity;
        delegate.flags = c.flags;
        // The delegate was changed directly, which the helper cannot notice, so the label is
        // refreshed by hand.
        helper->updateOptionsLabel();
        EXPECT_EQ(label.text(), QString::fromLatin1(c.label)) << c.label;
    }
}

TEST_F(OptionsHelperTest, ItemsToggleOptionsAndAreEnabledByType)
{
    item(TextFinderOptionsHelper::IgnoreCaseTag)->trigger();
    EXPECT_TRUE(delegate.ignore);
    // Granularity items carry the base tag plus their value, so this one stores 3, shown as "ends
    // with".
    item(TextFinderOptionsHelper::GranularityTag + 3)->trigger();
    EXPECT_EQ(delegate.gran, 3);
    EXPECT_EQ(delegate.optionChanges, 2);
    EXPECT_EQ(label.text(), QStringLiteral("ignore case, ends with"));

    QAction *multiline = item(TextFinderOptionsHelper::MultilineTag);
    QAction *wholeWord = item(TextFinderOptionsHelper::GranularityTag + 2);
    // Enabled and checked states are brought up to date by this call, so it is repeated after each
    // change before the item is looked at.
    helper->validateMenuItem(multiline);
    helper->validateMenuItem(wholeWord);
    EXPECT_FALSE(multiline->isEnabled());
    EXPECT_TRUE(wholeWord->isEnabled());
    // The item is allowed for this type but not chosen: the granularity is 3, not 2.
    EXPECT_FALSE(wholeWord->isChecked());

    // Choosing the regular-expression type.
    type.setCurrentIndex(1);
    // Changing the index from code does not send this signal, which Qt reserves for a choice by
    // the user, so the test sends it itself.
    emit type.activated(1);
    EXPECT_EQ(delegate.type, 1);
    EXPECT_EQ(delegate.typeChanges, 1);
    helper->validateMenuItem(multiline);
    helper->validateMenuItem(wholeWord);
    EXPECT_TRUE(multiline->isEnabled());
    EXPECT_FALSE(wholeWord->isEnabled());
    for (int tag : { TextFinderOptionsHelper::MultilineTag, TextFinderOptionsHelper::DotAllTag,
             TextFinderOptionsHelper::UnicodeWordsTag, TextFinderOptionsHelper::CommentsTag })
        item(tag)->trigger();
    // Each item adds its own bit and leaves the others alone: 16 + 8 + 32 + 4 = 60.
    EXPECT_EQ(delegate.flags, quint64(16 | 8 | 32 | 4));
    helper->validateMenuItem(multiline);
    EXPECT_TRUE(multiline->isChecked());
    multiline->trigger();
    // A second trigger takes only its own bit away, 60 - 16 = 44. The "i" in the label dates from
    // the first step, as changing the type keeps the ignore-case setting.
    EXPECT_EQ(delegate.flags, quint64(8 | 32 | 4));
    EXPECT_EQ(label.text(), QStringLiteral("i, s, w, x"));
}

TEST_F(FindHistoryTest, InsertMenuFollowsTypeAndFieldAndWrapsSelection)
{
    QMenu insert;
    FakeDelegate delegate;
    FindMenuHelper helper(nullptr, nullptr, &insert, &delegate);
    ASSERT_FALSE(FindMenuHelper::insertTable().isEmpty());
    // The texts are trimmed before they are compared, so leading or trailing spaces in the menu do
    // not matter here.
    auto titles = [&insert] {
        QStringList list;
        for (QAction *item : insert.actions())
            if (!item->isSeparator())
                list << item->text().trimmed();
        return list;
    };
    // The search type comes from the context passed with the refill, not from the delegate, whose
    // type stays 0 throughout.
    helper.menuNeedsUpdate(&insert, { { QStringLiteral("type"), 0 } });
    EXPECT_TRUE(titles().contains(QStringLiteral("Tab")));
    EXPECT_FALSE(titles().contains(QStringLiteral("Capture Group")));
    helper.menuNeedsUpdate(&insert, { { QStringLiteral("type"), 1 } });
    EXPECT_TRUE(titles().contains(QStringLiteral("Capture Group")));
    // Headings are disabled.
    EXPECT_FALSE(insert.actions().constFirst()->isEnabled());

    // Triggers the first item with this title and fails the test if there is none, so that a
    // missing item is not taken for one without effect.
    auto trigger = [&insert](const QString &title) {
        for (QAction *item : insert.actions())
            if (item->text().trimmed() == title)
                return item->trigger();
        ADD_FAILURE() << title.toStdString();
    };
    // Nothing being edited: the text goes to the end of the find field.
    delegate.findEdit->setText(QStringLiteral("ab"));
    trigger(QStringLiteral("Digit"));
    EXPECT_EQ(delegate.findEdit->text(), QStringLiteral("ab\\d"));
    // A group wraps the selection of the field being edited.
    delegate.window.show();
    // A field gets the keyboard focus only in the active window, so the window is shown and
    // activated first.
    QApplication::setActiveWindow(&delegate.window);
    delegate.findEdit->setFocus();
    // The selection covers "ab" and leaves out "\d", so the brackets must close before the digit
    // class.
    delegate.findEdit->setSelection(0, 2);
    helper.menuNeedsUpdate(&insert, { { QStringLiteral("type"), 1 } });
    trigger(QStringLiteral("Capture Group"));
    EXPECT_EQ(delegate.findEdit->text(), QStringLiteral("(ab)\\d"));
}

} // namespace
