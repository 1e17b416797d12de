#include "platform/x11/atspiobject.h"

#include <atspi/atspi.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>

#include <utility>

namespace vx
{

namespace
{

    // The calls wait this long for another application; a hung one must not freeze us for
    // the bus's default of 25 s.
    constexpr int CallTimeoutMs = 1500;

    ::AtspiAccessible *object(void *p)
    {
        return static_cast<::AtspiAccessible *>(p);
    }

    // Frees the error of a failed call; true when the call succeeded.
    bool succeeded(GError *error)
    {
        if (!error)
            return true;
        g_error_free(error);
        return false;
    }

    QString takeString(gchar *text)
    {
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    }

    // How long a press may take: the application runs the item's command before it answers.
    constexpr int PressTimeoutMs = 10000;

    // The accessibility bus, whose address the session bus gives.
    QDBusConnection accessibilityBus()
    {
        static const QString name = QStringLiteral("vx-accessibility-bus");
        QDBusConnection existing(name);
        if (existing.isConnected())
            return existing;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                QStringLiteral("GetAddress")),
            QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return existing;
        QDBusConnection::disconnectFromBus(name);
        return QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), name);
    }

    bool initialize()
    {
        static const bool initialized = [] {
            const int status = atspi_init();
            if (status != 0 && status != 1)
                return false;
            atspi_set_timeout(CallTimeoutMs, CallTimeoutMs);
            return true;
        }();
        return initialized;
    }

} // namespace

AtspiObject::AtspiObject(void *p)
    : m_object(p)
{
}

AtspiObject::AtspiObject(const AtspiObject &other)
    : m_object(other.m_object ? g_object_ref(other.m_object) : nullptr)
{
}

AtspiObject::AtspiObject(AtspiObject &&other) noexcept
    : m_object(std::exchange(other.m_object, nullptr))
{
}

AtspiObject &AtspiObject::operator=(AtspiObject other) noexcept
{
    std::swap(m_object, other.m_object);
    return *this;
}

AtspiObject::~AtspiObject()
{
    if (m_object)
        g_object_unref(m_object);
}

bool AtspiObject::busAvailable()
{
    if (!initialize())
        return false;
    ::AtspiAccessible *desktop = atspi_get_desktop(0);
    if (!desktop)
        return false;
    GError *error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    return succeeded(error);
}

AtspiObject AtspiObject::applicationWithProcessId(qint64 processId)
{
    if (processId <= 0 || !initialize())
        return {};
    AtspiObject desktop(atspi_get_desktop(0));
    if (desktop.isNull())
        return {};
    for (const AtspiObject &application : desktop.children())
        if (application.processId() == processId)
            return application;
    return {};
}

int AtspiObject::role() const
{
    if (!m_object)
        return UnknownRole;
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(object(m_object), &error);
    return succeeded(error) ? int(role) : UnknownRole;
}

QString AtspiObject::name() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    gchar *name = atspi_accessible_get_name(object(m_object), &error);
    return succeeded(error) ? takeString(name) : QString();
}

QList<AtspiObject> AtspiObject::children() const
{
    QList<AtspiObject> result;
    if (!m_object)
        return result;
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(object(m_object), &error);
    if (!succeeded(error))
        return result;
    for (int i = 0; i < count; ++i) {
        ::AtspiAccessible *child
            = atspi_accessible_get_child_at_index(object(m_object), i, &error);
        if (!succeeded(error))
            return result;
        if (child)
            result.append(AtspiObject(child));
    }
    return result;
}

qint64 AtspiObject::processId() const
{
    if (!m_object)
        return -1;
    GError *error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object(m_object), &error);
    return succeeded(error) && pid ? qint64(pid) : -1;
}

namespace
{
    bool hasStates(void *p, std::initializer_list<AtspiStateType> states)
    {
        if (!p)
            return false;
        AtspiStateSet *set = atspi_accessible_get_state_set(object(p));
        if (!set)
            return false;
        bool all = true;
        for (AtspiStateType state : states)
            all = all && atspi_state_set_contains(set, state);
        g_object_unref(set);
        return all;
    }
} // namespace

bool AtspiObject::isEnabled() const
{
    return hasStates(m_object, { ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE });
}

bool AtspiObject::isActive() const
{
    return hasStates(m_object, { ATSPI_STATE_ACTIVE });
}

QStringList AtspiObject::actionNames() const
{
    QStringList names;
    AtspiAction *action = m_object ? atspi_accessible_get_action_iface(object(m_object)) : nullptr;
    if (!action)
        return names;
    GError *error = nullptr;
    const int count = atspi_action_get_n_actions(action, &error);
    if (succeeded(error)) {
        for (int i = 0; i < count; ++i) {
            gchar *name = atspi_action_get_action_name(action, i, &error);
            if (!succeeded(error))
                break;
            names.append(takeString(name));
        }
    }
    g_object_unref(action);
    return names;
}

QString AtspiObject::keyBinding() const
{
    AtspiAction *action = m_object ? atspi_accessible_get_action_iface(object(m_object)) : nullptr;
    if (!action)
        return {};
    GError *error = nullptr;
    QString binding;
    if (atspi_action_get_n_actions(action, &error) > 0 && succeeded(error)) {
        gchar *text = atspi_action_get_key_binding(action, 0, &error);
        if (succeeded(error))
            binding = takeString(text);
    } else {
        succeeded(error);
    }
    g_object_unref(action);
    return binding;
}

bool AtspiObject::press() const
{
    const QStringList names = actionNames();
    if (names.isEmpty())
        return false;
    const auto indexOf = [&names](const char *wanted) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    int index = 0;
    for (const char *wanted : { "press", "click", "activate", "toggle" }) {
        if (const int found = indexOf(wanted); found >= 0) {
            index = found;
            break;
        }
    }
    // Asked over our own connection and without blocking: pressing Paste makes the
    // application ask the clipboard's owner for the data, and the owner may be this process,
    // which must keep serving its events until the press is done.
    const ::AtspiObject *target = reinterpret_cast<const ::AtspiObject *>(m_object);
    QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected() || !target->app || !target->app->bus_name || !target->path)
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromUtf8(target->app->bus_name),
        QString::fromUtf8(target->path), QStringLiteral("org.a11y.atspi.Action"),
        QStringLiteral("DoAction"));
    call << index;
    QDBusPendingCall pending = bus.asyncCall(call, PressTimeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QDBusMessage reply = pending.reply();
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

AtspiObject AtspiObject::findDescendant(
    const std::function<bool(const AtspiObject &)> &test, int maxDepth) const
{
    // Breadth first: a window's menu bar sits near the top, its content can be deep.
    QList<AtspiObject> level { *this };
    for (int depth = 0; depth < maxDepth && !level.isEmpty(); ++depth) {
        QList<AtspiObject> next;
        for (const AtspiObject &parent : level) {
            for (const AtspiObject &child : parent.children()) {
                if (test(child))
                    return child;
                next.append(child);
            }
        }
        level = std::move(next);
    }
    return {};
}

} // namespace vx

static_assert(int(ATSPI_ROLE_APPLICATION) == vx::AtspiObject::ApplicationRole);
static_assert(int(ATSPI_ROLE_FRAME) == vx::AtspiObject::FrameRole);
static_assert(int(ATSPI_ROLE_MENU) == vx::AtspiObject::MenuRole);
static_assert(int(ATSPI_ROLE_MENU_BAR) == vx::AtspiObject::MenuBarRole);
static_assert(int(ATSPI_ROLE_MENU_ITEM) == vx::AtspiObject::MenuItemRole);
static_assert(int(ATSPI_ROLE_POPUP_MENU) == vx::AtspiObject::PopupMenuRole);
