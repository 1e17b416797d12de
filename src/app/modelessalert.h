#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <optional>

// The small floating panel that shows one modeless notice: a title and a message. It never
// becomes the active window and, unless its close button is shown, lets every click through.
class ModelessAlertController : public QWidget
{
    Q_OBJECT
public:
    explicit ModelessAlertController(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setMessage(const QString &message);
    // Empties both texts, then sets each that the notice holds.
    void setWithDictionary(const QVariantMap &notice);
    // Shown: the panel takes clicks so the button can be pressed. Hidden: clicks pass through.
    void showCloseButton(bool show);
    bool isCloseButtonShown() const;
    QString title() const;
    QString message() const;

    // Brings the panel to the top right of the screen without activating it.
    void show();
    void hide();

Q_SIGNALS:
    // The user closed the panel with its close button.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setPassesClicksThrough(bool through);
    void placeOnScreen();

    QLabel *m_title;
    QLabel *m_message;
    QToolButton *m_closeButton;
};

// The queue of modeless notices, shown one at a time. A notice is a dictionary: "title" and
// "message" (strings), "time" (seconds it stays, 5 by default), "autoClose" (YES by default:
// it goes by itself after "time"), "showClose" (NO by default: show the close button while an
// auto-closing notice stays). A notice that does not close by itself stays until the user
// closes it. Queued notices are taken every 1.5 seconds, so consecutive notices are up to 1.5
// seconds apart.
//
// Main thread only, and only in an application with windows.
class ModelessAlertManager : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds PollInterval { 1500 };
    static constexpr double DefaultTime = 5.0;

    // The one manager, started on first use.
    static ModelessAlertManager &shared();

    ModelessAlertManager();
    ~ModelessAlertManager() override;

    // Queues a copy of the notice with its "timestamp" (seconds since 1970).
    void addMessage(const QVariantMap &notice);

    void startup();
    void shutdown();

    // The poll: shows the first queued notice unless one is shown.
    void checkStatus();
    // The shown notice's time is over.
    void endAlert();
    // The shown notice was closed.
    void clearActive();

    bool isAlertActive() const { return m_activeAlert; }
    QList<QVariantMap> queuedMessages() const { return m_queue; }
    ModelessAlertController *alertPanel() const { return m_alert; }
    bool isPolling() const { return m_timer.isActive(); }
    // The life of the shown notice; nothing when it does not close by itself.
    std::optional<std::chrono::milliseconds> activeAlertTime() const;

private:
    QList<QVariantMap> m_queue;
    QTimer m_timer;
    QTimer m_activeAlertTimer;
    bool m_activeAlert = false;
    QPointer<ModelessAlertController> m_alert;
};
