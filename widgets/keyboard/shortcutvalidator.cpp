/*
 * Decides whether a key combination is free, and words the refusal when it is not.
 * isKeyCodeAndFlagsTaken asks the delegate, then the desktop's shortcuts, then the application's
 * menu bars, and stops at the first that claims the combination, so the error names one reason.
 * Flags arrive in the Carbon form and are converted to the Cocoa form for the delegate and the
 * menus. The refusal travels as an Error whose user info alertWithNonRecoverableError turns into a
 * message box for runAlert to show.
 */
#include "widgets/keyboard/shortcutvalidator.h"

#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"
#include "widgets/keyboard/keycodenames.h"
#include "widgets/keyboard/systemshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>

using namespace vx;

namespace
{

// Desktop shortcuts are compared on these four modifiers; other bits in either set of flags make
// no difference.
constexpr quint64 ComparedModifiers = ModifierFlags::CarbonCommand | ModifierFlags::CarbonOption
    | ModifierFlags::CarbonShift | ModifierFlags::CarbonControl;

// Fills "%@" placeholders in order.
QString fill(QString format, const QStringList &arguments)
{
    // Surplus arguments are dropped, and a placeholder without an argument stays in the text.
    for (const QString &argument : arguments) {
        const qsizetype at = format.indexOf(QStringLiteral("%@"));
        if (at < 0)
            break;
        format.replace(at, 2, argument);
    }
    return format;
}

void setRefusal(Error *error, quint64 carbonFlags, qint64 keyCode, const QString &suggestion)
{
    if (!error)
        return;
    QVariantMap info;
    info.insert(LocalizedDescriptionKey,
        fill(SRLoc(QStringLiteral("The key combination %@ can't be used!")),
            { SRStringForCarbonModifierFlagsAndKeyCode(carbonFlags, keyCode) }));
    // A null suggestion leaves the key out, and the alert then has no informative text.
    if (!suggestion.isNull())
        info.insert(SRRecoverySuggestionErrorKey, suggestion);
    info.insert(SRRecoveryOptionsErrorKey, QStringList { QStringLiteral("OK") });
    *error = Error(QStringLiteral("NSCocoaErrorDomain"), 0, info);
}

// The title of an action without its mnemonic markers.
QString plainTitle(const QString &text)
{
    QString title;
    // An ampersand is skipped and the character after it copied as it is, so "&Open" gives "Open"
    // and "Cut && Paste" gives "Cut & Paste". One at the very end is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i;
        title += text.at(i);
    }
    return title;
}

// What a shortcut's key reads as, comparable with key names: the name of the key that types
// it, or the character itself when no key of the layout does.
QString keyEquivalentName(QKeyCombination combination)
{
    // The keypad modifier is passed on because a keypad key and its main-block twin have different
    // key codes.
    const int qtKey = combination.key();
    const int code
        = KeyCodes::fromQtKey(qtKey, combination.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (code != KeyCodes::None)
        return SRStringForKeyCode(code);
    // The bounds leave out the space, control characters and Qt's special keys, whose values start
    // at 0x01000000, beyond the last Unicode character. Upper case matches the way Qt names letter
    // keys.
    if (qtKey > 0x20 && qtKey < 0x110000 && QChar::isPrint(char32_t(qtKey)))
        return QString::fromUcs4(reinterpret_cast<const char32_t *>(&qtKey), 1).toUpper();
    return {};
}

ShortcutValidator::AlertRunner &alertRunner()
{
    static ShortcutValidator::AlertRunner runner;
    return runner;
}

} // namespace

ShortcutValidator::ShortcutValidator(ShortcutValidatorDelegate *delegate)
    : m_delegate(delegate)
{
}

bool ShortcutValidator::isKeyCodeAndFlagsTaken(qint64 keyCode, quint64 carbonFlags, Error *error)
{
    if (m_delegate) {
        QString reason;
        if (m_delegate->shortcutValidatorIsKeyCodeAndFlagsTaken(
                this, keyCode, ModifierFlags::carbonToCocoa(carbonFlags), &reason)) {
            // The delegate may refuse without giving a reason; the sentence still needs an ending.
            if (reason.isEmpty())
                reason = QStringLiteral("it's already used");
            setRefusal(error, carbonFlags, keyCode,
                fill(SRLoc(QStringLiteral("The key combination \"%@\" can't be used because %@.")),
                    { SRReadableStringForCarbonModifierFlagsAndKeyCode(carbonFlags, keyCode),
                        reason }));
            return true;
        }
    }

    // A list the desktop does not let us read counts as empty (SystemShortcuts logs it).
    const QList<SymbolicHotKey> systemShortcuts
        = m_systemShortcuts ? *m_systemShortcuts : SystemShortcuts::symbolicHotKeys();
    for (const SymbolicHotKey &hotKey : systemShortcuts) {
        if (!hotKey.enabled)
            continue;
        if (SRStringForKeyCode(keyCode).isEmpty()) {
            // A key without a name cannot be told apart from the desktop's keys.
            setRefusal(error, carbonFlags, keyCode, QString());
            return true;
        }
        // Both codes are cut to 16 bits before the comparison, so 0x10005 counts as 5.
        if (qint16(hotKey.code) == qint16(keyCode)
            && (hotKey.carbonModifiers & ComparedModifiers) == (carbonFlags & ComparedModifiers)) {
            setRefusal(error, carbonFlags, keyCode,
                fill(SRLoc(QStringLiteral(
                         "The key combination \"%@\" can't be used because it's already used by "
                         "a system-wide keyboard shortcut. (If you really want to use this key "
                         "combination, most shortcuts can be changed in the keyboard settings "
                         "of the desktop.)")),
                    { SRReadableStringForCarbonModifierFlagsAndKeyCode(carbonFlags, keyCode) }));
            return true;
        }
    }

    for (const QWidget *menu : applicationMenus())
        if (isKeyCodeAndFlagsTakenInMenu(keyCode, carbonFlags, menu, error))
            return true;
    return false;
}

void ShortcutValidator::keepSystemShortcuts()
{
    // A copy: changes made on the desktop afterwards go unseen until the list is forgotten or kept
    // again.
    m_systemShortcuts = SystemShortcuts::symbolicHotKeys();
}

void ShortcutValidator::forgetSystemShortcuts()
{
    m_systemShortcuts.reset();
}

bool ShortcutValidator::isKeyCodeAndFlagsTakenInMenu(
    qint64 keyCode, quint64 carbonFlags, const QWidget *menu, Error *error)
{
    if (!menu)
        return false;
    return isTakenInActions(
        keyCode, ModifierFlags::carbonToCocoa(carbonFlags), menu->actions(), error, 0);
}

bool ShortcutValidator::isTakenInActions(
    qint64 keyCode, quint64 cocoaFlags, const QList<QAction *> &actions, Error *error, int depth)
{
    // Menus that contain themselves end the walk instead of the stack.
    if (depth > 32)
        return false;
    // A key without a name matches no menu item, since items with an empty name are skipped before
    // the comparison.
    const QString keyName = SRStringForKeyCode(keyCode);
    for (QAction *action : actions) {
        // A submenu is searched before the action's own shortcut is looked at, and a hit inside it
        // has already filled the error.
        if (action->menu()
            && isTakenInActions(keyCode, cocoaFlags, action->menu()->actions(), error, depth + 1))
            return true;
        const QKeySequence shortcut = action->shortcut();
        if (shortcut.isEmpty())
            continue;
        // Of a multi-step shortcut such as "Ctrl+K, Ctrl+C" the first step alone is compared.
        const QKeyCombination combination = shortcut[0];
        const QString equivalent = keyEquivalentName(combination);
        if (equivalent.isEmpty() || equivalent != keyName)
            continue;
        // The Qt modifiers are brought to the Cocoa form first, so that both sides use the same
        // bits. The match is exact: an item with an additional modifier is a different
        // combination.
        const quint64 itemFlags = ModifierFlags::fromQtModifiers(combination.keyboardModifiers());
        if ((itemFlags & ModifierFlags::DeviceIndependentModifiers)
            != (cocoaFlags & ModifierFlags::DeviceIndependentModifiers))
            continue;
        setRefusal(error, ModifierFlags::cocoaToCarbon(cocoaFlags), keyCode,
            fill(SRLoc(QStringLiteral("The key combination \"%@\" can't be used because it's "
                                      "already used by the menu item \"%@\".")),
                { SRReadableStringForCocoaModifierFlagsAndKeyCode(itemFlags, keyCode),
                    plainTitle(action->text()) }));
        return true;
    }
    return false;
}

QList<const QWidget *> ShortcutValidator::applicationMenus()
{
    QList<const QWidget *> menus;
    // findChildren leaves out the widget it is called on, so a menu bar that is itself a top-level
    // window is added separately. A bar in a child window can turn up twice, through its own
    // window and its parent's, which merely repeats the search.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenuBar *>(window))
            menus.append(window);
        for (const QMenuBar *bar : window->findChildren<QMenuBar *>())
            menus.append(bar);
    }
    return menus;
}

std::unique_ptr<QMessageBox> ShortcutValidator::alertWithNonRecoverableError(const Error &error)
{
    // The caller owns the box and has to show it. Entries missing from the error give empty texts,
    // and a missing option list still gives an "OK" button.
    auto alert = std::make_unique<QMessageBox>();
    alert->setIcon(QMessageBox::Critical);
    alert->setText(error.userInfo.value(LocalizedDescriptionKey).toString());
    alert->setInformativeText(error.userInfo.value(SRRecoverySuggestionErrorKey).toString());
    const QStringList options = error.userInfo.value(SRRecoveryOptionsErrorKey).toStringList();
    QPushButton *button
        = alert->addButton(options.value(0, QStringLiteral("OK")), QMessageBox::AcceptRole);
    alert->setDefaultButton(button);
    return alert;
}

void ShortcutValidator::setAlertRunner(AlertRunner runner)
{
    // The runner is shared by the whole process. Setting an empty one brings back the modal
    // exec().
    alertRunner() = std::move(runner);
}

void ShortcutValidator::runAlert(QMessageBox &alert)
{
    if (alertRunner())
        alertRunner()(alert);
    else
        alert.exec();
}
