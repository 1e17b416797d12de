#pragma once

#include "src/app/cleanerpickerwindow.h"
#include "widgets/keyboard/shortcutedit.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QMenu;
class QPushButton;
class VXPrefsAddHotKeyViewController;

// Told when the user assigns the hot key or gives up; it then reads entryForHotKeyDefinition().
class AddHotKeyDelegate
{
public:
    virtual ~AddHotKeyDelegate() = default;
    virtual void assignAction(VXPrefsAddHotKeyViewController *sheet) = 0;
    virtual void cancelAction(VXPrefsAddHotKeyViewController *sheet) = 0;
};

// The sheet in which the user defines one hot key: what it does (choose a group, or apply a
// cleaner), which group or cleaner, and the key combination. The result is a hot-key entry
// {"action_type", "action_data", "code", "flags"}.
class VXPrefsAddHotKeyViewController : public QWidget, public ShortcutEditDelegate
{
    Q_OBJECT
public:
    enum ActionType { ChooseGroup = 1, ApplyCleaner = 2 };
    inline static const QString CurrentGroup = QStringLiteral("#current");

    explicit VXPrefsAddHotKeyViewController(
        PickerCatalogue catalogue = PickerCatalogue::fromLibrary(), QWidget *parent = nullptr);
    ~VXPrefsAddHotKeyViewController() override;

    AddHotKeyDelegate *delegate() const { return m_delegate; }
    void setDelegate(AddHotKeyDelegate *delegate) { m_delegate = delegate; }
    int actionType() const { return m_actionType; }
    void setActionType(int type);

    void updateGroupList();
    void updateApplyCleanerList();
    void actionChanged();
    void assignHotKey();
    void cancelHotKey();
    void listDefChanged();
    QVariantMap entryForHotKeyDefinition() const;

    void shortcutRecorderKeyComboDidChange(ShortcutEdit *recorder, KeyCombo combo) override;

private:
    void fillGroupPopup(QComboBox *popup, bool includeCurrent) const;

    PickerCatalogue m_catalogue;
    AddHotKeyDelegate *m_delegate = nullptr;
    int m_actionType = ApplyCleaner;
    ShortcutEdit *m_hotKey = nullptr;
    QComboBox *m_groupPopup = nullptr;
    QComboBox *m_applyPopup = nullptr;
    QPushButton *m_assignButton = nullptr;
    QButtonGroup *m_actionButtons = nullptr;
    int m_groupsObservation = 0;
};
