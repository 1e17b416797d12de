#pragma once

#include "src/app/cleanerpickerwindow.h"
#include "src/app/prefsviewcontroller.h"
#include "widgets/keyboard/keyshortcut.h"

#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class ShortcutEditorView;

// The shortcut column's editor: every key typed in it is handed to the pane at once.
class ServicesShortcutDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *, const QModelIndex &) const override { }
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }

signals:
    void shortcutTyped(ShortcutEditorView *editor, int row) const;
};

// The Services pane: which group's cleaners the desktop's Services offer, and a key shortcut
// for each. Shortcuts are kept under "ServicesShortcuts" ({token: key equivalent}, the key
// equivalent being the character, upper-cased for Shift; Command is implied) and written into
// the Services bundle with the entries.
class VXPrefsServicesController : public VXPrefsViewController
{
    Q_OBJECT
public:
    static constexpr int LargeItemCount = 10;

    ~VXPrefsServicesController() override;
    explicit VXPrefsServicesController(vx::UserDefaults &defaults,
        PickerCatalogue catalogue = PickerCatalogue::fromLibrary(), QWidget *parent = nullptr);

    void switchInView() override;

    void updateServicesGroup();
    // The group pop-up's action.
    void updatePreferences();
    void resetServicesList();
    void listDefChanged();
    void editGroups();
    void removeAllKeyShortcuts();
    void loadShortcuts();
    void saveShortcuts();

    const QStringList &servicesList() const { return m_servicesList; }
    const QHash<QString, KeyShortcut> &shortcutDictionary() const { return m_shortcutDictionary; }

    // What a key typed for the token does: Space alone removes its shortcut; Shift and Command
    // with a printable character (Command implied) sets it; anything else beeps and changes
    // nothing. True when the shortcuts changed.
    bool applyTypedShortcut(const QString &token, const KeyShortcut &typed);

    // The shortcut a stored key equivalent stands for; invalid for anything else.
    static KeyShortcut shortcutForKeyEquivalent(const QString &keyEquivalent);

    // What "Edit Groups…" opens (the cleaner editor's groups); without it the button is hidden.
    static void setEditGroupsAction(std::function<void()> action);
    // Rewrites the Services bundle; the application's installer unless another is set.
    static void setServicesUpdater(std::function<void()> updater);

private:
    void reloadTable();
    void shortcutTyped(ShortcutEditorView *editor, int row);

    PickerCatalogue m_catalogue;
    QComboBox *m_servicesMenu = nullptr;
    QCheckBox *m_servicesInstalled = nullptr;
    QTableWidget *m_shortcutItems = nullptr;
    QLabel *m_largeItemCountWarningText = nullptr;
    QLabel *m_largeItemCountWarningIcon = nullptr;
    QStringList m_servicesList;
    QHash<QString, KeyShortcut> m_shortcutDictionary;
    int m_groupsObservation = 0;
};
