/*
 * Puts an alert to the user as a message box, or answers it from a queue, and in both cases gives
 * back a button index. The message box reports which button object was clicked, so the buttons are
 * kept in the order of their titles and the index is looked up there.
 */
#include "platform/gui/alerts.h"

#include "platform/core/bundle.h"

#include <QMessageBox>
#include <QPushButton>

namespace vx
{

namespace
{

    QMessageBox::Icon iconOf(Alert::Style style)
    {
        switch (style) {
        case Alert::Style::Informational:
            return QMessageBox::Information;
        case Alert::Style::Critical:
            return QMessageBox::Critical;
        case Alert::Style::Warning:
            break;
        }
        return QMessageBox::Warning;
    }

} // namespace

int QtAlerts::run(const Alert &alert)
{
    QMessageBox box(iconOf(alert.style), QString(), alert.messageText, QMessageBox::NoButton,
        alert.window ? alert.window->window() : nullptr);
    box.setInformativeText(alert.informativeText);
    // The product's name, not the program's, heads the alert.
    box.setWindowTitle(Bundle::main().displayName());
    if (alert.window)
        box.setWindowModality(Qt::WindowModal);
    const QStringList titles
        = alert.buttons.isEmpty() ? QStringList { QStringLiteral("OK") } : alert.buttons;
    QList<QPushButton *> buttons;
    // Three titles get the accept, destructive and reject roles in turn; a single title is the
    // first, so it accepts.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        // Roles only place the buttons; the answer is the index.
        const QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole
            : i == titles.size() - 1                ? QMessageBox::RejectRole
                                                    : QMessageBox::DestructiveRole;
        buttons.append(box.addButton(titles[i], role));
    }
    box.setDefaultButton(buttons.first());
    if (alert.dismissible) {
        // Escape and closing press a button nobody sees; without an escape button a message
        // box ignores both.
        QPushButton *none = box.addButton(QString(), QMessageBox::RejectRole);
        none->hide();
        box.setEscapeButton(none);
    } else if (buttons.size() > 1) {
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    // The hidden button is not in the list, so pressing it gives -1, as does a box closed with no
    // button clicked.
    const qsizetype index = buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    if (index < 0)
        return alert.dismissible ? Dismissed : int(buttons.size() - 1);
    return int(index);
}

int ScriptedAlerts::run(const Alert &alert)
{
    // Kept before the answer runs, so an answer that looks at shown() finds this alert there.
    m_shown.append(alert);
    if (m_answers.empty())
        return FirstButton;
    // Taken off the queue before it is called, so an answer may queue more answers or run another
    // alert without being used twice.
    const Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    return answer(alert);
}

void ScriptedAlerts::enqueue(int button)
{
    m_answers.push_back([button](const Alert &) { return button; });
}

void ScriptedAlerts::enqueue(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

} // namespace vx
