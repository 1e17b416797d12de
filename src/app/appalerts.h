#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The modal alerts of the application shell. Tests install a scripted answerer, so nothing in
// a test waits for a person.
class AppAlerts
{
public:
    struct Alert {
        QString title;
        QString message;
        // The first is the default button.
        QStringList buttons;
    };

    virtual ~AppAlerts() = default;

    // Shows the alert and waits for an answer: the index of the button pressed.
    virtual int runModal(const Alert &alert) = 0;
    // The same with a check box titled `suppressionTitle` under the text ("Do not ask again");
    // *suppressed tells whether it was on. Alerts without a check box leave it off.
    virtual int runModalWithSuppression(
        const Alert &alert, const QString &suppressionTitle, bool *suppressed)
    {
        Q_UNUSED(suppressionTitle);
        *suppressed = false;
        return runModal(alert);
    }

    // The installed alerts; message boxes unless something else was installed.
    static AppAlerts &shared();
    // Null brings the message boxes back.
    static void install(std::shared_ptr<AppAlerts> alerts);
};
