#pragma once

#include "platform/core/error.h"
#include "widgets/keyboard/systemshortcuts.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMessageBox;
class QWidget;
class ShortcutValidator;

// Asked first whether the application itself uses a combination.
class ShortcutValidatorDelegate
{
public:
    virtual ~ShortcutValidatorDelegate() = default;
    // Flags in the event form. True refuses the combination; a non-empty reason completes
    // the refusal message ("... can't be used because <reason>.").
    virtual bool shortcutValidatorIsKeyCodeAndFlagsTaken(
        ShortcutValidator *validator, qint64 keyCode, quint64 cocoaFlags, QString *reason)
    {
        Q_UNUSED(validator);
        Q_UNUSED(keyCode);
        Q_UNUSED(cocoaFlags);
        Q_UNUSED(reason);
        return false;
    }
};

// Refuses a key combination that the delegate, a system-wide shortcut of the desktop or a
// menu item of the application already uses, with an error that says why.
class ShortcutValidator
{
public:
    explicit ShortcutValidator(ShortcutValidatorDelegate *delegate = nullptr);

    ShortcutValidatorDelegate *delegate() const { return m_delegate; }
    void setDelegate(ShortcutValidatorDelegate *delegate) { m_delegate = delegate; }

    // Flags in the hot-key form. True when the combination can't be used; *error then holds
    // the description, the recovery suggestion and the button ("OK") of the refusal.
    bool isKeyCodeAndFlagsTaken(qint64 keyCode, quint64 carbonFlags, vx::Error *error = nullptr);
    // True when an action of the menu (a QMenuBar or QMenu) or of its submenus has the
    // combination as its shortcut.
    bool isKeyCodeAndFlagsTakenInMenu(
        qint64 keyCode, quint64 carbonFlags, const QWidget *menu, vx::Error *error = nullptr);

    // Reads the desktop's system-wide shortcuts once and checks against that list until
    // forgotten (a recording reads them when it starts, not for every key: reading them may
    // run other programs). Without a kept list every check reads them afresh.
    void keepSystemShortcuts();
    void forgetSystemShortcuts();

    // The application's menus: the menu bars of its top-level windows.
    static QList<const QWidget *> applicationMenus();

    // The alert that shows a refusal: the error's description as its text, its recovery
    // suggestion as informative text, its first recovery option as the only button.
    static std::unique_ptr<QMessageBox> alertWithNonRecoverableError(const vx::Error &error);

    // How an alert is shown: modally by default; tests answer it themselves.
    using AlertRunner = std::function<void(QMessageBox &alert)>;
    static void setAlertRunner(AlertRunner runner);
    static void runAlert(QMessageBox &alert);

private:
    bool isTakenInActions(qint64 keyCode, quint64 cocoaFlags, const QList<QAction *> &actions,
        vx::Error *error, int depth);

    ShortcutValidatorDelegate *m_delegate;
    std::optional<QList<SymbolicHotKey>> m_systemShortcuts;
};

// User-info keys of the refusal errors.
inline constexpr const char *SRRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char *SRRecoveryOptionsErrorKey = "NSLocalizedRecoveryOptions";
