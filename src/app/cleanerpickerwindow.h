#pragma once

#include "src/engine/core/cleanerpicker.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class CleanerPickerWindow;

// What a picker lists: the groups, their tokens and the cleaners' names. The application's
// picker reads the shared group manager and cleaner library; a test brings its own.
struct PickerCatalogue {
    std::function<QStringList()> builtinGroupNames;
    std::function<QStringList()> userGroupNames;
    std::function<bool(const QString &group)> hasGroup;
    std::function<QStringList(const QString &group)> tokensOfGroup;
    std::function<QString(const QString &token)> nameForToken;
    std::function<QString(const QString &token)> descriptionForToken;
    // The colour the group shows the token in.
    std::function<QColor(const QString &group, const QString &token)> colorOfToken;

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
    const QStringList &activeSet() const { return m_filtered ? m_subsetList : m_cleanerList; }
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

    // The tokens of the list whose names, lower-cased, contain any of the blank-separated
    // words of the search text; empty words match nothing.
    static QStringList filterTokens(const QStringList &tokens, const QString &searchText,
        const std::function<QString(const QString &)> &nameForToken);

private:
    void reloadTable();
    void selectFirstRow();
    QString frameKey() const { return NibName + QStringLiteral(".Frame"); }
    QString groupKey() const { return NibName + QStringLiteral(".Group"); }

    PickerCatalogue m_catalogue;
    CleanerPickerPanel *m_panel = nullptr;
    QComboBox *m_namePopup = nullptr;
    QPushButton *m_editGroupButton = nullptr;
    QTableWidget *m_table = nullptr;
    QLineEdit *m_searchField = nullptr;
    QString m_selectedListName;
    QStringList m_cleanerList;
    QStringList m_subsetList;
    bool m_filtered = false;
    bool m_hideEditOption = false;
    bool m_hideUserLists = false;
    bool m_rebuildingPopup = false;
    std::function<void()> m_editGroups;
};
