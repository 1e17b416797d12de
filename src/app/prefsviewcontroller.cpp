/*
 * Gives the preference panes their shared access to the defaults, their change notifications and a
 * link to a help page. The notifications are posted by name alone, so a new value should be stored
 * before its method is called.
 */
#include "src/app/prefsviewcontroller.h"

#include "platform/core/notificationcenter.h"
#include "platform/dbus/workspace.h"

#include <QUrl>

VXPrefsViewController::VXPrefsViewController(vx::UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
}

void VXPrefsViewController::stylesheetChanged()
{
    vx::NotificationCenter::local().post(VXStyleSheetInfoUpdatedNotification);
}

void VXPrefsViewController::clipboardSkinChanged()
{
    vx::NotificationCenter::local().post(VXClipboardSkinChangedNotification);
}

void VXPrefsViewController::toolbarColorChanged()
{
    vx::NotificationCenter::local().post(VXToolbarColorSchemeChangedNotification);
}

void VXPrefsViewController::learnMoreAboutVermiloxMenu()
{
    vx::Workspace::openURL(QUrl(QStringLiteral("https://www.quillfen.com/vermilox/menu")));
}
