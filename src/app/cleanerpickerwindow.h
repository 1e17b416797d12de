#pragma once

#include "src/engine/core/cleanerpicker.h"
#include "widgets/cleanerpickerview.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class CleanerPickerWindow;

// The application's catalogue reads the shared group manager and cleaner library; a test
// brings its own.
struct PickerCatalogue : CleanerCatalogue {
    static PickerCatalogue fromLibrary();
};

// The picker's window. It is closed only by its buttons and keys, never by its title bar,
// and Escape does nothing: the keyboard commands are Ctrl+1 (groups), Ctrl+2 (cleaners),
// Ctrl+3 (search) and Ctrl+W (cancel, remembering the shown group).
class CleanerPickerPanel : public QDialog
{
    Q_OBJECT
public:
    explicit CleanerPickerPanel(CleanerPickerWindow *handler);

    // Handles the panel's keys wherever the focus is; true when the key was taken.
    bool handleKey(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CleanerPickerWindow *m_handler;
};

// The keyboard-driven pick-a-cleaner window: a pop-up of groups, a search field that filters
// the group's cleaners, and the table of cleaners. A run answers the chosen token, or
// "#CANCEL". The shown group and the window frame are remembered between runs in the main
// application's domain, under "PickCleanerAlt.Group" and "PickCleanerAlt.Frame".
class CleanerPickerWindow : public QObject, public CleanerPicker
{
    Q_OBJECT
public:
    static inline const QString NibName = QStringLiteral("PickCleanerAlt");
    static inline const QString DefaultsDomain = QStringLiteral("com.quillfen.vermilox7");
    static inline const QString FallbackGroup = QStringLiteral(":Standard");

    explicit CleanerPickerWindow(PickerCatalogue catalogue = PickerCatalogue::fromLibrary());
    ~CleanerPickerWindow() override;

    // CleanerPicker
    void restorePickerInfo() override;
    void savePickerInfo() override;
    void setSelectedListName(const QString &name) override;
    int runModal() override;
    QString selectedCleaner() const override;

    const QString &selectedListName() const { return m_selectedListName; }
    // What the table shows, in order.
    const QStringList &activeSet() const { return m_view->shownTokens(); }
    void updateWithSearchString(const QString &text);
    void updateCleanerList();

    void setHideEditOption(bool hide);
    void setHideUserLists(bool hide);
    // What the edit-group button does; without it the button is hidden.
    void setEditGroupsAction(std::function<void()> action);

    CleanerPickerPanel *window() const { return m_panel; }

    // Actions of the window.
    void cancel();
    void select();
    void gotoGroups();
    void gotoCleaners();
    void gotoFilter();
    void closePanel();

private:
    QString frameKey() const { return NibName + QStringLiteral(".Frame"); }
    QString groupKey() const { return NibName + QStringLiteral(".Group"); }

    CleanerPickerPanel *m_panel = nullptr;
    CleanerPickerView *m_view = nullptr;
    QString m_selectedListName;
    bool m_hideEditOption = false;
    bool m_hideUserLists = false;
    std::function<void()> m_editGroups;
};
