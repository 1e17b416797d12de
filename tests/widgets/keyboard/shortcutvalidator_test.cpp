/*
 * Asks whether a key combination is already taken and checks the explanation given when it is. The
 * validator looks for conflicts in three places: a delegate, the application's menus and the
 * desktop's own shortcuts. A conflict fills an Error, from which an alert box can be made. The
 * later tests cover the source of the desktop shortcuts, parsing KDE's configuration text and
 * GNOME's settings listing into the same key list that the validator is given here.
 */
#include "keyboardtestsupport.h"

#include "platform/core/log.h"
#include "widgets/keyboard/shortcutvalidator.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

using namespace vx;

namespace
{

// The validator takes modifiers in this Carbon form. Messages show Command as Ctrl, Option as Alt
// and Control as Meta.
constexpr quint64 CarbonCommand = 0x100;
constexpr quint64 CarbonShift = 0x200;
constexpr quint64 CarbonOption = 0x800;
constexpr quint64 CarbonControl = 0x1000;

// An Error without this entry gives an empty string, since looking up a missing key yields an
// invalid value.
QString description(const Error &error)
{
    return error.userInfo.value(LocalizedDescriptionKey).toString();
}

QString suggestion(const Error &error)
{
    return error.userInfo.value(SRRecoverySuggestionErrorKey).toString();
}

// Refuses one key code with a settable reason, and remembers the flags it was asked about so a
// test can check their form.
class ValidatorDelegate : public ShortcutValidatorDelegate
{
public:
    bool shortcutValidatorIsKeyCodeAndFlagsTaken(
        ShortcutValidator *, qint64 keyCode, quint64 cocoaFlags, QString *reason) override
    {
        askedFlags = cocoaFlags;
        *reason = this->reason;
        return keyCode == takenCode;
    }
    // No real key has code -1, so by default nothing is refused.
    qint64 takenCode = -1;
    QString reason;
    quint64 askedFlags = 0;
};

class ValidatorTest : public UsKeyboardTest
{
protected:
    // Builds a menu with Ctrl+Q at the top level and Meta+F5 one level down, to tell a full search
    // from a shallow one. The ampersands mark mnemonics and must not show up in messages.
    void SetUp() override
    {
        UsKeyboardTest::SetUp();
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
        QAction *quit = file->addAction(QStringLiteral("&Quit Vermilox"));
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QMenu *recent = file->addMenu(QStringLiteral("Open Recent"));
        recent->addAction(QStringLiteral("Clear Menu"))
            ->setShortcut(QKeySequence(Qt::META | Qt::Key_F5));
    }

    QMainWindow window;
};

TEST_F(ValidatorTest, MenuItemsTakeTheirShortcuts)
{
    ShortcutValidator validator;
    Error error;
    // Code 12 is Q on the US layout, so this matches the Quit item.
    EXPECT_TRUE(validator.isKeyCodeAndFlagsTaken(12, CarbonCommand, &error));
    EXPECT_EQ(error.domain, QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(description(error), QStringLiteral("The key combination Ctrl+Q can't be used!"));
    EXPECT_EQ(suggestion(error),
        QStringLiteral("The key combination \"Ctrl + Q\" can't be used because it's already "
                       "used by the menu item \"Quit Vermilox\"."));
    EXPECT_EQ(error.userInfo.value(SRRecoveryOptionsErrorKey).toStringList(), QStringList { "OK" });

    // The modifiers must match exactly: Ctrl+Shift+Q is free although Ctrl+Q is taken. The error
    // argument may be left out when only the answer matters.
    EXPECT_FALSE(validator.isKeyCodeAndFlagsTaken(12, CarbonCommand | CarbonShift));
    EXPECT_FALSE(validator.isKeyCodeAndFlagsTaken(13, CarbonCommand));
    // Submenus are searched too; Meta stands for Control.
    EXPECT_TRUE(validator.isKeyCodeAndFlagsTakenInMenu(96, CarbonControl, window.menuBar()));
    // The same F5 key with Command instead of Control is free.
    EXPECT_FALSE(validator.isKeyCodeAndFlagsTakenInMenu(96, CarbonCommand, window.menuBar()));
}

TEST_F(ValidatorTest, DelegateReasonsCompleteTheMessage)
{
    ValidatorDelegate delegate;
    // Code 0 is the A key, so this also shows that 0 is treated as a real key.
    delegate.takenCode = 0;
    ShortcutValidator validator(&delegate);

    struct Case {
        QString reason;
        QString expected;
    } cases[] = {
        { QStringLiteral("the palette uses it"),
            QStringLiteral(
                "The key combination \"Alt + A\" can't be used because the palette uses it.") },
        { QString(),
            QStringLiteral(
                "The key combination \"Alt + A\" can't be used because it's already used.") },
    };
    // The delegate's reason is placed after "because"; an empty one is replaced by a general
    // wording, so the sentence stays complete.
    for (const Case &c : cases) {
        delegate.reason = c.reason;
        Error error;
        EXPECT_TRUE(validator.isKeyCodeAndFlagsTaken(0, CarbonOption, &error));
        EXPECT_EQ(suggestion(error), c.expected);
        EXPECT_EQ(description(error), QStringLiteral("The key combination Alt+A can't be used!"));
    }
    EXPECT_EQ(delegate.askedFlags, 0x80000u); // asked in the event form
}

TEST_F(ValidatorTest, SystemWideShortcutsIgnoreTheFunctionFlag)
{
    // The first entry is S with Meta and Shift. The second, on code 2, is switched off and must
    // not block anything.
    systemHotKeys = { { true, 1, CarbonControl | CarbonShift }, { false, 2, CarbonCommand } };
    ShortcutValidator validator;
    Error error;
    // The extra function flag is ignored when comparing, so the entry still matches, but the
    // message shows it as Fn.
    EXPECT_TRUE(
        validator.isKeyCodeAndFlagsTaken(1, CarbonControl | CarbonShift | 0x800000, &error));
    EXPECT_TRUE(suggestion(error).startsWith(QStringLiteral(
        "The key combination \"Fn + Meta + Shift + S\" can't be used because it's already used "
        "by a system-wide keyboard shortcut.")));
    // Without Shift it is a different combination, and therefore free.
    EXPECT_FALSE(validator.isKeyCodeAndFlagsTaken(1, CarbonControl));
    EXPECT_FALSE(validator.isKeyCodeAndFlagsTaken(2, CarbonCommand)); // disabled

    // A key without a name is refused with a message, not silently.
    error = Error();
    EXPECT_TRUE(validator.isKeyCodeAndFlagsTaken(52, CarbonCommand, &error));
    // Code 52 has no name, so nothing follows the modifier prefix.
    EXPECT_EQ(description(error), QStringLiteral("The key combination Ctrl+ can't be used!"));
}

TEST_F(ValidatorTest, AlertFromAnError)
{
    ShortcutValidator validator;
    Error error;
    ASSERT_TRUE(validator.isKeyCodeAndFlagsTaken(12, CarbonCommand, &error));
    // The caller owns the returned box, which is built but not shown here.
    std::unique_ptr<QMessageBox> alert = ShortcutValidator::alertWithNonRecoverableError(error);
    EXPECT_EQ(alert->text(), description(error));
    EXPECT_EQ(alert->informativeText(), suggestion(error));
    EXPECT_EQ(alert->icon(), QMessageBox::Critical);
    // The single button comes from the error's list of recovery options.
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));

    std::unique_ptr<QMessageBox> bare = ShortcutValidator::alertWithNonRecoverableError(Error());
    EXPECT_EQ(bare->informativeText(), QString());
    // Even an empty error yields a box with one button, so the user can close it.
    EXPECT_EQ(bare->buttons().size(), 1);
}

TEST(SystemShortcutsTest, ReadsKdeGlobalShortcuts)
{
    ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("us")));
    // Each entry holds the active keys, the default keys and a description, separated by commas.
    // Only the active keys count, so "none" gives nothing even where a default exists. An escaped
    // tab separates alternatives, and in "Ctrl+,,none" the first comma is the key itself.
    const QByteArray file = "[kwin]\n"
                            "_k_friendly_name=KWin\n"
                            "Window Close=Alt+F4,Alt+F4,Close Window\n"
                            "Expose=Ctrl+F9\\tMeta+W,Ctrl+F9,Toggle Present Windows\n"
                            "Kill Window=none,Meta+Ctrl+Esc,Kill a Window\n"
                            "Zoom Out=Ctrl+,,none,Zoom out\n"
                            "[org.kde.konsole.desktop]\n"
                            "_launch=Ctrl+Alt+T,Ctrl+Alt+T,Konsole\n";
    const QList<SymbolicHotKey> keys = SystemShortcuts::fromKdeGlobalShortcuts(file);
    // The result follows the order of the file, and the entry with two alternatives yields two
    // keys.
    const QList<SymbolicHotKey> expected = {
        { true, 118, CarbonOption }, // Alt+F4
        { true, 101, CarbonCommand }, // Ctrl+F9
        { true, 13, CarbonControl }, // Meta+W
        { true, 43, CarbonCommand }, // Ctrl+,
        { true, 17, CarbonCommand | CarbonOption }, // Ctrl+Alt+T
    };
    EXPECT_EQ(keys, expected);
}

TEST(SystemShortcutsTest, ReadsGnomeKeyBindings)
{
    ASSERT_TRUE(KeyboardLayout::current().useLayout(QStringLiteral("us")));
    // Super becomes Control, Alt becomes Option and Primary becomes Command. Lines that yield no
    // key are passed over: an empty list, a key name without a code, a path to custom bindings and
    // a plain number.
    const QString listing = QStringLiteral(
        "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
        "org.gnome.desktop.wm.keybindings switch-applications ['<Super>Tab', '<Alt>Tab']\n"
        "org.gnome.desktop.wm.keybindings minimize @as []\n"
        "org.gnome.desktop.wm.keybindings cycle-group ['<Alt>Above_Tab']\n"
        "org.gnome.settings-daemon.plugins.media-keys screensaver ['<Primary><Alt>l']\n"
        "org.gnome.settings-daemon.plugins.media-keys custom-keybindings "
        "['/org/gnome/x/custom0/']\n"
        "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n");
    const QList<SymbolicHotKey> expected = {
        { true, 118, CarbonOption },
        { true, 48, CarbonControl },
        { true, 48, CarbonOption },
        { true, 37, CarbonCommand | CarbonOption },
    };
    EXPECT_EQ(SystemShortcuts::fromGSettingsListing(listing), expected);
    EXPECT_EQ(SystemShortcuts::fromGtkAccelerator(QStringLiteral("<Shift><Super>Home")),
        std::optional(SymbolicHotKey { true, 115, CarbonShift | CarbonControl }));
    // One unknown modifier rejects the whole accelerator; dropping it would leave a bare A.
    EXPECT_FALSE(SystemShortcuts::fromGtkAccelerator(QStringLiteral("<Bogus>a")));
}

TEST(SystemShortcutsTest, AnUnreadableDesktopHasNoShortcutsAndSaysSoOnce)
{
    // An empty source goes back to reading the real desktop, which the rest of this test depends
    // on.
    SystemShortcuts::setSource({});
    const QByteArray path = qgetenv("PATH");
    // With this search path no helper program can be found, and with the KDE file removed as well,
    // neither way of reading shortcuts is left.
    qputenv("PATH", "/nonexistent");
    QFile::remove(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kglobalshortcutsrc"));
    LogCapture capture;
    EXPECT_TRUE(SystemShortcuts::symbolicHotKeys().isEmpty());
    EXPECT_TRUE(SystemShortcuts::symbolicHotKeys().isEmpty());
    // Two reads but one line: the failure is logged the first time and not repeated.
    EXPECT_EQ(capture.lines().size(), 1);

    // KDE's file is read when it is there.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config);
    QFile file(config + QStringLiteral("/kglobalshortcutsrc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[kwin]\nWindow Close=Alt+F4,Alt+F4,Close Window\n");
    file.close();
    EXPECT_EQ(SystemShortcuts::symbolicHotKeys().size(), 1);
    // The environment belongs to the whole process, so the search path has to be put back for the
    // tests that follow.
    qputenv("PATH", path);
    file.remove();
}

} // namespace
