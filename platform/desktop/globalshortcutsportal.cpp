/*
 * Binds a list of global shortcuts through the desktop portal and passes its key signals on. A new
 * list schedules a bind; the first one opens a session, whose answer sends the list, and later
 * ones reuse that session. Each portal call is answered twice: by a method reply, of which only an
 * error matters here, and by a Response signal on a request path worked out beforehand. A
 * non-empty m_sessionRequest or m_bindRequest means that such an answer is still awaited, and this
 * keeps calls from overlapping.
 */
#include "platform/desktop/globalshortcutsportal.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace
{

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// One entry of the a(sa{sv}) list the portal binds.
struct PortalShortcut {
    QString identifier;
    QVariantMap properties;
};

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace
{

// Together with the reading operator this fixes the D-Bus form (sa{sv}); both must keep the same
// order of fields.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.identifier << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.identifier >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Qt D-Bus can only marshal the structure and its list once both are registered. The static
// initializer does this once per process, however many portals are made.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

// Results carry strings, object paths or structures as variants; a session handle may come
// as either of the first two.
QString pathOrString(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

namespace vx
{

// Asks for the interface's version property and looks only at whether a proper reply came, not at
// the number. The call blocks the caller until the reply or the time-out.
bool GlobalShortcutsPortal::isAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(PortalService, PortalPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << ShortcutsInterface << QStringLiteral("version");
    // A portal that is not running is started by the bus; it answers within this time.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

GlobalShortcutsPortal::GlobalShortcutsPortal(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    registerTypes();
}

// The signal connections of running requests are dropped first, then the session is closed at the
// portal.
GlobalShortcutsPortal::~GlobalShortcutsPortal()
{
    stopListening(m_sessionRequest, SLOT(sessionResponse(uint, QVariantMap)));
    stopListening(m_bindRequest, SLOT(bindResponse(uint, QVariantMap)));
    closeSession();
}

void GlobalShortcutsPortal::setShortcuts(const QList<Shortcut> &shortcuts)
{
    m_shortcuts = shortcuts;
    scheduleBind();
}

void GlobalShortcutsPortal::scheduleBind()
{
    if (m_bindScheduled)
        return;
    m_bindScheduled = true;
    // A zero timer runs once control is back in the event loop, so several lists set in a row end
    // in one bind of the last. With this object as context, the timer does nothing after its
    // destruction.
    QTimer::singleShot(0, this, [this] {
        m_bindScheduled = false;
        bindNow();
    });
}

// Chooses the next step from the state: wait for a session being opened, open one, wait for a
// running bind, or bind now. After a failed opening both the request and the session are empty, so
// the next list tries to open a session again.
void GlobalShortcutsPortal::bindNow()
{
    if (!m_sessionRequest.isEmpty())
        return; // the session's answer binds the list of that moment
    if (!hasSession()) {
        createSession();
        return;
    }
    if (!m_bindRequest.isEmpty()) {
        // One bind at a time: the answer to the running one binds again.
        m_bindPending = true;
        return;
    }
    sendBind();
}

// The process number and a growing counter make each token of this object different: in process
// 4242 the first is "vermilox4242_1".
QString GlobalShortcutsPortal::newToken()
{
    return QStringLiteral("vermilox%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_tokens);
}

// The portal builds the request path from the caller's unique bus name, without its colon and with
// dots as underscores. For ":1.42" and token "vermilox4242_1" the path ends in
// "/request/1_42/vermilox4242_1".
QString GlobalShortcutsPortal::requestPath(const QString &token) const
{
    QString sender = m_bus.baseService();
    if (sender.startsWith(u':'))
        sender.remove(0, 1);
    sender.replace(u'.', u'_');
    return PortalPath + QStringLiteral("/request/") + sender + u'/' + token;
}

bool GlobalShortcutsPortal::listenForResponse(const QString &path, const char *slot)
{
    return m_bus.connect(
        PortalService, path, RequestInterface, QStringLiteral("Response"), this, slot);
}

// Also clears the path, which marks the request as finished for bindNow. The slot must be the one
// given when listening began, or the connection is not found.
void GlobalShortcutsPortal::stopListening(QString &path, const char *slot)
{
    if (path.isEmpty())
        return;
    m_bus.disconnect(PortalService, path, RequestInterface, QStringLiteral("Response"), this, slot);
    path.clear();
}

void GlobalShortcutsPortal::createSession()
{
    const QString token = newToken();
    m_sessionRequest = requestPath(token);
    // Listening starts before the call, so an answer sent at once is not missed.
    listenForResponse(m_sessionRequest, SLOT(sessionResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, ShortcutsInterface, QStringLiteral("CreateSession"));
    // Two separate tokens are sent: the first names the request and must match the path listened
    // at, the second is for the session itself.
    call << QVariantMap { { QStringLiteral("handle_token"), token },
        { QStringLiteral("session_handle_token"), newToken() } };
    sendRequest(call, m_sessionRequest, SLOT(sessionResponse(uint, QVariantMap)));
}

// Only a failed call is handled here; the outcome of a call that was accepted arrives by signal at
// the slot. The request string is captured by reference and used after this method has returned,
// so it must be a member, not a local.
void GlobalShortcutsPortal::sendRequest(
    const QDBusMessage &call, QString &request, const char *slot)
{
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, &request, slot](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (reply.isError()) {
                stopListening(request, slot);
                emit failed(reply.error().message());
            }
        });
}

// Response code 0 means success. Either way the request is over, so its path is cleared before
// anything else.
void GlobalShortcutsPortal::sessionResponse(uint response, const QVariantMap &results)
{
    stopListening(m_sessionRequest, SLOT(sessionResponse(uint, QVariantMap)));
    const QString session = pathOrString(results.value(QStringLiteral("session_handle")));
    if (response != 0 || session.isEmpty()) {
        emit failed(tr("The desktop did not open a session for global shortcuts."));
        return;
    }
    m_session = QDBusObjectPath(session);
    // Key signals come from the portal's common path rather than from the session's, which is why
    // the two handlers compare the session.
    m_bus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    m_bus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Deactivated"),
        this, SLOT(shortcutDeactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Sends the list as it is now, including changes made while the session was being opened.
    sendBind();
}

void GlobalShortcutsPortal::sendBind()
{
    // The current list is about to be sent, so an earlier wish to bind again is met by this call.
    m_bindPending = false;
    QList<PortalShortcut> list;
    for (const Shortcut &shortcut : std::as_const(m_shortcuts)) {
        QVariantMap properties { { QStringLiteral("description"), shortcut.description } };
        // Without a preferred trigger the property is left out rather than sent empty.
        if (!shortcut.preferredTrigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), shortcut.preferredTrigger);
        list.append({ shortcut.identifier, properties });
    }
    const QString token = newToken();
    m_bindRequest = requestPath(token);
    listenForResponse(m_bindRequest, SLOT(bindResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, PortalPath, ShortcutsInterface, QStringLiteral("BindShortcuts"));
    // The session and the list are wrapped as variants so that they are marshalled by their
    // registered D-Bus types.
    call << QVariant::fromValue(m_session) << QVariant::fromValue(list) << QString()
         << QVariantMap { { QStringLiteral("handle_token"), token } };
    sendRequest(call, m_bindRequest, SLOT(bindResponse(uint, QVariantMap)));
}

void GlobalShortcutsPortal::bindResponse(uint response, const QVariantMap &results)
{
    // Clearing the old path first lets the bind at the end of this method store its own.
    stopListening(m_bindRequest, SLOT(bindResponse(uint, QVariantMap)));
    if (response != 0) {
        emit failed(tr("The desktop did not bind the global shortcuts."));
    } else {
        QVariantMap descriptions;
        const auto argument = results.value(QStringLiteral("shortcuts")).value<QDBusArgument>();
        QList<PortalShortcut> boundList;
        // An answer without a list of shortcuts gives an argument that is no array; it is not
        // read, and bound is emitted with an empty map.
        if (argument.currentType() == QDBusArgument::ArrayType)
            argument >> boundList;
        for (const PortalShortcut &shortcut : std::as_const(boundList))
            descriptions.insert(shortcut.identifier,
                shortcut.properties.value(QStringLiteral("trigger_description")));
        emit bound(descriptions);
    }
    // Reached after success and refusal alike, so a list set in the meantime is still bound.
    // However many lists came in, only the latest is sent.
    if (m_bindPending)
        sendBind();
}

// Signals of other sessions are ignored; the timestamp and the options are not used.
void GlobalShortcutsPortal::shortcutActivated(
    const QDBusObjectPath &session, const QString &identifier, qulonglong, const QVariantMap &)
{
    if (session == m_session)
        emit activated(identifier);
}

void GlobalShortcutsPortal::shortcutDeactivated(
    const QDBusObjectPath &session, const QString &identifier, qulonglong, const QVariantMap &)
{
    if (session == m_session)
        emit deactivated(identifier);
}

// Does not wait for an answer, so destruction is not held up. Emptying the handle makes hasSession
// false.
void GlobalShortcutsPortal::closeSession()
{
    if (!hasSession())
        return;
    m_bus.call(QDBusMessage::createMethodCall(
                   PortalService, m_session.path(), SessionInterface, QStringLiteral("Close")),
        QDBus::NoBlock);
    m_session = QDBusObjectPath();
}

} // namespace vx
