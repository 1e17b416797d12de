/*
 * Puts a plug-in's own editor object inside a step box. The inner object must be set first,
 * because the entry and the host pointer are passed on only to an inner object that is already
 * there; its panel is loaded when the view is built. Script plug-ins get a StepEditor of their own
 * as that panel.
 */
#include "src/editor/steps/pluginstepeditor.h"

#include "common/foundation/supportfolder.h"
#include "model/clientcleanerlibrary.h"
#include "platform/dbus/workspace.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"

#include <QDir>
#include <QFileInfo>

PluginStepEditor::PluginStepEditor(QObject *parent)
    : StepEditor(QStringLiteral("notused"), parent)
{
}

PluginStepEditor::~PluginStepEditor() = default;

void PluginStepEditor::setInnerObject(std::unique_ptr<VXActionPluginEditor> inner)
{
    m_innerObject = std::move(inner);
}

void PluginStepEditor::setPluginEntry(const QVariantMap &pluginEntry)
{
    setEntry(pluginEntry);
    if (m_innerObject)
        m_innerObject->setEntry(pluginEntry);
}

void PluginStepEditor::connectEditor()
{
    if (m_innerObject)
        m_innerObject->setEditorParent(this);
}

bool PluginStepEditor::loadNib(const QString &)
{
    if (!m_innerObject)
        return false;
    const bool loaded = m_innerObject->loadNib();
    if (loaded)
        m_pluginView = m_innerObject->view();
    return loaded;
}

QWidget *PluginStepEditor::loadView()
{
    // A view kept from an earlier loadNib is reused. Without an inner object both tries fail and
    // the missing-step panel is shown.
    if (!m_pluginView && !loadNib())
        loadNib(); // A plug-in may succeed the second time.
    if (m_pluginView)
        return m_pluginView;
    auto *missing = new StepEditor(StepCatalogue::MissingNibName, this);
    return missing->view();
}

bool PluginStepEditor::editWorkFlow(const QString &relativePath)
{
    if (relativePath.isEmpty())
        return false;
    const QString folder
        = DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
    const QFileInfo file(QDir(folder).filePath(relativePath));
    // Canonical paths have links and ".." resolved, so "../x" is judged by where it really leads.
    // The slash added below keeps a sibling such as "Workflows2" from matching the prefix.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The path comes from a plug-in: it must stay inside the folder.
    if (folder.isEmpty() || !file.isFile()
        || !file.canonicalFilePath().startsWith(canonicalFolder + QLatin1Char('/')))
        return false;
    return vx::Workspace::openFile(file.canonicalFilePath());
}

QString PluginStepEditor::tokenToName(const QString &token)
{
    return ClientCleanerLibrary::sharedInstance().nameForToken(token);
}

QString PluginStepEditor::nameToToken(const QString &name)
{
    return ClientCleanerLibrary::sharedInstance().tokenForName(name);
}

// Reads m_entry and m_host, so both must be set before the call; a later setEntry leaves the built
// panel as it was. The answer is true even for the missing-step panel, so the host does not try
// again.
bool JSCleanerActionPlugin::loadNib()
{
    const bool described = !m_entry.value(QStringLiteral("parameter_info")).toList().isEmpty();
    m_panel = std::make_unique<StepEditor>(
        described ? StepCatalogue::BasicNibName : StepCatalogue::MissingNibName);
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
