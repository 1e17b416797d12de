#pragma once

#include <QWidget>

class QFont;

namespace vx
{
class UserDefaults;
}

inline const QString VXStyleSheetInfoUpdatedNotification
    = QStringLiteral("VXStyleSheetInfoUpdatedNotification");
inline const QString VXClipboardSkinChangedNotification
    = QStringLiteral("VXClipboardSkinChangedNotification");
inline const QString VXToolbarColorSchemeChangedNotification
    = QStringLiteral("VXToolbarColorSchemeChangedNotification");
inline const QString VXInvisiblesColorChangedNotification
    = QStringLiteral("VXInvisiblesColorChangedNotification");

// A pane of the preferences window. The window calls switchInView() when the pane is shown
// and switchOutView() when it is left (or the window closes). Most controls of a pane read and
// write the defaults directly.
class VXPrefsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit VXPrefsViewController(vx::UserDefaults &defaults, QWidget *parent = nullptr);

    virtual void switchInView() { }
    virtual void switchOutView() { }
    // A font chosen in the font panel; false when the pane takes no font.
    virtual bool changeFont(const QFont &) { return false; }

    // Actions any pane's controls may have.
    void stylesheetChanged();
    void clipboardSkinChanged();
    void toolbarColorChanged();
    void learnMoreAboutVermiloxMenu();
    void launchInternalVermiloxMenu() { }

protected:
    vx::UserDefaults &defaults() const { return m_defaults; }

private:
    vx::UserDefaults &m_defaults;
};
