/*
 * Wraps the accessible objects of other applications, as libatspi hands them out, in a value type
 * that owns one GObject reference. Searches start at the desktop object, go down through
 * children() or up through parent(), and pick objects by role, state or process. Reads turn a
 * failed call into an empty, null or unknown result, so callers handle a vanished application like
 * a missing object. Library calls share one initialisation, which the entry points starting from
 * the desktop perform first. Pressing an item is the exception in transport: it uses libatspi to
 * learn the target and the action, then sends the request over a separate Qt D-Bus connection.
 */
#include "platform/x11/atspiobject.h"

#include "platform/core/log.h"

#include <atspi/atspi.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QFile>
#include <QMap>

#include <algorithm>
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
        // The caller's pointer is not reset, so after a failure it points at freed memory. The
        // same variable must not be passed to another call or checked again; the loops below leave
        // at once for this reason.
        if (!error)
            return true;
        g_error_free(error);
        return false;
    }

    // Takes over the string, which comes from GLib's allocator and so needs g_free. A null pointer
    // gives an empty QString.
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
        // This only looks up a connection registered under the name; when there is none, the
        // object is simply not connected. On failure below that same object is returned, so
        // callers must test isConnected().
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
        // A dead connection would keep the name registered, and connectToBus would then hand it
        // back instead of opening a new one.
        QDBusConnection::disconnectFromBus(name);
        return QDBusConnection::connectToBus(reply.arguments().constFirst().toString(), name);
    }

    // The static runs its initialiser once per process, so a failure is remembered too and is not
    // retried. atspi_init gives 0 when it initialised the library and 1 when that had been done
    // already; both count as success. The second time-out is the one for applications that have
    // just started.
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

// Takes over the caller's reference without adding one, which suits libatspi calls that return an
// object the caller must unref. A borrowed pointer would need g_object_ref first.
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

// The argument is taken by value, so it has already been copied or moved; swapping leaves our old
// reference in it, to be released when it goes out of scope. Self-assignment therefore needs no
// check.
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
    // The count itself is ignored: what matters is whether asking for it fails, since having a
    // desktop object does not yet show that the bus answers.
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    return succeeded(error);
}

AtspiObject AtspiObject::applicationWithProcessId(qint64 processId)
{
    // processId() gives -1 for an application that cannot be asked, so letting -1 through here
    // would match the first such application.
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
    // Each child arrives with a reference that the wrapper takes over. A null child is skipped, so
    // positions in the list can differ from the application's indexes; an error ends the loop and
    // the children read so far are returned.
    for (int i = 0; i < count; ++i) {
        ::AtspiAccessible *child = atspi_accessible_get_child_at_index(object(m_object), i, &error);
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
    // True only when all the given states are set, judged from a single fetched state set. A null
    // object or a missing set counts as having none of them, so a failed read looks the same as a
    // cleared state.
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

bool AtspiObject::isFocused() const
{
    return hasStates(m_object, { ATSPI_STATE_FOCUSED });
}

// Decided by role and keyboard focus alone; the EDITABLE state is not consulted here. A focused
// web document counts as well.
bool AtspiObject::isEditableTextArea() const
{
    const int kind = role();
    return (kind == TextRole || kind == EntryRole || kind == DocumentWebRole) && isFocused();
}

AtspiObject AtspiObject::parent() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    ::AtspiAccessible *parent = atspi_accessible_get_parent(object(m_object), &error);
    if (!succeeded(error)) {
        if (parent)
            g_object_unref(parent);
        return {};
    }
    return AtspiObject(parent);
}

namespace
{
    // Deeper than any real window's nesting; a parent chain that goes on (a confused
    // application) ends here.
    constexpr int MaxAncestors = 256;

    // The start object itself is tested first, so a frame is its own window. A failed role read
    // gives UnknownRole, which does not match the lists passed below, and the climb goes on; a
    // failed parent read gives a null object and ends it.
    AtspiObject selfOrAncestor(const AtspiObject &start, std::initializer_list<int> roles)
    {
        AtspiObject current = start;
        for (int i = 0; i < MaxAncestors && !current.isNull(); ++i) {
            if (std::ranges::find(roles, current.role()) != roles.end())
                return current;
            current = current.parent();
        }
        return {};
    }
} // namespace

AtspiObject AtspiObject::application() const
{
    return selfOrAncestor(*this, { ApplicationRole });
}

AtspiObject AtspiObject::window() const
{
    return selfOrAncestor(*this, { FrameRole, DialogRole, WindowRole });
}

QString AtspiObject::processName() const
{
    const qint64 pid = processId();
    if (pid <= 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends the name with a newline, which trimmed() removes, and cuts it to 15
    // characters, so a longer program name never compares equal to this one.
    return QString::fromUtf8(comm.readAll()).trimmed();
}

namespace
{
    // The focused object within `root`, breadth first through what is showing. Lists, tables
    // and trees that manage their descendants can hold thousands of rows: their focused row
    // is not searched for, the list itself stands for it.
    AtspiObject focusedWithin(const AtspiObject &root)
    {
        constexpr int MaxDepth = 32;
        constexpr int MaxVisited = 4000;
        int visited = 0;
        QList<AtspiObject> level { root };
        for (int depth = 0; depth < MaxDepth && !level.isEmpty(); ++depth) {
            QList<AtspiObject> next;
            for (const AtspiObject &parent : level) {
                // Focus is tested before the visibility and row checks, so a focused list that
                // manages its descendants is itself returned. Those checks only decide whether to
                // go deeper.
                if (parent.isFocused())
                    return parent;
                // Bounds the calls made to a huge tree: the 4001st unfocused object ends the
                // search with a null result, even if focus lies further on.
                if (++visited > MaxVisited)
                    return {};
                // The root is exempt, so a window that does not report itself as showing still has
                // its children examined.
                if (depth > 0 && !parent.isShowing())
                    continue;
                if (!parent.managesDescendants())
                    next.append(parent.children());
            }
            level = std::move(next);
        }
        return {};
    }

    // The application's windows, the active one first.
    QList<AtspiObject> windowsActiveFirst(const AtspiObject &application)
    {
        QList<AtspiObject> windows = application.children();
        std::stable_partition(
            windows.begin(), windows.end(), [](const AtspiObject &w) { return w.isActive(); });
        return windows;
    }
} // namespace

bool AtspiObject::isShowing() const
{
    return hasStates(m_object, { ATSPI_STATE_SHOWING });
}

bool AtspiObject::managesDescendants() const
{
    return hasStates(m_object, { ATSPI_STATE_MANAGES_DESCENDANTS });
}

// Only active windows are searched, in the desktop's order. An active window without a focused
// object does not end the search; the next one is tried.
AtspiObject AtspiObject::focusedObject()
{
    if (!initialize())
        return {};
    AtspiObject desktop(atspi_get_desktop(0));
    for (const AtspiObject &application : desktop.children())
        for (const AtspiObject &window : application.children())
            if (window.isActive())
                if (AtspiObject focused = focusedWithin(window); !focused.isNull())
                    return focused;
    return {};
}

// Unlike focusedObject(), this also searches inactive windows, after the active ones. An unknown
// process gives a null application, which has no windows, and so a null result.
AtspiObject AtspiObject::focusedObjectOfProcess(qint64 processId)
{
    const AtspiObject application = applicationWithProcessId(processId);
    for (const AtspiObject &window : windowsActiveFirst(application))
        if (AtspiObject focused = focusedWithin(window); !focused.isNull())
            return focused;
    return {};
}

QVariant AtspiObject::value() const
{
    if (!m_object)
        return {};
    GError *error = nullptr;
    // A spin box shows its number as text too; its value is the number.
    if (AtspiValue *number = atspi_accessible_get_value_iface(object(m_object))) {
        const double current = atspi_value_get_current_value(number, &error);
        g_object_unref(number);
        return succeeded(error) ? QVariant(current) : QVariant();
    }
    // Reached only without a value interface. The end offset -1 means up to the end of the text.
    // An empty text still gives a valid QVariant, which setValue() relies on to tell it from a
    // failed read.
    if (AtspiText *text = atspi_accessible_get_text_iface(object(m_object))) {
        gchar *contents = atspi_text_get_text(text, 0, -1, &error);
        g_object_unref(text);
        return succeeded(error) ? QVariant(takeString(contents)) : QVariant();
    }
    return {};
}

bool AtspiObject::setValue(const QVariant &newValue) const
{
    const auto refuse = [](const char *message) {
        vx::log(message, QStringLiteral("value"));
        return false;
    };
    if (!m_object)
        return refuse("%@ is not a writeable attribute");
    GError *error = nullptr;
    if (AtspiValue *number = atspi_accessible_get_value_iface(object(m_object))) {
        bool written = false;
        bool isNumber = false;
        const double wanted = newValue.toDouble(&isNumber);
        // The current number is read only to see whether the object answers; a failure is reported
        // as a read error and nothing is written. This test comes before the number check, so an
        // object that does not answer is reported first even when the new value is something like
        // "abc".
        atspi_value_get_current_value(number, &error);
        if (!succeeded(error)) {
            refuse("error reading attribute %@");
        } else if (!isNumber) {
            vx::log("%@ is not a number for attribute %@", newValue.toString(),
                QStringLiteral("value"));
        } else {
            written = atspi_value_set_current_value(number, wanted, &error) && succeeded(error);
            if (!written)
                refuse("error writing attribute %@");
        }
        g_object_unref(number);
        return written;
    }
    if (AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(object(m_object))) {
        bool written = false;
        if (!hasStates(m_object, { ATSPI_STATE_EDITABLE })) {
            refuse("%@ is not a writeable attribute");
        } else if (!value().isValid()) {
            refuse("error reading attribute %@");
        } else {
            // The temporary byte array lives until the whole expression ends, so the pointer from
            // constData() stays valid during the call.
            written = atspi_editable_text_set_text_contents(
                          editable, newValue.toString().toUtf8().constData(), &error)
                && succeeded(error);
            if (!written)
                refuse("error writing attribute %@");
        }
        g_object_unref(editable);
        return written;
    }
    return refuse("%@ is not a writeable attribute");
}

namespace
{
    // The toolkit's attributes of the object, by name.
    QMap<QString, QString> attributesOf(void *p)
    {
        QMap<QString, QString> result;
        if (!p)
            return result;
        GError *error = nullptr;
        GHashTable *attributes = atspi_accessible_get_attributes(object(p), &error);
        if (!succeeded(error) || !attributes)
            return result;
        GHashTableIter iterator;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iterator, attributes);
        // The table owns its keys and values, so they are copied into QStrings before it is
        // released.
        while (g_hash_table_iter_next(&iterator, &key, &value))
            result.insert(QString::fromUtf8(static_cast<const char *>(key)),
                QString::fromUtf8(static_cast<const char *>(value)));
        g_hash_table_unref(attributes);
        return result;
    }
} // namespace

QStringList AtspiObject::attributeNames() const
{
    return attributesOf(m_object).keys();
}

QString AtspiObject::attribute(const QString &name) const
{
    return attributesOf(m_object).value(name);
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
            // Stopping rather than skipping keeps each name at the index of its action, which
            // press() sends back as the action number.
            if (!succeeded(error))
                break;
            names.append(takeString(name));
        }
    }
    g_object_unref(action);
    return names;
}

// Only the first action, index 0, is asked for its binding; the text comes back unparsed, as the
// toolkit wrote it.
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
    // An object that is null or has no action interface also ends here, so the pointer used below
    // is not null.
    if (names.isEmpty())
        return false;
    const auto indexOf = [&names](const char *wanted) {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    };
    // The order of the wanted words decides, not the order of the actions: with "focus" and
    // "Click", "press" is not found and "click" matches at index 1. When no word matches, the
    // first action is used.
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
        // The nested loop handles this process's other events too, so slots and timers can run,
        // and even call in here again, before press() returns.
        loop.exec();
    }
    // A time-out arrives as an error message and gives false, though the application may still
    // carry out the action later. True needs a reply whose first argument is true.
    const QDBusMessage reply = pending.reply();
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toBool();
}

AtspiObject AtspiObject::findDescendant(
    const std::function<bool(const AtspiObject &)> &test, int maxDepth) const
{
    // Breadth first: a window's menu bar sits near the top, its content can be deep.
    QList<AtspiObject> level { *this };
    // The object itself is not tested. With maxDepth 2, the first pass tests its children and the
    // second its grandchildren; 0 tests nothing.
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

// role() passes libatspi's number on as a plain int, and callers compare it with the class's own
// constants. These checks stop the build if the two numberings ever differ.
static_assert(int(ATSPI_ROLE_APPLICATION) == vx::AtspiObject::ApplicationRole);
static_assert(int(ATSPI_ROLE_FRAME) == vx::AtspiObject::FrameRole);
static_assert(int(ATSPI_ROLE_MENU) == vx::AtspiObject::MenuRole);
static_assert(int(ATSPI_ROLE_MENU_BAR) == vx::AtspiObject::MenuBarRole);
static_assert(int(ATSPI_ROLE_MENU_ITEM) == vx::AtspiObject::MenuItemRole);
static_assert(int(ATSPI_ROLE_POPUP_MENU) == vx::AtspiObject::PopupMenuRole);
static_assert(int(ATSPI_ROLE_DIALOG) == vx::AtspiObject::DialogRole);
static_assert(int(ATSPI_ROLE_DOCUMENT_WEB) == vx::AtspiObject::DocumentWebRole);
static_assert(int(ATSPI_ROLE_ENTRY) == vx::AtspiObject::EntryRole);
static_assert(int(ATSPI_ROLE_TEXT) == vx::AtspiObject::TextRole);
static_assert(int(ATSPI_ROLE_WINDOW) == vx::AtspiObject::WindowRole);
