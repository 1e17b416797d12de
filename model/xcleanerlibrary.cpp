/*
 * Keeps the cleaner lists in memory and acts as the client of the engine that does the cleaning.
 * Lists come from the shared file or from the payload of a change notice, pass through
 * updateCleanerLists() into three maps, and from there serve the name and token lookups and the
 * filtered apply list. Cleaning goes another way: text is put on a named pasteboard,
 * serverCommand() starts the engine if needed and sends it a property list as an Apple event, and
 * the result is read back from the same pasteboard.
 */
#include "model/xcleanerlibrary.h"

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

const QString EngineEventClass = QStringLiteral("Vrmx");
const QString EngineEventID = QStringLiteral("vxSv");
const QString NothingToken = QStringLiteral("#NOTHING");

std::shared_ptr<XCleanerLibrary> &sharedSlot()
{
    static std::shared_ptr<XCleanerLibrary> library;
    return library;
}

// Guards the slot, so two threads asking first make one library between them.
std::mutex &sharedSlotMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

XCleanerLibrary &XCleanerLibrary::sharedInstance()
{
    // The lock is held while the library is built, and std::mutex is not recursive, so nothing the
    // constructor runs on this thread may call sharedInstance().
    const std::lock_guard lock(sharedSlotMutex());
    std::shared_ptr<XCleanerLibrary> &library = sharedSlot();
    if (!library)
        library = std::make_shared<XCleanerLibrary>();
    return *library;
}

void XCleanerLibrary::installSharedInstance(std::shared_ptr<XCleanerLibrary> library)
{
    const std::lock_guard lock(sharedSlotMutex());
    // A null pointer empties the slot, and the next sharedInstance() builds a new library. The
    // slot gives up its hold on the old one, so references obtained earlier stay valid only while
    // someone else owns it.
    sharedSlot() = std::move(library);
}

XCleanerLibrary::XCleanerLibrary()
{
    // Registered before the first load, so a change announced during loading is not missed. The
    // handler captures `this`, which is why the destructor has to remove it.
    m_observer = vx::DistributedNotificationCenter::shared().observe(GroupsChangedNotification,
        QString(), [this](const vx::DistributedNotification &notification) {
            libDataChanged(notification.userInfo);
        });
    updateCleanerLists();
}

XCleanerLibrary::~XCleanerLibrary()
{
    if (m_observer)
        vx::DistributedNotificationCenter::shared().removeObserver(m_observer);
}

QStringList XCleanerLibrary::builtInGroupNames() const
{
    return m_listInfo.value(AutomaticNamesKey).toStringList();
}

QStringList XCleanerLibrary::userGroupNames() const
{
    return m_listInfo.value(UserListsNamesKey).toStringList();
}

QVariantList XCleanerLibrary::masterCleanerLists() const
{
    return m_listInfo.value(MasterKey).toList();
}

std::optional<QVariantList> XCleanerLibrary::namedRichList(const QString &name) const
{
    for (const QVariant &group : masterCleanerLists()) {
        const QVariantMap dictionary = group.toMap();
        // A group that is found but has no list answers with an empty list; nullopt means that no
        // group has this exact name.
        if (dictionary.value(GroupNameKey).toString() == name)
            return dictionary.value(GroupRichListKey).toList();
    }
    return std::nullopt;
}

QStringList XCleanerLibrary::namedList(const QString &name) const
{
    QStringList tokens;
    for (const QVariant &item : namedRichList(name).value_or(QVariantList()))
        tokens.append(item.toMap().value(ItemTokenKey).toString());
    return tokens;
}

QString XCleanerLibrary::nameForToken(const QString &token, int options) const
{
    if (tokenIsLabel(token)) {
        const QString text = token.mid(LabelPrefix.size());
        // The option is compared as a whole, not as a bit: any other value gives the bare label
        // text.
        return options == LabelWithMarkerOption ? labelMarker() + u' ' + text : text;
    }
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    // A token that the dictionary doesn't know, or knows without a name, is shown as itself.
    return info.contains(ItemNameKey) ? info.value(ItemNameKey).toString() : token;
}

QString XCleanerLibrary::tokenForName(const QString &name) const
{
    // Tested first, so the localised word for "None" wins over an entry of the same name in the
    // dictionary.
    if (name == VXModelText::localized("None"))
        return NothingToken;
    // The name is lowered before the lookup, so only lower-case keys of the reverse dictionary can
    // be found. An unknown name comes back unchanged, in its own case.
    const QVariant token = m_reverseTokenDictionary.value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

QString XCleanerLibrary::descriptionForToken(const QString &token) const
{
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    return info.contains(ItemDescriptionKey) ? info.value(ItemDescriptionKey).toString()
                                             : nameForToken(token);
}

QString XCleanerLibrary::nameForLabelToken(const QString &token) const
{
    return nameForToken(token);
}

bool XCleanerLibrary::tokenIsLabel(const QString &token)
{
    return token.startsWith(LabelPrefix);
}

bool XCleanerLibrary::tokenIsSeparator(const QString &token)
{
    return token == SpacerToken;
}

QString XCleanerLibrary::tokenForLabelName(const QString &name)
{
    return LabelPrefix + name;
}

QString XCleanerLibrary::labelMarker()
{
    return VXModelText::localized("label_marker");
}

QString XCleanerLibrary::libraryGroupName() const
{
    return VXModelText::localized("Library");
}

QStringList XCleanerLibrary::zaRuvadList() const
{
    // The group is looked up by its localised name, so the lists must carry the same wording;
    // otherwise the result is empty.
    QStringList tokens = namedList(libraryGroupName());
    tokens.removeAll(QStringLiteral("#ZARUVAD"));
    tokens.removeAll(SpacerToken);
    return tokens;
}

void XCleanerLibrary::setApplyListFilter(const QString &filter)
{
    m_applyListFilter = filter;
    updateCCApplyList();
}

void XCleanerLibrary::updateCCApplyList()
{
    // One matching word is enough: the filter "trim line" keeps "Trim Spaces" because of "trim".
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
    // The two lists run in parallel: the token at an index belongs to the name at that index. Both
    // are replaced before the notice, so observers don't see them out of step.
    m_applyList = names;
    m_applyTokens = tokens;
    notifyObjectChanged(ApplyListKey);
}

std::optional<QVariantMap> XCleanerLibrary::retrieveListsDictionary() const
{
    const QString folder = DirectoryLocations::readOnlyApplicationSupportDirectoryWithName(
        DirectoryLocations::FolderName);
    if (folder.isEmpty())
        return std::nullopt;
    const QVariant lists = vx::PropertyList::readFile(folder + u'/' + FileName);
    // A file that can't be read as a dictionary counts as no lists at all, which lets the caller
    // keep what it has.
    if (lists.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return lists.toMap();
}

void XCleanerLibrary::updateCleanerLists(const std::optional<QVariantMap> &lists)
{
    // Lists handed in take precedence over the file. If neither source has any, the three maps
    // keep their former contents, but the apply list is still rebuilt and the notice still posted.
    const std::optional<QVariantMap> data = lists ? lists : retrieveListsDictionary();
    if (data) {
        m_tokenDictionary = data->value(TokenInfoKey).toMap();
        m_reverseTokenDictionary = data->value(ReverseTokenInfoKey).toMap();
        m_listInfo = *data;
    }
    updateCCApplyList();
    vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification);
}

void XCleanerLibrary::libDataChanged(const QVariantMap &userInfo)
{
    // A notice that came without the lists (say, from a poster that sends none) must not
    // empty them: the file has them then.
    updateCleanerLists(userInfo.isEmpty() ? std::nullopt : std::optional<QVariantMap>(userInfo));
    vx::DistributedNotificationCenter::shared().post(VXCleanerLibraryChangedNotification);
}

std::optional<QVariant> XCleanerLibrary::serverCommand(
    const QString &command, const QVariant &param1, const QVariant &param2, bool waitForReply)
{
    // The engine is started on demand; if that fails, nothing is sent.
    if (!isEngineRunning() && !launchVermiloxApp())
        return std::nullopt;
    QVariantMap request { { QStringLiteral("command"), command } };
    // An invalid QVariant stands for a parameter not given, and its key is left out of the
    // request.
    if (param1.isValid())
        request.insert(QStringLiteral("param1"), param1);
    if (param2.isValid())
        request.insert(QStringLiteral("param2"), param2);
    vx::Error error;
    const QByteArray data = vx::PropertyList::write(request, vx::PropertyList::Format::Xml, &error);
    // Even an empty dictionary has an XML form, so no bytes means that the request could not be
    // written, for example because a parameter has a type that property lists lack.
    if (data.isEmpty()) {
        vx::log("The engine command %@ cannot be sent: %@", command, error);
        return std::nullopt;
    }
    OutgoingAppleEvent event = AppleEventDescriptor::rq_appleEventWithEventClass(
        EngineEventClass, EngineEventID, EngineBundleIdentifier);
    event.parameters.insert(QString::fromLatin1(vx::AppleEvent::DataKey), data);
    const std::optional<QVariantMap> reply
        = event.send(waitForReply, vx::EventClient::DefaultTimeout, &error);
    if (!reply) {
        vx::log("The engine command %@ failed: %@", command, error);
        return std::nullopt;
    }
    const QByteArray answer
        = reply->value(QString::fromLatin1(vx::AppleEvent::DataKey)).toByteArray();
    // A reply without data is not logged as an error, so nullopt alone does not tell a failed
    // command from one that had nothing to return.
    if (answer.isEmpty())
        return std::nullopt;
    const QVariant result = vx::PropertyList::read(answer, &error);
    if (!result.isValid()) {
        vx::log("The engine's reply to %@ cannot be read: %@", command, error);
        return std::nullopt;
    }
    return result;
}

void XCleanerLibrary::cleanPasteboard(const QString &pasteboardName, const QString &token)
{
    // The outcome is dropped. If the engine can't be started, the pasteboard still holds the text
    // put there, and the cleaning methods below read that back as their result.
    serverCommand(QStringLiteral("cleanText"), pasteboardName, token);
}

QString XCleanerLibrary::cleanPlainText(const QString &text, const QString &token)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(PlainTextPasteboardName);
    const QString type = QString::fromLatin1(vx::PasteboardTypeString);
    pasteboard.replaceWithString(text, type);
    cleanPasteboard(PlainTextPasteboardName, token);
    const QString cleaned = pasteboard.stringForType(type);
    // A missing string is turned into an empty one that is not null, so callers need no test for
    // null.
    return cleaned.isNull() ? QStringLiteral("") : cleaned;
}

vx::AttributedString XCleanerLibrary::cleanRTFText(
    const vx::AttributedString &text, const QString &token)
{
    vx::Pasteboard pasteboard = vx::Pasteboard::named(RichTextPasteboardName);
    VXAttributedStringPasteboard::replaceObjects(pasteboard, { text });
    cleanPasteboard(RichTextPasteboardName, token);
    const QList<vx::AttributedString> cleaned
        = VXAttributedStringPasteboard::readObjects(pasteboard);
    // With nothing readable on the pasteboard the original text is returned, unlike
    // cleanRTFArray(), which answers nullopt and leaves the choice to its caller.
    return cleaned.isEmpty() ? text : cleaned.first();
}

std::optional<QList<vx::AttributedString>> XCleanerLibrary::cleanRTFArray(
    const QList<vx::AttributedString> &texts, const QString &token)
{
    // This is the pasteboard that cleanRTFText() uses too, so the two must not run at the same
    // time: each would overwrite the other's text between writing and reading.
    vx::Pasteboard pasteboard = vx::Pasteboard::named(RichTextPasteboardName);
    VXAttributedStringArray::arrayWithStrings(texts)->replacePasteboardContents(pasteboard);
    cleanPasteboard(RichTextPasteboardName, token);
    const VXAttributedStringArrayPtr cleaned
        = VXAttributedStringArray::readFromPasteboard(pasteboard);
    if (!cleaned)
        return std::nullopt;
    return cleaned->items();
}

void XCleanerLibrary::resetEngine()
{
    serverCommand(QStringLiteral("reset"));
}

bool XCleanerLibrary::isEngineRunning()
{
    return findRunningAppViaBundleID(EngineBundleIdentifier);
}

bool XCleanerLibrary::findRunningAppViaBundleID(const QString &bundleId)
{
    return vx::RunningApplications::isRunning(bundleId);
}

bool XCleanerLibrary::launchVermiloxApp()
{
    vx::Error error;
    if (vx::Workspace::launchApplication(EngineBundleIdentifier, {}, true, &error))
        return true;
    vx::log("Launch of Vermilox Application failed: %@", error);
    return false;
}

void XCleanerLibrary::quitAppWithBundleID(const QString &bundleId)
{
    // An app that isn't running is left alone, so the quit request goes only to one found running.
    if (!findRunningAppViaBundleID(bundleId))
        return;
    // The result is not looked at, so a return from here doesn't mean that the app has quit.
    vx::EventClient::send(bundleId, QString::fromLatin1(vx::AppleEvent::CoreEventClass),
        QString::fromLatin1(vx::AppleEvent::QuitApplication), {}, false);
}

void XCleanerLibrary::quitEngine()
{
    // Each app is checked for itself, so the engine is asked to quit even when the helper isn't
    // running.
    quitAppWithBundleID(HelperBundleIdentifier);
    quitAppWithBundleID(EngineBundleIdentifier);
}

bool VXIsEngineRunning()
{
    return XCleanerLibrary::isEngineRunning();
}
