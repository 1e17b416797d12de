/*
 * Answers the shell's alerts with the index of the chosen button. Callers go through
 * AppAlerts::shared(), which prefers the object given to install() and otherwise uses a built-in
 * message-box implementation. There, runModal() is the suppression variant without a check box, so
 * both kinds of alert take the same path.
 */
#include "src/app/appalerts.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace
{

// Message boxes. Without a widget application (an agent) nobody can answer: the alert is
// logged and answered with its last button, which is always the one that changes nothing.
class MessageBoxAlerts : public AppAlerts
{
public:
    int runModal(const Alert &alert) override
    {
        bool suppressed = false;
        // An empty title means no check box is added.
        return runModalWithSuppression(alert, QString(), &suppressed);
    }

    int runModalWithSuppression(
        const Alert &alert, const QString &suppressionTitle, bool *suppressed) override
    {
        *suppressed = false;
        // With three buttons this is 2; with none it is -1, which callers then receive.
        const int fallback = int(alert.buttons.size()) - 1;
        // The cast also yields null when no application object exists at all, so that case is
        // logged too.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            vx::log("%@: %@", alert.title, alert.message);
            return fallback;
        }
        QMessageBox box;
        box.setWindowTitle(vx::Bundle::main().displayName());
        box.setIcon(QMessageBox::Warning);
        box.setText(alert.title);
        box.setInformativeText(alert.message);
        // Kept in the order of alert.buttons, so a position in this list is the index to return.
        QList<QAbstractButton *> buttons;
        for (const QString &title : alert.buttons)
            buttons.append(box.addButton(title, QMessageBox::ActionRole));
        if (!buttons.isEmpty()) {
            box.setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
            // With custom buttons, Escape and closing the box need an explicit target; the last
            // button gives the same answer as the fallback.
            box.setEscapeButton(buttons.last());
        }
        QCheckBox *check = nullptr;
        if (!suppressionTitle.isEmpty()) {
            check = new QCheckBox(suppressionTitle, &box);
            QFont small = check->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            check->setFont(small);
            box.setCheckBox(check);
        }
        box.exec();
        *suppressed = check && check->isChecked();
        // A button outside the list gives -1, for instance the OK that QMessageBox supplies when
        // none were added.
        const int index = int(buttons.indexOf(box.clickedButton()));
        return index < 0 ? fallback : index;
    }
};

std::shared_ptr<AppAlerts> &installed()
{
    // A local static is constructed on first use, so install() works even during static
    // initialization.
    static std::shared_ptr<AppAlerts> alerts;
    return alerts;
}

} // namespace

AppAlerts &AppAlerts::shared()
{
    static MessageBoxAlerts messageBoxes;
    // The caller gets a plain reference, so a later install() can destroy the object behind it; it
    // should not be kept.
    if (const std::shared_ptr<AppAlerts> &alerts = installed())
        return *alerts;
    return messageBoxes;
}

void AppAlerts::install(std::shared_ptr<AppAlerts> alerts)
{
    installed() = std::move(alerts);
}
