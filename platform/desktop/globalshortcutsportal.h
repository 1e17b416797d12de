#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vx
{

// Global shortcuts through the desktop portal, the one way a Wayland session lets an
// application hear keys pressed in other applications. The application hands over its whole
// list of shortcuts; the portal (usually after asking the user) binds them to keys and reports
// each press by the shortcut's identifier. Everything is asynchronous: the first list opens a
// portal session, later lists are bound in that session. Main thread only.
class GlobalShortcutsPortal : public QObject
{
    Q_OBJECT
public:
    struct Shortcut {
        QString identifier;
        QString description;
        // The keys the application would like, as the desktop's shortcut notation writes them
        // ("CTRL+ALT+u"); the user may choose others.
        QString preferredTrigger;
    };

    // Whether the bus has a portal that offers global shortcuts.
    static bool isAvailable(const QDBusConnection &bus = QDBusConnection::sessionBus());

    explicit GlobalShortcutsPortal(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~GlobalShortcutsPortal() override;

    // Replaces the list of shortcuts. Lists given in one turn of the event loop are bound once.
    void setShortcuts(const QList<Shortcut> &shortcuts);
    QList<Shortcut> shortcuts() const { return m_shortcuts; }
    bool hasSession() const { return !m_session.path().isEmpty(); }

signals:
    void activated(const QString &identifier);
    void deactivated(const QString &identifier);
    // The portal bound the list; each bound identifier with the keys the user chose, as the
    // portal describes them.
    void bound(const QVariantMap &triggerDescriptions);
    // The session could not be opened or the list was refused (or the user cancelled).
    void failed(const QString &message);

private slots:
    void sessionResponse(uint response, const QVariantMap &results);
    void bindResponse(uint response, const QVariantMap &results);
    void shortcutActivated(const QDBusObjectPath &session, const QString &identifier,
        qulonglong timestamp, const QVariantMap &options);
    void shortcutDeactivated(const QDBusObjectPath &session, const QString &identifier,
        qulonglong timestamp, const QVariantMap &options);

private:
    void scheduleBind();
    void bindNow();
    void createSession();
    void sendBind();
    // The path of the request a call with this token makes, to listen before calling.
    QString requestPath(const QString &token) const;
    QString newToken();
    bool listenForResponse(const QString &path, const char *slot);
    // Calls the portal; when the call itself fails, stops listening at the request's path.
    void sendRequest(const QDBusMessage &call, QString &request, const char *slot);
    void stopListening(QString &path, const char *slot);
    void closeSession();

    QDBusConnection m_bus;
    QList<Shortcut> m_shortcuts;
    QDBusObjectPath m_session;
    QString m_sessionRequest;
    QString m_bindRequest;
    bool m_bindScheduled = false;
    bool m_bindPending = false;
    quint64 m_tokens = 0;
};

} // namespace vx
