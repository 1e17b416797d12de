/*
 * Answers questions about cleaners from dictionaries held in memory and asks the engine
 * application to do the cleaning itself. New lists enter through updateCleanerLists(), from a
 * change notice or from the list file, and the filtered apply list is rebuilt from them right
 * after. Cleaning goes the other way: text is put on a named pasteboard, serverCommand() sends an
 * event with the pasteboard's name and the token, and the result is read back from the same
 * pasteboard. The two rich-text calls share one pasteboard, so one must finish before the next
 * starts.
 */
#include "model/clientcleanerlibrary.h"

#include "common/foundation/eventtarget.h"
#include "common/foundation/supportfolder.h"
#include "model/attributedstringpasteboard.h"
#include "model/modeltext.h"
#include "model/sharedlistfile.h"
#include "model/vxattributedstringarray.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"

#include <mutex>

namespace
{

using namespace VXSharedListFile;

const QString EngineEventClass = QString::fromLatin1(EngineProtocolNames::EventClass);
const QString EngineEventID = QString::fromLatin1(EngineProtocolNames::EventID);
const QString NothingToken = QStringLiteral("#NOTHING");

std::shared_ptr<ClientCleanerLibrary> &sharedSlot()
{
    static std::shared_ptr<ClientCleanerLibrary> library;
    return library;
}

// Guards the slot, so two threads asking first make one library between them.
std::mutex &sharedSlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

ClientCleanerLibrary &ClientCleanerLibrary::sharedInstance()
{
    // The library is built while the lock is held and the mutex is not recursive, so nothing its
    // constructor calls on this thread may ask for sharedInstance().
    const std::lock_guard lock(sharedSlotMutex());
    std::shared_ptr<ClientCleanerLibrary> &library = sharedSlot();
    if (!library)
        library = std::make_shared<ClientCleanerLibrary>();
    return *library;
}

void ClientCleanerLibrary::installSharedInstance(std::shared_ptr<ClientCleanerLibrary> library)
{
    const std::lock_guard lock(sharedSlotMutex());
    // Callers of sharedInstance() hold plain references and the slot may own the last pointer, so
    // an instance must not be replaced while it is in use.
    sharedSlot() = std::move(library);
}

ClientCleanerLibrary::ClientCleanerLibrary()
{
    m_observer = vx::DistributedNotificationCenter::shared().observe(GroupsChangedNotification,
        QString(), [this](const vx::DistributedNotification &notification) {
            libDataChanged(notification.userInfo);
        });
    // Inside this constructor the virtual call reaches this class's own retrieveListsDictionary(),
    // even when a subclass is being built.
    updateCleanerLists();
}

ClientCleanerLibrary::~ClientCleanerLibrary()
{
    // The callback captures this, so it is removed before the members it writes to are destroyed.
    if (m_observer)
        vx::DistributedNotificationCenter::shared().removeObserver(m_observer);
}

QStringList ClientCleanerLibrary::builtInGroupNames() const
{
    return m_listInfo.value(AutomaticNamesKey).toStringList();
}

QStringList ClientCleanerLibrary::userGroupNames() const
{
    return m_listInfo.value(UserListsNamesKey).toStringList();
}

QVariantList ClientCleanerLibrary::masterCleanerLists() const
{
    return m_listInfo.value(MasterKey).toList();
}

std::optional<QVariantList> ClientCleanerLibrary::namedRichList(const QString &name) const
{
    // The comparison is exact and the first match ends the search. A group without a rich list
    // gives an empty list and an unknown name gives nothing; namedList() makes both an empty list.
    for (const QVariant &group : masterCleanerLists()) {
        const QVariantMap dictionary = group.toMap();
        if (dictionary.value(GroupNameKey).toString() == name)
            return dictionary.value(GroupRichListKey).toList();
    }
    return std::nullopt;
}

QStringList ClientCleanerLibrary::namedList(const QString &name) const
{
    QStringList tokens;
    for (const QVariant &item : namedRichList(name).value_or(QVariantList()))
        tokens.append(item.toMap().value(ItemTokenKey).toString());
    return tokens;
}

QString ClientCleanerLibrary::nameForToken(const QString &token, int options) const
{
    // A label carries its text in the token itself and needs no dictionary entry. Any other token
    // is looked up, and an unknown one is returned unchanged.
    if (tokenIsLabel(token)) {
        const QString text = token.mid(LabelPrefix.size());
        return options == LabelWithMarkerOption ? labelMarker() + u' ' + text : text;
    }
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    return info.contains(ItemNameKey) ? info.value(ItemNameKey).toString() : token;
}

QString ClientCleanerLibrary::tokenForName(const QString &name) const
{
    if (name == VXModelText::localized("None"))
        return NothingToken;
    // The dictionary is asked with the lower-cased name, so its keys must be lower case: "Trim"
    // and "TRIM" find the same token. A name it lacks comes back unchanged.
    const QVariant token = m_reverseTokenDictionary.value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

QString ClientCleanerLibrary::descriptionForToken(const QString &token) const
{
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    // A description that is present but empty is returned as it is; the name stands in only when
    // the entry has none.
    return info.contains(ItemDescriptionKey) ? info.value(ItemDescriptionKey).toString()
                                             : nameForToken(token);
}

QString ClientCleanerLibrary::nameForLabelToken(const QString &token) const
{
    return nameForToken(token);
}

bool ClientCleanerLibrary::tokenIsLabel(const QString &token)
{
    return token.startsWith(LabelPrefix);
}

bool ClientCleanerLibrary::tokenIsSeparator(const QString &token)
{
    return token == SpacerToken;
}

QString ClientCleanerLibrary::tokenForLabelName(const QString &name)
{
    return LabelPrefix + name;
}

QString ClientCleanerLibrary::labelMarker()
{
    return VXModelText::localized("label_marker");
}

QString ClientCleanerLibrary::libraryGroupName() const
{
    // Groups are found by exact name, so the lists must hold this group under the same localized
    // name; otherwise the apply list and zaRuvadList() are empty.
    return VXModelText::localized("Library");
}

QStringList ClientCleanerLibrary::zaRuvadList() const
{
    QStringList tokens = namedList(libraryGroupName());
    // Label rows stay in; just these two tokens are taken out.
    tokens.removeAll(QStringLiteral("#ZARUVAD"));
    tokens.removeAll(SpacerToken);
    return tokens;
}

void ClientCleanerLibrary::setApplyListFilter(const QString &filter)
{
    m_applyListFilter = filter;
    updateCCApplyList();
}

void ClientCleanerLibrary::updateCCApplyList()
{
    // A name passes when it contains one of the words, in any letter case: with the filter "quote
    // dash", "Straighten Quotes" passes on "quote". Empty words are skipped, so a filter of one
    // space splits into two empty words and matches nothing, while an empty filter lets every
    // cleaner of the group through.
    const QStringList words = m_applyListFilter.toLower().split(u' ');
    QStringList names;
    QStringList tokens;
    for (const QString &token : namedList(libraryGroupName())) {
        if (tokenIsSeparator(token) || tokenIsLabel(token))
            continue;
        const QString name = nameForToken(token);
        const QString lowered = name.toLower();
        const bool matches = m_applyListFilter.isEmpty()
            || std::any_of(words.begin(), words.end(),
                [&](const QString &word) { return !word.isEmpty() && lowered.contains(word); });
        if (matches) {
            names.append(name);
            tokens.append(token);
        }
    }
    // Both lists are replaced before the announcement, so an observer finds names and tokens with
    // matching indexes.
    m_applyList = names;
    m_applyTokens = tokens;
    notifyObjectChanged(ApplyListKey);
}

std::optional<QVariantMap> ClientCleanerLibrary::retrieveListsDictionary() const
{
    const QString folder = DirectoryLocations::readOnlyApplicationSupportDirectoryWithName(
        DirectoryLocations::FolderName);
    if (folder.isEmpty())
        return std::nullopt;
    const QVariant lists = vx::PropertyList::readFile(folder + u'/' + FileName);
    if (lists.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return lists.toMap();
}

void ClientCleanerLibrary::updateCleanerLists(const std::optional<QVariantMap> &lists)
{
    // A given dictionary is taken even when it is empty, which would clear the lists;
    // libDataChanged() turns an empty one into none for that reason. When no data is found the old
    // lists stay, yet the apply list is rebuilt and the change is posted all the same.
    const std::optional<QVariantMap> data = lists ? lists : retrieveListsDictionary();
    if (data) {
        // These are replaced together, before updateCCApplyList() reads them, so names, tokens and
        // groups come from the same lists.
        m_tokenDictionary = data->value(TokenInfoKey).toMap();
        m_reverseTokenDictionary = data->value(ReverseTokenInfoKey).toMap();
        m_listInfo = *data;
    }
    updateCCApplyList();
    vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification);
}

void ClientCleanerLibrary::libDataChanged(const QVariantMap &userInfo)
{
    // A notice that came without the lists (say, from a poster that sends none) must not
    // empty them: the file has them then.
    updateCleanerLists(userInfo.isEmpty() ? std::nullopt : std::optional<QVariantMap>(userInfo));
    vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification);
}

std::optional<QVariant> ClientCleanerLibrary::serverCommand(
    EngineCommand command, const QVariant &param1, const QVariant &param2, bool waitForReply)
{
    // The launch is tried only when the engine is not running; launchVermiloxApp() has already
    // logged the reason if it fails.
    if (!isEngineRunning() && !launchVermiloxApp())
        return std::nullopt;
    const QVariantMap request = EngineCommandDictionary(command, param1, param2);
    vx::Error error;
    const QByteArray data = vx::PropertyList::write(request, vx::PropertyList::Format::Xml, &error);
    if (data.isEmpty()) {
        vx::log("The engine command %@ cannot be sent: %@", EngineCommandName(command), error);
        return std::nullopt;
    }
    OutgoingAppleEvent event = AppleEventDescriptor::rq_appleEventWithEventClass(
        EngineEventClass, EngineEventID, EngineBundleIdentifier);
    event.parameters.insert(QString::fromLatin1(vx::AppleEvent::DataKey), data);
    const std::optional<QVariantMap> reply
        = event.send(waitForReply, vx::EventClient::DefaultTimeout, &error);
    if (!reply) {
        vx::log("The engine command %@ failed: %@", EngineCommandName(command), error);
        return std::nullopt;
    }
    const QByteArray answer
        = reply->value(QString::fromLatin1(vx::AppleEvent::DataKey)).toByteArray();
    // An answer without data is not logged as a failure. The caller gets nothing, just as when the
    // engine could not be reached.
    if (answer.isEmpty())
        return std::nullopt;
    const QVariant result = vx::PropertyList::read(answer, &error);
    if (!result.isValid()) {
        vx::log("The engine's reply to %@ cannot be read: %@", EngineCommandName(command), error);
        return std::nullopt;
    }
    return result;
}

void ClientCleanerLibrary::cleanPasteboard(const QString &pasteboardName, const QString &token)
{
    // The command's result is dropped, so a caller learns the outcome only from what the
    // pasteboard holds afterwards.
    serverCommand(EngineCommand::CleanText, pasteboardName, token);
}

QString ClientCleanerLibrary::cleanPlainText(const QString &text, const QString &token)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(PlainTextPasteboardName);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    // The text must be in place before the command is sent, because the event carries only the
    // pasteboard's name and the token. If the engine leaves the pasteboard alone, the same text is
    // read back.
    pasteboard.replaceWithString(text, type);
    cleanPasteboard(PlainTextPasteboardName, token);
    const QString cleaned = pasteboard.stringForType(type);
    // The result is never null, even when the pasteboard no longer holds a string.
    return cleaned.isNull() ? QStringLiteral("") : cleaned;
}

vx::AttributedString ClientCleanerLibrary::cleanRTFText(
    const vx::AttributedString &text, const QString &token)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(RichTextPasteboardName);
    VXAttributedStringPasteboard::replaceObjects(pasteboard, { text });
    cleanPasteboard(RichTextPasteboardName, token);
    const QList<vx::AttributedString> cleaned
        = VXAttributedStringPasteboard::readObjects(pasteboard);
    // When no rich text can be read back the input is returned, so the caller's text is not lost.
    return cleaned.isEmpty() ? text : cleaned.first();
}

std::optional<QList<vx::AttributedString>> ClientCleanerLibrary::cleanRTFArray(
    const QList<vx::AttributedString> &texts, const QString &token)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(RichTextPasteboardName);
    VXAttributedStringArray::arrayWithStrings(texts)->replacePasteboardContents(pasteboard);
    cleanPasteboard(RichTextPasteboardName, token);
    const VXAttributedStringArrayPtr cleaned
        = VXAttributedStringArray::readFromPasteboard(pasteboard);
    // Unlike cleanRTFText(), an unreadable result is reported as nothing instead of giving back
    // the input.
    if (!cleaned)
        return std::nullopt;
    return cleaned->items();
}

void ClientCleanerLibrary::resetEngine()
{
    serverCommand(EngineCommand::Reset);
}

bool ClientCleanerLibrary::isEngineRunning()
{
    return findRunningAppViaBundleID(EngineBundleIdentifier);
}

bool ClientCleanerLibrary::findRunningAppViaBundleID(const QString &bundleId)
{
    return vx::RunningApplications::isRunning(bundleId);
}

bool ClientCleanerLibrary::launchVermiloxApp()
{
    vx::Error error;
    if (vx::Workspace::launchApplication(EngineBundleIdentifier, {}, true, &error))
        return true;
    vx::log("Launch of Vermilox Application failed: %@", error);
    return false;
}

void ClientCleanerLibrary::quitAppWithBundleID(const QString &bundleId)
{
    if (!findRunningAppViaBundleID(bundleId))
        return;
    vx::EventClient::send(bundleId, QString::fromLatin1(vx::AppleEvent::CoreEventClass),
        QString::fromLatin1(vx::AppleEvent::QuitApplication), {}, false);
}

void ClientCleanerLibrary::quitEngine()
{
    // Each call does nothing when its application is not running, so either may already be gone.
    quitAppWithBundleID(HelperBundleIdentifier);
    quitAppWithBundleID(EngineBundleIdentifier);
}

bool VXIsEngineRunning()
{
    return ClientCleanerLibrary::isEngineRunning();
}
