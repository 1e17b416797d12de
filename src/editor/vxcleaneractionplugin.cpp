/*
 * Gives a cleaner action an editing view supplied by an inner editor object. The inner object has
 * to be set first, since the entry and the editor parent are passed on only when one is present.
 * loadView then has it load and keeps the resulting view for later calls, with a missing-nib
 * action standing in on failure. The second class builds its own panel from its entry and reads
 * its parameters back from its host.
 */
#include "src/editor/vxcleaneractionplugin.h"

#include "common/foundation/supportfolder.h"
#include "model/clientcleanerlibrary.h"
#include "platform/dbus/workspace.h"
#include "src/editor/vxcleaneractioncontainer.h"
#include "src/editor/vxcleaneractionmanager.h"

#include <QDir>
#include <QFileInfo>

VXCleanerActionPlugin::VXCleanerActionPlugin(QObject *parent)
    : VXCleanerAction(QStringLiteral("notused"), parent)
{
}

VXCleanerActionPlugin::~VXCleanerActionPlugin() = default;

void VXCleanerActionPlugin::setInnerObject(std::unique_ptr<VXActionPluginEditor> inner)
{
    m_innerObject = std::move(inner);
}

void VXCleanerActionPlugin::setPluginEntry(const QVariantMap &pluginEntry)
{
    setEntry(pluginEntry);
    if (m_innerObject)
        m_innerObject->setEntry(pluginEntry);
}

void VXCleanerActionPlugin::connectEditor()
{
    if (m_innerObject)
        m_innerObject->setEditorParent(this);
}

bool VXCleanerActionPlugin::loadNib(const QString &)
{
    if (!m_innerObject)
        return false;
    const bool loaded = m_innerObject->loadNib();
    if (loaded)
        m_pluginView = m_innerObject->view();
    return loaded;
}

QWidget *VXCleanerActionPlugin::loadView()
{
    if (!m_pluginView && !loadNib())
        loadNib(); // A plug-in may succeed the second time.
    if (m_pluginView)
        return m_pluginView;
    // m_pluginView stays null here, so the next call tries the inner object again before it falls
    // back.
    auto *missing = new VXCleanerAction(VXCleanerActionManager::MissingNibName, this);
    return missing->view();
}

bool VXCleanerActionPlugin::editWorkFlow(const QString &relativePath)
{
    if (relativePath.isEmpty())
        return false;
    const QString folder = DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    const QFileInfo file(QDir(folder).filePath(relativePath));
    // Canonical paths have links and .. segments resolved; a raw prefix test would let
    // Workflows/../x match. The slash added below keeps a sibling such as Workflows2/x from
    // matching.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The path comes from a plug-in: it must stay inside the folder.
    if (folder.isEmpty() || !file.isFile()
        || !file.canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/')))
        return false;
    return vx::Workspace::openFile(file.canonicalFilePath());
}

QString VXCleanerActionPlugin::tokenToName(const QString &token)
{
    return ClientCleanerLibrary::sharedInstance().nameForToken(token);
}

QString VXCleanerActionPlugin::nameToToken(const QString &name)
{
    return ClientCleanerLibrary::sharedInstance().tokenForName(name);
}

bool JSCleanerActionPlugin::loadNib()
{
    // An empty or absent parameter_info list picks the missing-nib panel, yet loading still
    // reports success.
    const bool described = !m_entry.value(QStringLiteral("parameter_info")).toList().isEmpty();
    m_panel = std::make_unique<VXCleanerAction>(
        described ? VXCleanerActionManager::BasicNibName : VXCleanerActionManager::MissingNibName);
    m_panel->setEntry(m_entry);
    if (m_host)
        m_panel->setDelegate(m_host->delegate());
    return true;
}

QWidget *JSCleanerActionPlugin::view()
{
    return m_panel ? m_panel->view() : nullptr;
}

QVariantMap JSCleanerActionPlugin::parameters() const
{
    return m_host ? m_host->parameters() : QVariantMap();
}
