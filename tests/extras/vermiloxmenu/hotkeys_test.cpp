// Key combinations, the hot-key centre's bookkeeping and the application's hot-key table, with
// a backend that stands for the desktop's key grabs (presses are delivered by hand).

#include "extras/vermiloxmenu/hotkeycenter.h"
#include "extras/vermiloxmenu/hotkeycombo.h"
#include "extras/vermiloxmenu/keycodetranslator.h"
#include "extras/vermiloxmenu/vxpalette.h"
#include "extras/vermiloxmenu/vxstatusmenu.h"
#include "tests/extras/vermiloxmenu/menutestsupport.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace
{

// These are the modifier flags HotKeyCombo takes. The "HotKeys2" table and modifierMask() use
// another set with higher bits: Command is 0x100 here and 0x100000 there. A new case has to use
// the set its call expects.
constexpr quint64 Command = 0x100, Shift = 0x200, Option = 0x800;

// Registrations as the desktop would hold them; a combination can be marked as taken.
struct DesktopKeys : HotKeyBackend {
    // Keyed by registration number, so a hot key registered a second time without releasing its
    // first number would show up as two entries.
    QMap<quint32, HotKeyCombo> held;
    QList<HotKeyCombo> taken;
    bool registerHotKey(quint32 number, const HotKeyCombo &combo) override
    {
        // A refusal leaves held as it was, so the size of held counts the registrations that were
        // granted and not yet released.
        if (taken.contains(combo))
            return false;
        held.insert(number, combo);
        return true;
    }
    void unregisterHotKey(quint32 number) override { held.remove(number); }
    void press(const HotKeyCombo &combo)
    {
        // QMap::key() answers 0 for a combination that is not held, and the centre ignores number
        // 0, so pressing an unregistered combination has no effect. The press is followed by its
        // release, as with a real key.
        const quint32 number = held.key(combo);
        deliver(number, true);
        deliver(number, false);
    }
};

TEST(HotKeyCombo, plistFormRoundTripsAndRepairsBadValues)
{
    const HotKeyCombo combo(32, Command | Option);
    EXPECT_EQ(HotKeyCombo::fromPlistRepresentation(combo.plistRepresentation()), combo);
    EXPECT_TRUE(
        HotKeyCombo::fromPlistRepresentation(HotKeyCombo::clearKeyCombo().plistRepresentation())
            .isClearCombo());

    struct Case {
        QVariant plist;
        qint64 code;
        quint64 modifiers;
    };
    // Each field is repaired by itself. In the third case the code -7 becomes -1, the "no key"
    // code, while 256, which is 0x100, is still read as Command. In the last one the code 5
    // survives and the negative modifiers become NoModifiers.
    const Case cases[] = {
        { QVariant(), -1, HotKeyCombo::NoModifiers },
        { QVariantMap(), -1, HotKeyCombo::NoModifiers },
        { QVariantMap { { "keyCode", -7 }, { "modifiers", 256 } }, -1, Command },
        { QVariantMap { { "keyCode", 5 }, { "modifiers", 0 } }, 5, HotKeyCombo::NoModifiers },
        { QVariantMap { { "keyCode", 5 }, { "modifiers", -3 } }, 5, HotKeyCombo::NoModifiers },
    };
    for (const Case &c : cases) {
        const HotKeyCombo read = HotKeyCombo::fromPlistRepresentation(c.plist);
        EXPECT_EQ(read.keyCode(), c.code) << c.plist.toString().toStdString();
        EXPECT_EQ(read.modifiers(), c.modifiers);
    }
}

TEST(HotKeyCombo, validityEqualityAndDescription)
{
    // Key code 0 is a real key, the one named "A" in the next test, so the validity check must not
    // take it for "no key"; that is -1. A modifier is required as well.
    EXPECT_TRUE(HotKeyCombo(0, Command).isValidHotKeyCombo());
    EXPECT_FALSE(HotKeyCombo(-1, Command).isValidHotKeyCombo());
    EXPECT_FALSE(HotKeyCombo(0, 0).isValidHotKeyCombo());
    EXPECT_FALSE(HotKeyCombo::clearKeyCombo().isValidHotKeyCombo());
    // Read from a file without modifiers: must not turn into "every modifier".
    EXPECT_FALSE(
        HotKeyCombo::fromPlistRepresentation(QVariantMap { { "keyCode", 5 }, { "modifiers", 0 } })
            .isValidHotKeyCombo());

    EXPECT_EQ(HotKeyCombo(32, Command), HotKeyCombo::keyComboWithKeyCode(32, Command));
    EXPECT_NE(HotKeyCombo(32, Command), HotKeyCombo(32, Shift));
    EXPECT_NE(HotKeyCombo(32, Command), HotKeyCombo(34, Command));

    // Symbols in the order Command, Option, Control, Shift.
    EXPECT_EQ(HotKeyCombo(32, Shift | Option | Command).description(), QStringLiteral("⌘⌥⇧U"));
    EXPECT_EQ(HotKeyCombo(36, Command).description(), QStringLiteral("⌘↩"));
    // The missing modifier alone makes the description "(None)", although key code 32 has a name
    // of its own.
    EXPECT_EQ(HotKeyCombo(32, 0).description(), QStringLiteral("(None)"));
    EXPECT_EQ(HotKeyCombo::clearKeyCombo().keyCodeString(), QString());
    // Command goes from 0x100 to 0x100000 and Shift from 0x200 to 0x20000, which gives 0x120000
    // together.
    EXPECT_EQ(HotKeyCombo(32, Command | Shift).modifierMask(), quint64(0x120000));
}

TEST(HotKeyCombo, keyNamesComeFromTheTableAndTheLayout)
{
    // The test session types with xkbcommon's default layout, "us".
    const struct {
        qint64 code;
        const char *name;
    } cases[] = {
        { 0, "A" }, // the layout's character, upper-cased
        { 18, "1" },
        { 122, "F1" }, // fixed names of the table
        { 49, "Space" },
        { 123, "←" },
        { 83, "Pad 1" }, // keypad keys say so
        { 67, "Pad *" },
    };
    // keyCodeString() names the key alone: Command is part of the combination but not of the
    // expected text.
    for (const auto &c : cases)
        EXPECT_EQ(HotKeyCombo(c.code, Command).keyCodeString(), QString::fromUtf8(c.name))
            << c.code;
    // One translator while the layout stays.
    EXPECT_EQ(KeyCodeTranslator::currentTranslator(), KeyCodeTranslator::currentTranslator());
    // The "no key" code has to give an empty name and not some character of the layout.
    EXPECT_EQ(KeyCodeTranslator::currentTranslator()->translateKeyCode(-1), QString());
    EXPECT_EQ(HotKeyCombo::clearKeyCombo().modifierMask(), 0u);
}

TEST(HotKeyCenter, numbersOnlyGrowAndOneHotKeyHoldsOneRegistration)
{
    // The centre takes ownership through the unique_ptr. The raw pointer is kept to look into the
    // backend and may be used as long as the centre lives.
    auto *keys = new DesktopKeys;
    HotKeyCenter center { std::unique_ptr<HotKeyBackend>(keys) };
    auto hotKey = std::make_shared<HotKey>(QStringLiteral("0"), HotKeyCombo(32, Command));
    int presses = 0;
    hotKey->setAction([&](HotKey *pressed) {
        EXPECT_EQ(pressed, hotKey.get());
        ++presses;
    });
    ASSERT_TRUE(center.registerHotKey(hotKey));
    EXPECT_EQ(hotKey->carbonHotKeyID(), 1u);
    // Registering the same hot key again replaces its registration: the number goes from 1 to 2,
    // and held stays at one entry because number 1 was released.
    ASSERT_TRUE(center.registerHotKey(hotKey));
    EXPECT_EQ(hotKey->carbonHotKeyID(), 2u);
    EXPECT_EQ(keys->held.size(), 1);
    EXPECT_EQ(center.allHotKeys().size(), 1);
    // press() delivers both a press and a release, so a count of 1 also shows that the release did
    // not run the action.
    keys->press(hotKey->keyCombo());
    EXPECT_EQ(presses, 1);

    // An old number, number 0 and a release do nothing.
    center.sendEvent(1, true);
    center.sendEvent(0, true);
    EXPECT_EQ(presses, 1);

    // Unregistering puts the number back to 0, which means "not registered". The next registration
    // gets 3 and not a used number, so a late event for 1 or 2 can't reach it.
    center.unregisterHotKey(hotKey);
    EXPECT_EQ(hotKey->carbonHotKeyID(), 0u);
    EXPECT_TRUE(keys->held.isEmpty());
    ASSERT_TRUE(center.registerHotKey(hotKey));
    EXPECT_EQ(hotKey->carbonHotKeyID(), 3u);
    EXPECT_EQ(center.hotKeyWithIdentifier(QStringLiteral("0")), hotKey);
    EXPECT_EQ(center.hotKeyWithIdentifier(QString()), nullptr);
}

TEST(HotKeyCenter, invalidCombinationsAreAcceptedUnregisteredAndRefusalsAnswerNo)
{
    auto *keys = new DesktopKeys;
    // Marked as taken before the centre asks, so the registration of "c" below is the one the
    // backend refuses.
    keys->taken << HotKeyCombo(40, Command);
    HotKeyCenter center { std::unique_ptr<HotKeyBackend>(keys) };
    EXPECT_TRUE(center.registerHotKey(
        std::make_shared<HotKey>(QStringLiteral("a"), HotKeyCombo(-1, Command))));
    EXPECT_TRUE(
        center.registerHotKey(std::make_shared<HotKey>(QStringLiteral("b"), HotKeyCombo(3, 0))));
    // hotKeyCount() is the last number handed out, not how many hot keys are live. The two invalid
    // combinations were answered with true but took no number, so it is still 0.
    EXPECT_EQ(center.hotKeyCount(), 0u);
    EXPECT_FALSE(center.registerHotKey(
        std::make_shared<HotKey>(QStringLiteral("c"), HotKeyCombo(40, Command))));
    EXPECT_EQ(center.hotKeyCount(), 1u); // the refused number stays used
    EXPECT_TRUE(center.allHotKeys().isEmpty());

    // Without a backend even a valid combination is answered with false. The invalid ones above
    // are accepted because there is nothing to ask the desktop for.
    HotKeyCenter withoutDesktop { nullptr };
    EXPECT_FALSE(withoutDesktop.registerHotKey(
        std::make_shared<HotKey>(QStringLiteral("d"), HotKeyCombo(3, Command))));
}

TEST(VXMenuHotKeys, cocoaFlagsBecomeHotKeyFlags)
{
    // The first case splits 0x180000 into 0x100000 and 0x080000, which become 0x100 | 0x800. The
    // second splits 0x060000 into 0x040000 and 0x020000, which become 0x1000 | 0x200.
    const std::pair<quint64, quint64> cases[] = {
        { 0x180000, Command | Option }, { 0x060000, 0x1000 | Shift },
        { 0x800000 | 0x100000, 0x800000 | Command }, // Function is kept
        { 0x010000 | 0x200000, 0 }, // caps lock and keypad bits are dropped
    };
    for (auto [cocoa, carbon] : cases)
        EXPECT_EQ(VXMenuAppDelegate::cocoaToCarbonFlags(cocoa), carbon) << std::hex << cocoa;
}

// The menu-bar application with hot keys on scripted desktop keys.
struct HotKeyApp : menutest::MenuApp {
    // Owned by the centre from the constructor on; the tests use this pointer to press keys and to
    // read what is held.
    DesktopKeys *keys = new DesktopKeys;
    // As a member of the derived class it is destroyed before the delegate, which belongs to the
    // base. That is why the destructor resets the delegate explicitly.
    std::unique_ptr<HotKeyCenter> center;

    explicit HotKeyApp(const QVariantList &entries, bool vermiloxFound = true)
        : MenuApp(vermiloxFound)
    {
        center = std::make_unique<HotKeyCenter>(std::unique_ptr<HotKeyBackend>(keys));
        // Both settings have to be stored before setupAllHotKeys() runs at the end of the
        // constructor, because the hot keys are made from them there.
        defaults->setObject(entries, QStringLiteral("HotKeys2"));
        defaults->setObject(
            QVariantMap { { "code", 35 }, { "flags", 0x100000 } }, QStringLiteral("PaletteHotKey"));
        // The delegate under test is built anew around this centre.
        VXMenuAppDelegate::Desktop desktop = rebuiltDesktop();
        // The delegate gets a plain pointer, so it must not outlive center.
        desktop.hotKeyCenter = center.get();
        desktop.vermiloxFound = vermiloxFound;
        delegate = std::make_unique<VXMenuAppDelegate>(*defaults, *agent, std::move(desktop));
        delegate->changeGroupTo(VXMenuAppDelegate::StandardGroup);
        delegate->setupAllHotKeys();
    }

    // The delegate lets go of its hot keys before the centre goes.
    ~HotKeyApp() { delegate.reset(); }

    VXMenuAppDelegate::Desktop rebuiltDesktop()
    {
        VXMenuAppDelegate::Desktop desktop;
        // A fixed window in front, so the tests don't depend on what the desktop has open.
        desktop.frontWindow = [] {
            vx::X11Window window;
            window.id = 42;
            window.processId = 4242;
            return window;
        };
        desktop.focusedElement = [this](const vx::X11Window &) {
            return std::make_unique<VXUIElement>(
                std::make_unique<menutest::FakeApplication>(journal, front), clock.clock());
        };
        desktop.canReachApplications = [] { return true; };
        // Nothing is cleaned: the token is written to the journal as "clean:" plus the token, and
        // success is reported so that the delegate goes on to paste.
        desktop.cleanClipboard = [this](const QString &token) {
            journal.events << QStringLiteral("clean:") + token;
            return true;
        };
        // No modifiers are reported as held, whatever the keyboard state of the test machine.
        desktop.keyboardModifiers = [] { return Qt::KeyboardModifiers(); };
        desktop.beep = [this] { ++journal.beeps; };
        desktop.notify = [this](const QString &message) { journal.notices << message; };
        return desktop;
    }

    QStringList registered() const
    {
        QStringList identifiers;
        for (const auto &hotKey : center->allHotKeys())
            identifiers << hotKey->identifier();
        // Sorted, so the comparisons don't depend on the order in which the centre lists its hot
        // keys.
        identifiers.sort();
        return identifiers;
    }
};

// One row of the "HotKeys2" table. The flags are those of the settings file, such as 0x180000, not
// the constants above.
QVariantMap entry(qint64 code, quint64 flags, qint64 type, const QString &data)
{
    return { { "code", code }, { "flags", flags }, { "action_type", type },
        { "action_data", data } };
}

TEST(VXMenuHotKeys, theTableBecomesHotKeysAndUnlinkingRemovesThemAll)
{
    // Identifiers are positions in the table. Row 1 has no key, row 2 no modifier and row 4 lacks
    // its flags and action, so they are left out, while row 3 keeps the identifier "3" and doesn't
    // move up.
    HotKeyApp app({ entry(32, 0x180000, 2, "@@-uppercase"), entry(-1, 0x100000, 2, "@@-lowercase"),
        entry(33, 0, 2, "@@-lowercase"), entry(34, 0x100000, 1, "#current"),
        QVariantMap { { "code", 9 } } });
    EXPECT_EQ(app.registered(), (QStringList { "0", "3", "palette_hotkey" }));
    EXPECT_EQ(app.keys->held.value(app.center->hotKeyWithIdentifier("0")->carbonHotKeyID()),
        HotKeyCombo(32, Command | Option));

    // Every rebuild hands out new numbers.
    const quint32 before = app.center->hotKeyCount();
    app.delegate->settingsUpdated();
    EXPECT_GT(app.center->hotKeyWithIdentifier("0")->carbonHotKeyID(), before);
    // Still three, two rows and the palette: the rebuild released the old registrations instead of
    // adding to them.
    EXPECT_EQ(app.keys->held.size(), 3);

    // Unlinking takes away the palette's hot key too, although its setting is still stored.
    app.defaults->setBool(false, QStringLiteral("linkToVermilox"));
    app.delegate->setupAllHotKeys();
    EXPECT_TRUE(app.registered().isEmpty());
    EXPECT_TRUE(app.keys->held.isEmpty());

    HotKeyApp withoutVermilox({ entry(32, 0x180000, 2, "@@-uppercase") }, false);
    EXPECT_TRUE(withoutVermilox.registered().isEmpty());
}

TEST(VXMenuHotKeys, pressingAppliesTheCleanerOrPopsUpTheGroup)
{
    // The two kinds of row: action type 2 applies the token in action_data, type 1 pops up the
    // group named there.
    HotKeyApp app({ entry(32, 0x180000, 2, "@@-uppercase"), entry(34, 0x100000, 1, "#current") });
    app.keys->press(HotKeyCombo(32, Command | Option));
    EXPECT_TRUE(app.journal.events.contains("clean:@@-uppercase"))
        << app.journal.events.join(' ').toStdString();
    EXPECT_TRUE(app.journal.events.contains("paste"));

    // "#current" is the group current at the press, not at registration.
    const QString group = app.agent->userGroupNames().value(0);
    // value(0) gives an empty string when there are no user groups, and the comparison below would
    // then say nothing.
    ASSERT_FALSE(group.isEmpty());
    app.delegate->changeGroupTo(group);
    app.keys->press(HotKeyCombo(34, Command));
    QMenu *popup = app.delegate->hotKeyMenu();
    ASSERT_NE(popup, nullptr);
    QStringList tokens;
    // Separators and disabled rows, such as headings, are left out here, as separators and labels
    // are left out of the expected list below.
    for (QAction *item : popup->actions())
        if (!item->isSeparator() && item->isEnabled())
            tokens << item->data().toString();
    QStringList expected;
    for (const QString &token : app.agent->namedList(group))
        if (!VXAgent::tokenIsSeparator(token) && !VXAgent::tokenIsLabel(token))
            expected << token;
    EXPECT_EQ(tokens, expected);
    // Drawn like the status menu: cleaners indented, in their group colours.
    EXPECT_NE(qobject_cast<VXStatusMenu *>(popup), nullptr);
    for (QAction *item : popup->actions()) {
        if (item->isSeparator())
            continue;
        const bool label = VXAgent::tokenIsLabel(item->data().toString());
        EXPECT_EQ(item->property(VXStatusMenu::IndentationProperty).toInt(), label ? 0 : 1)
            << item->text().toStdString();
    }
    popup->close();

    // Emptied so that the last check speaks for the palette's hot key alone: it must show the
    // palette without cleaning or pasting.
    app.journal.events.clear();
    app.keys->press(HotKeyCombo(35, Command));
    EXPECT_TRUE(app.delegate->palette()->isVisible());
    EXPECT_TRUE(app.journal.events.isEmpty());
}

TEST(VXMenuHotKeys, theShowPaletteItemShowsThePalettesHotKey)
{
    // The table is empty, but HotKeyApp stores a palette hot key of its own, code 35 with Command.
    HotKeyApp app({});
    app.delegate->menuNeedsUpdate();
    QAction *item = app.delegate->statusMenu()->findChild<QAction *>("togglePalette");
    ASSERT_NE(item, nullptr);
    // Key code 35 is P; Command is Ctrl here.
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_TRUE(item->isShortcutVisibleInContextMenu());

    app.defaults->removeObject(QStringLiteral("PaletteHotKey"));
    app.delegate->setupAllHotKeys();
    app.delegate->menuNeedsUpdate();
    // Looked up again after the update, because the rebuilt menu need not contain the earlier
    // action.
    item = app.delegate->statusMenu()->findChild<QAction *>("togglePalette");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->shortcut().isEmpty());
}

TEST(VXMenuHotKeys, anEntryBeyondAShrunkTableDoesNothing)
{
    HotKeyApp app(
        { entry(32, 0x180000, 2, "@@-uppercase"), entry(33, 0x180000, 2, "@@-lowercase") });
    // Holding the shared pointer lets the test fire this hot key after the table has lost its row,
    // as a press arriving before the next setupAllHotKeys() would.
    const auto stale = app.center->hotKeyWithIdentifier("1");
    ASSERT_NE(stale, nullptr);
    app.defaults->setObject(
        QVariantList { entry(32, 0x180000, 2, "@@-uppercase") }, QStringLiteral("HotKeys2"));
    // Position 1 no longer exists in a table of one row. The press is dropped silently, without a
    // beep.
    stale->invoke();
    EXPECT_TRUE(app.journal.events.isEmpty());
    EXPECT_EQ(app.journal.beeps, 0);
    // A position outside the table gives an empty row, and an identifier that isn't a number gives
    // action type 0, so neither leads to an action.
    EXPECT_EQ(app.delegate->infoFromIdentifier("7"), QVariantMap());
    EXPECT_EQ(app.delegate->actionTypeFromIdentifier("x"), 0);
}

TEST(VXMenuHotKeys, theCommandLineDoesWhatTheHotKeysDo)
{
    HotKeyApp app({});
    EXPECT_TRUE(app.delegate->performCommandLine({ "--apply", "@@-lowercase" }));
    EXPECT_TRUE(app.journal.events.contains("clean:@@-lowercase"));
    EXPECT_TRUE(
        app.delegate->performCommandLine({ "--show-group", VXMenuAppDelegate::StandardGroup }));
    // --show-group opens the same pop-up a hot key does, so hotKeyMenu() gives access to it.
    ASSERT_NE(app.delegate->hotKeyMenu(), nullptr);
    EXPECT_FALSE(app.delegate->hotKeyMenu()->actions().isEmpty());
    app.delegate->hotKeyMenu()->close();
    // An option without its value and an empty command line are both answered with false, meaning
    // nothing was carried out.
    EXPECT_FALSE(app.delegate->performCommandLine({ "--apply" }));
    EXPECT_FALSE(app.delegate->performCommandLine({}));
}

} // namespace
