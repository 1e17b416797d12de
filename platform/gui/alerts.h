#pragma once

#include "platform/gui/serviceslot.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace vx
{

class QtAlerts;

// A modal question to the user. The first button is the default one (Return), the last one
// answers Escape when there are two or more.
struct Alert {
    enum class Style { Informational, Warning, Critical };

    QString messageText;
    QString informativeText;
    QStringList buttons { QStringLiteral("OK") };
    Style style = Style::Warning;
    // The window the alert belongs to (shown as a sheet on it); null for an application-wide
    // alert.
    QPointer<QWidget> window;
    // Escape and the window's close button leave the question unanswered (Alerts::Dismissed)
    // instead of pressing the last button: for questions whose last answer cannot be undone.
    bool dismissible = false;
};

// Every modal alert of the suite goes through here (shared(); the Qt one unless another was
// installed), so a test answers them instead of a person.
class Alerts : public ServiceSlot<Alerts, QtAlerts>
{
public:
    // The button pressed, by its index in Alert::buttons.
    static constexpr int FirstButton = 0;
    static constexpr int SecondButton = 1;
    static constexpr int ThirdButton = 2;
    // A dismissible alert closed without a button.
    static constexpr int Dismissed = -1;

    virtual ~Alerts() = default;

    // Shows the alert and waits for the answer.
    virtual int run(const Alert &alert) = 0;
};

// Alerts as message boxes.
class QtAlerts : public Alerts
{
public:
    int run(const Alert &alert) override;
};

// Answers alerts from a script, for tests: each alert takes the next answer queued (a button
// index, or a function of the alert); with none queued the default button answers. Every
// alert shown is kept.
class ScriptedAlerts : public Alerts
{
public:
    using Answer = std::function<int(const Alert &)>;

    int run(const Alert &alert) override;

    void enqueue(int button);
    void enqueue(Answer answer);

    const QList<Alert> &shown() const { return m_shown; }
    qsizetype pendingAnswers() const { return qsizetype(m_answers.size()); }

private:
    std::deque<Answer> m_answers;
    QList<Alert> m_shown;
};

using ScopedScriptedAlerts = ScopedScriptedService<Alerts, ScriptedAlerts>;

} // namespace vx
