/*
 * Answers questions about groups, tokens, colours and encodings from a copy of the shared list
 * file in memory, and passes cleaning requests on to the engine. reloadData() fills the maps that
 * the lookups read; it runs at construction, on each change notice and at the start of
 * waitForList(). Requests to the engine go through serverCommand(), which launches it first if
 * needed, while tokens with the internal prefix stay in this process. The launch methods also
 * replace an agent-mode instance by a regular one, with m_engineApp and its watcher holding the
 * state of that exchange.
 */
#include "clients/agent/vxagent.h"

#include "clients/agent/enginecommandclient.h"
#include "common/foundation/supportfolder.h"
#include "model/sharedlistfile.h"
#include "platform/core/hexcolor.h"
#include "platform/core/log.h"
#include "platform/core/pasteboard.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/appleevent.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/dbus/eventclient.h"
#include "platform/dbus/runningapplications.h"
#include "platform/dbus/workspace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace
{

using namespace VXSharedListFile;

const QString NothingToken = QStringLiteral("#NOTHING");
const QString AgentArgument = QStringLiteral("--agent");
const QString ShowPrefsArgument = QStringLiteral("--showprefs");

// An instance started with "--agent" runs without windows (the application's own scan of its
// arguments stops at the first of "--agent" and "--showprefs").
bool runsInAgentMode(const QString &instance)
{
    // The bus tells the process behind the name and /proc its arguments. When either cannot be had
    // the answer is false, so launchAsUIApp() sends that instance a reopen event and does not ask
    // it to quit.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> pid = bus ? bus->servicePid(instance) : QDBusReply<uint>();
    if (!pid.isValid())
        return false;
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid.value()));
    if (!commandLine.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> arguments = commandLine.readAll().split('\0');
    // Argument 0 is the program itself. The first of the two known arguments decides: "--showprefs
    // --agent" gives false, "--agent --showprefs" true. The empty piece after the last null byte
    // matches neither.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = QString::fromLocal8Bit(arguments[i]);
        if (argument == AgentArgument)
            return true;
        if (argument == ShowPrefsArgument)
            return false;
    }
    return false;
}

// An index outside the list, -1 included, gives an empty dictionary, which colorOfItem() turns
// into the default colour.
QVariantMap itemAt(const QVariantList &items, qsizetype index)
{
    return index >= 0 && index < items.size() ? items.at(index).toMap() : QVariantMap();
}

vx::Color colorOfItem(const QVariantMap &item)
{
    // An item without a colour skips the parser, which would log the empty string as malformed.
    const QVariant hex = item.value(VermiloxGroupItemColorKey);
    return hex.isValid() ? VXAgent::colorWithHexColorString(hex.toString()) : vx::Color();
}

} // namespace

VXAgent &VXAgent::shared()
{
    // As it is never deleted, the destructor runs only for instances made apart from this one.
    static VXAgent *agent = new VXAgent; // kept until the process ends
    return *agent;
}

VXAgent::VXAgent()
{
    // Observing starts before the first read, so a list written between the two still brings a
    // notice and a second read.
    m_observer = vx::DistributedNotificationCenter::shared().observe(
        GroupsChangedNotification, QString(), [this](const vx::DistributedNotification &) {
            // The notice's own data is not used: the file is what every client reads.
            libDataChanged();
        });
    reloadData();
}

VXAgent::~VXAgent()
{
    // The handler holds a bare pointer to this object, so it must be removed before the object
    // goes.
    if (m_observer)
        vx::DistributedNotificationCenter::shared().removeObserver(m_observer);
}

QString VXAgent::engineBundleIdentifier()
{
    return VXEngineCommand::EngineBundleIdentifier;
}

QString VXAgent::appBundleIdentifier() const
{
    return engineBundleIdentifier();
}

bool VXAgent::isAgentRunning()
{
    // True for a regular instance as well: the arguments of the running application are not looked
    // at.
    return shared().isAppRunning();
}

bool VXAgent::isAppRunning() const
{
    return vx::RunningApplications::isRunning(appBundleIdentifier());
}

void VXAgent::launchAsAgent()
{
    shared().launchAppWithBundleIdentifier(engineBundleIdentifier(), true);
}

bool VXAgent::launchAppWithBundleIdentifier(const QString &bundleId, bool launchAsAgent)
{
    // An instance in either mode counts as success. Asking for an agent leaves a regular
    // application as it is, and asking for a regular one does not change an agent.
    if (vx::RunningApplications::isRunning(bundleId))
        return true;
    vx::Error error;
    const QStringList arguments = launchAsAgent ? QStringList { AgentArgument } : QStringList();
    if (vx::Workspace::launchApplication(bundleId, arguments, true, &error))
        return true;
    vx::log("Launch of Vermilox Application failed: %@", error.localizedDescription());
    return false;
}

void VXAgent::launchAsUIApp()
{
    const QStringList instances = vx::RunningApplications::instances(appBundleIdentifier());
    if (instances.isEmpty()) {
        launchAppWithBundleIdentifier(appBundleIdentifier(), false);
        return;
    }
    for (const QString &instance : instances) {
        if (runsInAgentMode(instance)) {
            // It cannot become regular itself: it quits, and a regular instance follows.
            relaunchWhenGone(instance);
            // The watcher is in place before the quit goes out, and no reply is awaited: the
            // relaunch depends on the name leaving the bus, not on an answer.
            vx::EventClient::sendToInstance(instance,
                QString::fromLatin1(vx::AppleEvent::CoreEventClass),
                QString::fromLatin1(vx::AppleEvent::QuitApplication), {}, false);
        } else {
            // The reopen event brings a regular application forward.
            vx::EventClient::sendToInstance(instance,
                QString::fromLatin1(vx::AppleEvent::CoreEventClass),
                QString::fromLatin1(vx::AppleEvent::ReopenApplication),
                { { QString::fromLatin1(vx::AppleEvent::DirectObjectKey), QStringList() },
                    { QString::fromLatin1(vx::AppleEvent::HiddenKey), false } },
                false);
        }
    }
}

void VXAgent::relaunchWhenGone(const QString &instance)
{
    // One instance is followed at a time; another call replaces the name and destroys the earlier
    // watcher.
    m_engineApp = instance;
    m_engineAppWatcher = std::make_unique<QDBusServiceWatcher>(
        instance, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration);
    const auto relaunch = [this] {
        // Both the watcher's signal and the queued call below may get here for the same instance.
        // The first clears the name, so the second returns before it would use the released
        // watcher.
        if (m_engineApp.isEmpty())
            return;
        m_engineApp.clear();
        m_engineAppWatcher.release()->deleteLater(); // it is the sender
        launchAppWithBundleIdentifier(appBundleIdentifier(), false);
    };
    connect(m_engineAppWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, this, relaunch);
    // It may have gone before the watcher was in place.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Queued, so that the relaunch runs from the event loop and not inside the loop of
    // launchAsUIApp(), before the quit has been sent.
    if (bus && !bus->isServiceRegistered(instance).value())
        QMetaObject::invokeMethod(this, relaunch, Qt::QueuedConnection);
}

QVariantMap VXAgent::groupNamed(const QString &groupName) const
{
    // An unknown group gives an invalid variant and so an empty map, from which the list lookups
    // get empty lists.
    return m_groupData.value(groupName).toMap();
}

QStringList VXAgent::namedList(const QString &groupName) const
{
    QStringList tokens;
    // An item without a token adds an empty string, which keeps the indexes equal to those of
    // namedRichList() and colorAtIndexInGroup().
    for (const QVariant &item : namedRichList(groupName))
        tokens.append(item.toMap().value(VermiloxGroupItemTokenKey).toString());
    return tokens;
}

QVariantList VXAgent::namedRichList(const QString &groupName) const
{
    return groupNamed(groupName).value(VermiloxGroupListRichListKey).toList();
}

QString VXAgent::nameForToken(const QString &token) const
{
    // A label carries its own text and is never looked up: "#LABEL:Web" gives "Web".
    if (tokenIsLabel(token))
        return token.mid(LabelPrefix.size());
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    // Only a missing key falls back to the token; a name stored as empty is returned empty.
    return info.contains(ItemNameKey) ? info.value(ItemNameKey).toString() : token;
}

QString VXAgent::labelNameForToken(const QString &token) const
{
    return QStringLiteral("  ") + nameForToken(token);
}

QString VXAgent::tokenForName(const QString &name) const
{
    // Compared with its case and in the user's language, before the dictionary is asked.
    if (name == vx::localized(QStringLiteral("None")))
        return NothingToken;
    // The keys are lower-cased names, so "Trim" and "TRIM" find the same token. An unknown name
    // comes back unchanged, which lets a caller pass a token in place of a name.
    const QVariant token = m_reverseTokenDictionary.value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

QString VXAgent::descriptionForToken(const QString &token) const
{
    const QVariantMap info = m_tokenDictionary.value(token).toMap();
    // Falls back in two steps: without a description the name is used, and without a name the
    // token itself.
    return info.contains(ItemDescriptionKey) ? info.value(ItemDescriptionKey).toString()
                                             : nameForToken(token);
}

bool VXAgent::tokenIsLabel(const QString &token)
{
    return token.startsWith(LabelPrefix);
}

bool VXAgent::tokenIsSeparator(const QString &token)
{
    // The whole token has to match, unlike a label, where text follows the prefix.
    return token == SpacerToken;
}

vx::Color VXAgent::colorAtIndexInGroup(qsizetype index, const QString &groupName) const
{
    return colorOfItem(itemAt(namedRichList(groupName), index));
}

vx::Color VXAgent::colorForItemInGroup(const QString &token, const QString &groupName) const
{
    QVariantMap found;
    for (const QVariant &item : namedRichList(groupName)) {
        const QVariantMap entry = item.toMap();
        // There is no break here: with the tokens a, b, a, the third item gives the colour for a.
        if (entry.value(VermiloxGroupItemTokenKey).toString() == token)
            found = entry;
    }
    return colorOfItem(found);
}

vx::Color VXAgent::colorWithHexColorString(const QString &string)
{
    return vx::colorWithHexString(string);
}

QString VXAgent::listedTextEncoding(const QStringList &encodings, const QString &name)
{
    // An exact match comes first and respects case, so a full entry is returned as it was given.
    if (encodings.contains(name))
        return name;
    const QString western = vx::localized(QStringLiteral("Western")).toUpper();
    const QString unicode = vx::localized(QStringLiteral("Unicode")).toUpper();
    // For "utf-8" this is "(UTF-8)", the end of "UNICODE (UTF-8)". The opening parenthesis makes
    // the bare name match as a whole: "8" gives "(8)" and finds nothing.
    const QString suffix = QStringLiteral("(%1)").arg(name).toUpper();
    for (const QString &entry : encodings) {
        const QString upper = entry.toUpper();
        if ((upper.startsWith(western) || upper.startsWith(unicode)) && upper.endsWith(suffix))
            return entry;
    }
    // The null string means "no entry"; isValidTextEncoding() tests for exactly that.
    return {};
}

bool VXAgent::isValidTextEncoding(const QString &name) const
{
    return !listedTextEncoding(m_textEncodingList, name).isNull();
}

void VXAgent::cleanClipboardWithCleaner(const QString &token, vx::Error *error)
{
    cleanPasteboardWithCleaner(QString::fromLatin1(vx::GeneralPasteboardName), token, error);
}

void VXAgent::cleanPasteboardWithCleaner(
    const QString &pasteboardName, const QString &token, vx::Error *error)
{
    // Tested before anything is sent, so an internal action never starts the engine.
    if (token.startsWith(InternalActionPrefix)) {
        processPasteboardWithInternalAction(pasteboardName, token, error);
        return;
    }
    // Waits for the reply without a time limit, since the engine answers only once the cleaning
    // has finished.
    serverCommand(EngineCommand::CleanText, pasteboardName, token, true, error);
}

void VXAgent::cleanFileWithOptions(
    const QString &path, const QVariantMap &options, vx::Error *error)
{
    // Copied to *error at the end in every case, so a success clears an error left there by an
    // earlier call, which send() alone would not do.
    vx::Error failure;
    const QVariant reply = serverCommand(
        EngineCommand::CleanFilesWithOptions, QVariantList { path }, options, true, &failure);
    // The engine answers the lines of the files it could not clean or write apart.
    const QVariantList failures
        = reply.toMap().value(QString::fromLatin1(EngineProtocolNames::FilesFailuresKey)).toList();
    // A failed send takes precedence. Otherwise the engine's lines become one error, with a line
    // break between them.
    if (!failure && !failures.isEmpty()) {
        QStringList lines;
        for (const QVariant &line : failures)
            lines.append(line.toString());
        failure = vx::Error(QStringLiteral("VXAgentErrorDomain"), 1, lines.join(u'\n'));
    }
    if (error)
        *error = failure;
}

void VXAgent::openVermiloxApp()
{
    launchAsUIApp();
}

void VXAgent::openVermiloxPreferences()
{
    launchAsUIApp();
    serverCommand(EngineCommand::ShowGeneralPrefs);
}

QVariant VXAgent::serverCommand(EngineCommand command, const QVariant &param1,
    const QVariant &param2, bool waitForReply, vx::Error *error)
{
    // A failed launch is logged; the send below then fails and says so.
    launchAsAgent();
    return VXEngineCommand::send(command, param1, param2, waitForReply, error);
}

bool VXAgent::startEngineForList()
{
    if (hasList())
        return true;
    // A running engine writes the list again when its lists are rebuilt and the file is
    // missing.
    if (isAppRunning()) {
        // Nothing is awaited here: true means that the list was asked for, not that it has
        // arrived. It comes with a later change notice.
        serverCommand(EngineCommand::Reset, {}, {}, false);
        return true;
    }
    return launchAppWithBundleIdentifier(appBundleIdentifier(), true);
}

bool VXAgent::waitForList(int timeoutMs)
{
    // Written since it was last read, maybe: then it is here, or its notice is on the way.
    reloadData();
    if (hasList())
        return true;
    if (!startEngineForList())
        return false;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &VXAgent::listRead, &loop, &QEventLoop::quit);
    // The time counts from here; starting the engine above is not included.
    deadline.start(timeoutMs);
    // If the list came while the engine was being started, listRead was emitted before it was
    // connected, and the loop would wait out the whole time for it.
    if (!hasList())
        loop.exec();
    // The loop ends in the same way on the deadline and on a read, so the list itself has to tell
    // which it was.
    return hasList();
}

void VXAgent::reloadData()
{
    const QString folder = DirectoryLocations::readOnlyApplicationSupportDirectoryWithName(
        DirectoryLocations::FolderName);
    if (folder.isEmpty())
        return;
    const QVariant file = vx::PropertyList::readFile(folder + u'/' + FileName);
    // Both checks come before the first assignment, so a missing or unreadable file leaves the
    // earlier lists whole.
    if (file.typeId() != QMetaType::QVariantMap)
        return;
    m_listInfo = file.toMap();
    m_textEncodingList = m_listInfo.value(TextEncodingKey).toStringList();
    m_tokenDictionary = m_listInfo.value(TokenInfoKey).toMap();
    m_reverseTokenDictionary = m_listInfo.value(ReverseTokenInfoKey).toMap();
    m_builtInGroups = m_listInfo.value(AutomaticNamesKey).toStringList();
    m_userGroups = m_listInfo.value(UserListsNamesKey).toStringList();
    // The other members are replaced outright, but this map is filled entry by entry; without
    // clearing it, deleted groups would still be found. Of two groups with the same name the later
    // one stays.
    m_groupData.clear();
    for (const QVariant &group : m_listInfo.value(MasterKey).toList()) {
        const QVariantMap dictionary = group.toMap();
        // The writer names every group; an entry without a name could never be asked for.
        if (dictionary.contains(GroupNameKey))
            m_groupData.insert(dictionary.value(GroupNameKey).toString(), dictionary);
    }
    // Emitted only after all the maps are filled, so a slot that looks something up sees the new
    // list; waitForList() relies on this signal to end its wait.
    Q_EMIT listRead();
}

void VXAgent::libDataChanged()
{
    // Reading comes first, so that whoever follows the notice in this process finds the new data.
    // The notice is posted even when the file could not be read, and the lookups then still answer
    // from the earlier list.
    reloadData();
    vx::DistributedNotificationCenter::shared().post(VXAgentLibraryChangedNotification);
}
