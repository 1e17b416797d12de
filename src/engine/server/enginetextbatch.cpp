/*
 * Serves one engine command that carries many short texts and one cleaner. cleanTextsLater first
 * detaches the reply from the event, then checks the request where it was called: a malformed or
 * oversized one is answered with an error, an unlisted cleaner with a plain "not known". Only a
 * request that passes both goes to the engine's lane, which cleans the texts one after the other
 * and sends the reply from there. The texts share a single allowance of answer characters, so what
 * one text comes out as decides how much room the later ones have.
 */
#include "src/engine/server/enginetextbatch.h"

#include "model/appservices.h"
#include "platform/core/error.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/eventserver.h"
#include "src/engine/server/enginecommand.h"
#include "src/engine/server/enginelane.h"
#include "src/engine/server/scriptingcommands.h"
#include "src/engine/server/vermiloxengineserver.h"

#include <QVariantList>

#include <exception>

namespace EngineTextBatch
{

namespace
{

    const QString CleanTextsCommand = QString::fromLatin1(EngineProtocolNames::CleanTexts);
    const QString CleanerKnownKey = QString::fromLatin1(EngineProtocolNames::CleanerKnownKey);
    const QString CleanedTextsKey = QString::fromLatin1(EngineProtocolNames::CleanedTextsKey);

    vx::Error refused(const QString &reason)
    {
        vx::log("The engine command %@ is refused: %@", CleanTextsCommand, reason);
        return vx::Error(QString::fromLatin1(vx::OSStatusErrorDomain), vx::EventParameterError,
            QStringLiteral("The engine command %1 is refused: %2").arg(CleanTextsCommand, reason));
    }

    // The texts of the request; nothing, with *error, when they are not texts within bounds.
    std::optional<QStringList> textsOf(const QVariant &param, vx::Error *error)
    {
        if (param.typeId() != QMetaType::QVariantList) {
            *error = refused(QStringLiteral("param1 is not an array of texts"));
            return std::nullopt;
        }
        const QVariantList list = param.toList();
        // Refused by its count before any entry is looked at, so the loop below runs at most
        // MaxTexts times.
        if (list.size() > MaxTexts) {
            *error
                = refused(QStringLiteral("%1 texts, more than %2").arg(list.size()).arg(MaxTexts));
            return std::nullopt;
        }
        QStringList texts;
        qsizetype characters = 0;
        for (const QVariant &text : list) {
            if (text.typeId() != QMetaType::QString) {
                *error = refused(QStringLiteral("param1 holds something other than a text"));
                return std::nullopt;
            }
            texts.append(text.toString());
            characters += texts.last().size();
        }
        // The bound is on the sum over all texts, in UTF-16 code units, not on each text: one long
        // text may use all of it.
        if (characters > MaxCharacters) {
            *error = refused(
                QStringLiteral("%1 characters, more than %2").arg(characters).arg(MaxCharacters));
            return std::nullopt;
        }
        return texts;
    }

    // Packs the result as an XML property list under the event's data key. When it cannot be
    // written, the reply stays as it was and the returned error says why.
    vx::Error answer(const QVariantMap &result, QVariantMap &reply)
    {
        vx::Error error;
        const QByteArray data
            = vx::PropertyList::write(result, vx::PropertyList::Format::Xml, &error);
        if (!data.isEmpty())
            reply.insert(QString::fromLatin1(vx::AppleEvent::DataKey), data);
        return error;
    }

    // The texts cleaned, in order; false for one that no longer fits the answer.
    QVariantList cleaned(QStringList texts, const EngineCleaner &cleaner)
    {
        QVariantList answers;
        answers.reserve(texts.size());
        // Room left for all remaining results together. If it were 10 and the texts came out with
        // 6, 5 and 4 characters, the first would leave 4, the second would not fit and be answered
        // false, and the third would still fit and leave 0.
        qsizetype room = MaxAnswerCharacters;
        for (QString &text : texts) {
            // Once the room is used up the cleaner is not run any more: each remaining text, even
            // an empty one, is answered false. The entry is kept so that answers and texts still
            // match by position.
            const std::optional<QString> result = room > 0
                ? VXCmdCleanText::performWithin(std::move(text), cleaner, room)
                : std::nullopt;
            if (result) {
                room -= result->size();
                answers.append(*result);
            } else {
                answers.append(false);
            }
        }
        return answers;
    }

} // namespace

bool cleanTextsLater(const QVariant &param, const EngineCleaner &cleaner)
{
    // Comes before everything else: without a deferred reply nothing could be answered later, and
    // false tells the event handler to answer itself. From here on the answer goes through
    // `deferred` and the function returns true, for a refusal too.
    vx::DeferredReply deferred = vx::EventServer::shared().deferReply();
    if (!deferred.isValid())
        return false;
    // Done here so that requests refused below, which never reach the lane, also count as
    // activity.
    if (const std::shared_ptr<VXApplicationServices> services = VXApplicationServices::installed())
        services->tickleAgentModeTimer();
    vx::Error error;
    const std::optional<QStringList> texts = textsOf(param, &error);
    if (!texts) {
        deferred.send(error);
        return true;
    }
    // Named by a token the lists offer, as "knowsCleanerToken" asks.
    if (!cleaner.isNamedByListedToken()) {
        QVariantMap reply;
        error = answer({ { CleanerKnownKey, false } }, reply);
        deferred.send(error, reply);
        return true;
    }
    // This function returns before the work runs, so the reply, the texts and the cleaner are
    // captured by value. The lambda is mutable because the texts are moved out of it and edited.
    EngineLane::runRequest([deferred, texts = *texts, cleaner]() mutable {
        QVariantMap reply;
        vx::Error error;
        try {
            error = answer({ { CleanerKnownKey, true },
                               { CleanedTextsKey, cleaned(std::move(texts), cleaner) } },
                reply);
        } catch (const vx::Exception &e) {
            // Caught here and not left to the lane, which would only log the exception: the send
            // below would be skipped and the client would get no answer.
            error = EngineCommandRaised(EngineCommand::CleanTexts, e.name(), e.reason());
        } catch (const std::exception &e) {
            error = EngineCommandRaised(
                EngineCommand::CleanTexts, QString(), QString::fromUtf8(e.what()));
        }
        deferred.send(error, error ? QVariantMap() : reply);
    });
    return true;
}

} // namespace EngineTextBatch
