/*
 * Talks to the session bus through libdbus with calls that block until a reply, an error or the
 * time-out. The object owns one private connection from construction to destruction; without it,
 * queries come back empty and sending gives an error. An event is checked, written into a method
 * call as class, id and a dictionary of variants, sent, and its reply read back from a dictionary
 * of the same shape. Messages and errors sit in owning wrappers, so early returns need no
 * clean-up.
 */
#include "platform/dbus/directsessionbus.h"

#include "platform/dbus/appleevent.h"
#include "platform/dbus/dbusnames.h"
#include "platform/dbus/eventwire.h"

#include <QDBusUnixFileDescriptor>

#include <dbus/dbus.h>

#include <algorithm>
#include <memory>

namespace vx
{

namespace
{

    // Drops only this side's reference. unique_ptr does not call the deleter for null, so a call
    // that gave no message needs no special case.
    struct MessageDeleter {
        void operator()(DBusMessage *message) const { dbus_message_unref(message); }
    };
    using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

    // A DBusError that frees itself.
    struct BusError {
        // libdbus requires an error to be initialised before it is passed in; freeing one that was
        // never set does nothing. Copying is disabled because two copies would free the same
        // strings.
        BusError() { dbus_error_init(&error); }
        ~BusError() { dbus_error_free(&error); }
        BusError(const BusError &) = delete;
        BusError &operator=(const BusError &) = delete;
        bool isSet() const { return dbus_error_is_set(&error); }
        Error toError() const
        {
            // The name and message are copied into QStrings, so the result may outlive this
            // object.
            return dbus::errorFromDBus(
                QString::fromUtf8(error.name), QString::fromUtf8(error.message));
        }
        DBusError error;
    };

    // Accepts a null error, so callers can hand on their own optional pointer unchecked.
    bool fail(const Error &e, Error *error)
    {
        if (error)
            *error = e;
        return false;
    }

    bool appendString(DBusMessageIter *iterator, const QString &string)
    {
        const QByteArray utf8 = string.toUtf8();
        // libdbus wants the address of the pointer, not the pointer itself, and copies the text
        // into the message, so the local bytes need only last for the call.
        const char *data = utf8.constData();
        return dbus_message_iter_append_basic(iterator, DBUS_TYPE_STRING, &data);
    }

    bool isFile(const QVariant &value)
    {
        return value.userType() == qMetaTypeId<QDBusUnixFileDescriptor>();
    }

    // Relies on canSend() having passed: anything that is neither a file nor bytes is written as a
    // string through toString(), whatever its type. The variant's signature and the value appended
    // to it must agree.
    bool appendValue(DBusMessageIter *iterator, const QVariant &value)
    {
        const bool bytes = value.typeId() == QMetaType::QByteArray;
        const bool file = isFile(value);
        DBusMessageIter variant;
        if (!dbus_message_iter_open_container(iterator, DBUS_TYPE_VARIANT,
                bytes      ? "ay"
                    : file ? "h"
                           : "s",
                &variant))
            return false;
        bool appended;
        if (file) {
            const int fd = value.value<QDBusUnixFileDescriptor>().fileDescriptor();
            // libdbus duplicates the descriptor into the message, so the one in the variant stays
            // with its owner.
            appended = dbus_message_iter_append_basic(&variant, DBUS_TYPE_UNIX_FD, &fd);
        } else if (bytes) {
            const QByteArray data = value.toByteArray();
            const char *begin = data.constData();
            DBusMessageIter array;
            appended = dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array)
                && dbus_message_iter_append_fixed_array(
                    &array, DBUS_TYPE_BYTE, &begin, int(data.size()))
                && dbus_message_iter_close_container(&variant, &array);
        } else {
            appended = appendString(&variant, value.toString());
        }
        // The close comes first in the condition so that the variant is closed even when appending
        // the value failed; the result is false all the same.
        return dbus_message_iter_close_container(iterator, &variant) && appended;
    }

    // Writes the a{sv} argument. An empty map still writes an empty array, which keeps the
    // signature of the call unchanged. After a failure containers may be left open, so the message
    // must be dropped, as sendToInstance does.
    bool appendParameters(DBusMessageIter *iterator, const QVariantMap &parameters)
    {
        DBusMessageIter dictionary;
        if (!dbus_message_iter_open_container(iterator, DBUS_TYPE_ARRAY, "{sv}", &dictionary))
            return false;
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            DBusMessageIter entry;
            // A dictionary entry takes no signature of its own, hence the null; it must hold
            // exactly a key and then a value.
            if (!dbus_message_iter_open_container(
                    &dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
                || !appendString(&entry, it.key()) || !appendValue(&entry, it.value())
                || !dbus_message_iter_close_container(&dictionary, &entry))
                return false;
        }
        return dbus_message_iter_close_container(iterator, &dictionary);
    }

    // A value of a reply's dictionary; nothing for a kind this connection does not read.
    std::optional<QVariant> readValue(DBusMessageIter *variant)
    {
        DBusBasicValue basic;
        switch (dbus_message_iter_get_arg_type(variant)) {
        case DBUS_TYPE_ARRAY: {
            // Byte arrays are the one array kind read; a list of strings, for instance, gives
            // nothing.
            if (dbus_message_iter_get_element_type(variant) != DBUS_TYPE_BYTE)
                return std::nullopt;
            DBusMessageIter array;
            dbus_message_iter_recurse(variant, &array);
            const char *bytes = nullptr;
            int length = 0;
            // The pointer leads into the message itself. The QByteArray below copies the bytes, so
            // they survive the release of the reply.
            dbus_message_iter_get_fixed_array(&array, &bytes, &length);
            return QVariant(QByteArray(bytes, length));
        }
        case DBUS_TYPE_STRING:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(QString::fromUtf8(basic.str));
        case DBUS_TYPE_BOOLEAN:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(bool(basic.bool_val));
        case DBUS_TYPE_INT32:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(int(basic.i32));
        case DBUS_TYPE_UINT32:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(uint(basic.u32));
        case DBUS_TYPE_INT64:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(qlonglong(basic.i64));
        case DBUS_TYPE_UINT64:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(qulonglong(basic.u64));
        case DBUS_TYPE_DOUBLE:
            dbus_message_iter_get_basic(variant, &basic);
            return QVariant(basic.dbl);
        default:
            return std::nullopt;
        }
    }

    std::optional<QVariantMap> readParameters(DBusMessage *reply)
    {
        DBusMessageIter iterator;
        // The signature check lets the loop below take each key as a string and each value as a
        // variant without testing them. A reply without arguments has an empty signature and is
        // refused here too.
        if (!dbus_message_has_signature(reply, "a{sv}")
            || !dbus_message_iter_init(reply, &iterator))
            return std::nullopt;
        QVariantMap parameters;
        DBusMessageIter dictionary;
        dbus_message_iter_recurse(&iterator, &dictionary);
        while (dbus_message_iter_get_arg_type(&dictionary) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse(&dictionary, &entry);
            DBusBasicValue key;
            dbus_message_iter_get_basic(&entry, &key);
            // The entry iterator stands on the key; it has to step to the variant before that can
            // be entered.
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &variant);
            const std::optional<QVariant> value = readValue(&variant);
            // One unreadable value refuses the whole reply, so the caller never takes a partial
            // map for a complete one.
            if (!value)
                return std::nullopt;
            parameters.insert(QString::fromUtf8(key.str), *value);
            dbus_message_iter_next(&dictionary);
        }
        return parameters;
    }

} // namespace

DirectSessionBus::DirectSessionBus()
{
    BusError error;
    // A private connection is not shared with other libdbus users in the process, so this object
    // may close it. The call also registers with the bus, which is where the unique name comes
    // from; on failure it returns null.
    m_connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error.error);
    // A program that loses the bus reports it; the library would otherwise end the process.
    if (m_connection)
        dbus_connection_set_exit_on_disconnect(m_connection, false);
}

QString DirectSessionBus::uniqueName() const
{
    const char *name = m_connection ? dbus_bus_get_unique_name(m_connection) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

DirectSessionBus::~DirectSessionBus()
{
    if (m_connection) {
        // A private connection must be closed before its last reference is dropped; libdbus does
        // not do that on unref.
        dbus_connection_close(m_connection);
        dbus_connection_unref(m_connection);
    }
}

QStringList DirectSessionBus::queuedOwners(const QString &name)
{
    if (!m_connection || name.isEmpty())
        return {};
    const Message call(dbus_message_new_method_call(
        DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListQueuedOwners"));
    DBusMessageIter arguments;
    dbus_message_iter_init_append(call.get(), &arguments);
    if (!appendString(&arguments, name))
        return {};
    BusError error;
    const Message reply(dbus_connection_send_with_reply_and_block(
        m_connection, call.get(), DBUS_TIMEOUT_USE_DEFAULT, &error.error));
    DBusMessageIter iterator;
    // An error reply, such as the one for a name without an owner, arrives as a null message, so
    // it ends in the same empty list as a time-out.
    if (!reply || !dbus_message_has_signature(reply.get(), "as")
        || !dbus_message_iter_init(reply.get(), &iterator))
        return {};
    QStringList owners;
    DBusMessageIter array;
    dbus_message_iter_recurse(&iterator, &array);
    // Past the last element the type is no longer a string, which ends the loop. The bus's order
    // is kept.
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_STRING) {
        DBusBasicValue owner;
        dbus_message_iter_get_basic(&array, &owner);
        owners.append(QString::fromUtf8(owner.str));
        dbus_message_iter_next(&array);
    }
    return owners;
}

// Looks at the top level only, since containers are refused outright. A map with bytes and a
// boolean is refused because of the boolean, although a reply may carry one; an empty map passes.
bool DirectSessionBus::canSend(const QVariantMap &parameters)
{
    for (const QVariant &value : parameters) {
        if (isFile(value)
                ? !value.value<QDBusUnixFileDescriptor>().isValid()
                : value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::QString)
            return false;
    }
    return true;
}

std::optional<QVariantMap> DirectSessionBus::sendToInstance(const QString &uniqueName,
    const QString &eventClass, const QString &eventID, const QVariantMap &parameters, int timeoutMs,
    Error *error)
{
    if (!m_connection) {
        fail(Error(OSStatusErrorDomain, EventConnectionInvalid,
                 QStringLiteral("The session bus cannot be reached")),
            error);
        return std::nullopt;
    }
    const QByteArray destination = uniqueName.toUtf8();
    const Message call(dbus_message_new_method_call(destination.constData(), dbus::AppleEventsPath,
        dbus::AppleEventsInterface, dbus::AppleEventsSendMethod));
    DBusMessageIter arguments;
    if (call)
        dbus_message_iter_init_append(call.get(), &arguments);
    // Passing descriptors is negotiated per connection, so a file can be sendable in itself and
    // still not on this bus.
    const bool carriesFiles = std::any_of(parameters.cbegin(), parameters.cend(), isFile);
    // The order of these tests matters. A null call must stop the chain before the uninitialised
    // iterator is used, and canSend() must pass before appendParameters() writes values as strings
    // by default.
    if (!call || !canSend(parameters)
        || (carriesFiles && !dbus_connection_can_send_type(m_connection, DBUS_TYPE_UNIX_FD))
        || !appendString(&arguments, eventClass) || !appendString(&arguments, eventID)
        || !appendParameters(&arguments, parameters)) {
        fail(Error(OSStatusErrorDomain, EventParameterError,
                 QStringLiteral("The parameters of the event %1/%2 hold values that cannot be sent")
                     .arg(eventClass, eventID)),
            error);
        return std::nullopt;
    }
    // Without this the bus could start a service to receive the message; a target that is gone has
    // to give an error instead.
    dbus_message_set_auto_start(call.get(), false);

    BusError failure;
    // Error replies from the target or the bus, and an expired time-out, all come back as a null
    // reply with the failure set.
    const Message reply(dbus_connection_send_with_reply_and_block(
        m_connection, call.get(), timeoutMs, &failure.error));
    if (!reply) {
        fail(failure.isSet()
                ? failure.toError()
                : Error(OSStatusErrorDomain, EventFailed,
                    QStringLiteral("The event %1/%2 got no reply").arg(eventClass, eventID)),
            error);
        return std::nullopt;
    }
    // An unreadable reply counts as a failure although the target has answered, so EventFailed
    // does not mean that the event never arrived.
    std::optional<QVariantMap> result = readParameters(reply.get());
    if (!result)
        fail(Error(OSStatusErrorDomain, EventFailed,
                 QStringLiteral("The reply to the event %1/%2 has the signature '%3', or values, "
                                "that cannot be read")
                     .arg(eventClass, eventID,
                         QString::fromUtf8(dbus_message_get_signature(reply.get())))),
            error);
    return result;
}

} // namespace vx
