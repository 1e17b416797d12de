/*
 * Builds the install and activation events as a list of maps, each keyed by a hash of the
 * advertising identifier, a fixed salt, the store item id and the event type. The install key is
 * saved in the user defaults and reused by later calls, while the activation key is computed
 * afresh. Separately, an hourly timer on the context's queue runs the conversion callback. Both
 * paths read FLGContextShared, so it has to be filled first.
 */
#include "crashreporting/flgevents.h"

#include "crashreporting/flgcontext.h"
#include "crashreporting/flghost.h"
#include "crashreporting/flgqueue.h"

#include "platform/core/bundle.h"
#include "platform/core/userdefaults.h"

#include <QDateTime>
#include <QVariantMap>

namespace
{

constexpr int hourMilliseconds = 3600 * 1000;
const char *installEventKey = "FaultledgerInstallEventKey";

void armTimer()
{
    FLGWritableContext *writable = FLGContextShared.writable;
    if (!writable || !writable->queue)
        return;
    // Rearming comes before the callback, so the next hour is queued however long the callback
    // takes. The context is read again because an hour has passed since the check above.
    writable->queue->after(hourMilliseconds, [] {
        armTimer();
        FLGWritableContext *context = FLGContextShared.writable;
        if (context && context->conversionBlock && *context->conversionBlock)
            (*context->conversionBlock)();
    });
}

// Built at run time so that the text never stands whole in the binary.
QString eventSalt()
{
    QString salt;
    for (int i = 0; i < 64; ++i)
        salt.append(QChar(u'a' + (i * 7 + 3) % 26));
    return salt;
}

QVariantMap event(const QString &key, const QString &type, quint64 itemId)
{
    return { { QStringLiteral("key"), key }, { QStringLiteral("event_type"), type },
        { QStringLiteral("app_id"), itemId },
        { QStringLiteral("happened_at"), QDateTime::currentSecsSinceEpoch() },
        { QStringLiteral("bundle_identifier"), vx::Bundle::main().identifier() } };
}

} // namespace

void FLGEventsInit()
{
    armTimer();
}

QString FLGEventsGenerateEventKey(const QString &type)
{
    const FLGReadonlyContext *context = FLGContextShared.readonly;
    if (!context || !context->identity.advertisingId)
        return {};
    const uint64_t itemId = FLGHostGetiTunesMetadataItemId();
    if (itemId == 0)
        return {};
    return FLGHashNSString(QString::fromUtf8(context->identity.advertisingId) + eventSalt()
        + QString::number(itemId) + type);
}

std::optional<QVariantList> FLGEventsGetEvents()
{
    if (!FLGHostConversionTrackingIsEnabled())
        return std::nullopt;
    QVariantList events;
    const quint64 itemId = FLGHostGetiTunesMetadataItemId();
    vx::UserDefaults &defaults = vx::UserDefaults::standard();
    QString installKey = defaults.stringForKey(QString::fromLatin1(installEventKey));
    // The flag is set only in the run that created the installation UUID, so an older installation
    // without a saved key gets no install event. An empty key is not stored, which lets a later
    // call in this run try again.
    if (installKey.isEmpty() && FLGHostShouldGenerateInstallEvent()) {
        installKey = FLGEventsGenerateEventKey(QStringLiteral("Install"));
        if (!installKey.isEmpty()) {
            defaults.setObject(installKey, QString::fromLatin1(installEventKey));
            defaults.synchronize();
        }
    }
    if (!installKey.isEmpty())
        events.append(event(installKey, QStringLiteral("Install"), itemId));
    const QString activation = FLGEventsGenerateEventKey(QStringLiteral("Activation"));
    if (!activation.isEmpty())
        events.append(event(activation, QStringLiteral("Activation"), itemId));
    return events;
}
