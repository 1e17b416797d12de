/*
 * Weighs what a D-Bus call carries and answers with an error when a request or an answer is over
 * its budget. The counting is a mutual recursion: requestSize adds up a list through sizeOf, which
 * hands nested lists back to requestSize. The two refuse functions reply through the call's own
 * context, while oversizedAnswerReply builds a reply for the caller to send later.
 */
#include "platform/dbus/requestbudget.h"

#include "platform/dbus/dbusvalues.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLocale>
#include <QStringList>
#include <QVariantMap>

#include <dbus/dbus.h>

#include <climits>

namespace vx::dbus
{

namespace
{

    // Numbers, booleans and other fixed-size values count as 0. For example, the arguments "abc"
    // and { "k": ["de", 7] } come to 3 + 1 + 2 + 0 = 6.
    qsizetype sizeOf(const QVariant &value)
    {
        const int type = value.userType();
        // Values still in their D-Bus wrapping are unwrapped first, then counted by their plain
        // type; left wrapped, they would fall to the default case and count as nothing.
        if (type == qMetaTypeId<QDBusArgument>() || type == qMetaTypeId<QDBusVariant>())
            return sizeOf(plainValue(value));
        switch (type) {
        case QMetaType::QString:
            return value.toString().size();
        case QMetaType::QByteArray:
            return value.toByteArray().size();
        case QMetaType::QStringList: {
            qsizetype size = 0;
            for (const QString &string : value.toStringList())
                size += string.size();
            return size;
        }
        case QMetaType::QVariantList:
            return requestSize(value.toList());
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            qsizetype size = 0;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                size += it.key().size() + sizeOf(it.value());
            return size;
        }
        default:
            return 0;
        }
    }

    // The C locale keeps the digits in error texts the same whatever the user's language.
    QString number(qsizetype n)
    {
        return QLocale::c().toString(qlonglong(n));
    }

} // namespace

qsizetype requestSize(const QVariantList &arguments)
{
    qsizetype size = 0;
    for (const QVariant &argument : arguments)
        size += sizeOf(argument);
    return size;
}

namespace
{

    // Answers the limit exceeded, with `text` holding the size and the limit as %1 and %2.
    bool refuse(const QDBusContext &context, const QString &text, qsizetype size, qsizetype limit)
    {
        // Sending the error settles the call: Qt then ignores what the slot returns. The constant
        // true lets a caller end its check with this call.
        context.sendErrorReply(LimitsExceededError, text.arg(number(size), number(limit)));
        return true;
    }

} // namespace

bool refuseOversizedRequest(const QDBusContext &context)
{
    // The context holds a message only during a call over the bus, so this test must come before
    // message() is read.
    if (!context.calledFromDBus())
        return false;
    const qsizetype size = requestSize(context.message().arguments());
    // A request of exactly 16777216 units still passes; 16777217 is refused.
    return size > RequestBudget
        && refuse(context,
            QStringLiteral("The request carries %1 characters of text and data; one request "
                           "takes at most %2. Put a longer text on a named pasteboard and clean "
                           "it there (CleanPasteboard), or clean it as a file (CleanFile)."),
            size, RequestBudget);
}

namespace
{

    QString oversizedAnswerText(std::optional<qsizetype> length)
    {
        const QString instead = QStringLiteral(
            " Clean a text this long on a named pasteboard (CleanPasteboard) or as a file "
            "(CleanFile).");
        // A known length is quoted; without one the making was stopped early, so just the limit
        // can be named.
        if (length)
            return QStringLiteral("The answer would be %1 characters long; one answer carries at "
                                  "most %2.")
                       .arg(number(*length), number(AnswerBudget))
                + instead;
        return QStringLiteral("The cleaned text grew longer than the %1 characters one answer "
                              "carries, and its cleaning was stopped there.")
                   .arg(number(AnswerBudget))
            + instead;
    }

} // namespace

bool refuseOversizedAnswer(const QDBusContext &context, qsizetype length)
{
    if (!context.calledFromDBus() || length <= AnswerBudget)
        return false;
    context.sendErrorReply(LimitsExceededError, oversizedAnswerText(length));
    return true;
}

QDBusMessage oversizedAnswerReply(const QDBusMessage &call, std::optional<qsizetype> length)
{
    return call.createErrorReply(LimitsExceededError, oversizedAnswerText(length));
}

void keepReadingWhateverIsHeld(const QDBusConnection &connection)
{
    // The setting belongs to libdbus, so it goes to the raw connection under Qt's; a null pointer
    // leaves nothing to set.
    if (auto *bus = static_cast<DBusConnection *>(connection.internalPointer()))
        dbus_connection_set_max_received_size(bus, LONG_MAX);
}

} // namespace vx::dbus
