/*
 * Holds the known step kinds in two structures: an ordered list of rows and a map from identifier
 * to entry. Both are filled from the property list first and then by loadActionPlugins, whose
 * entries have the same shape, so later lookups need not care where a step kind came from.
 * controllerFromActionAtom reads an entry to choose the editor, hands the entry to it and wraps it
 * in a box. Loading definitions clears the list and the map, so plug-ins have to be added after it
 * and again after a reload.
 */
#include "src/editor/steps/stepcatalogue.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "src/editor/steps/bulkfindreplacestepeditor.h"
#include "src/editor/steps/pluginstepeditor.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepeditor.h"
#include "src/engine/plugins/enginepluginmanager.h"

#include <QUrl>

namespace
{

const QString ActionDataTable = QStringLiteral("ActionData");
const QString PluginInfoKey = QStringLiteral("VXActionPluginInfo");

// The editor classes the catalogue may name.
StepEditor *makeEditor(const QString &className, const QString &nibName)
{
    if (className == QLatin1String("VXCleanerFindAction"))
        return new CleanerFindStepEditor(nibName);
    if (className == QLatin1String("VXBulkFindReplaceAction"))
        return new BulkFindReplaceStepEditor(nibName);
    if (className == QLatin1String("VXBulkAssignLinksAction"))
        return new BulkAssignLinksStepEditor(nibName);
    if (className == QLatin1String("VXKeyValueReplaceAction"))
        return new KeyValueReplaceStepEditor(nibName);
    // An entry without a class name gets the plain editor, which builds its form from the entry's
    // "parameter_info" alone.
    if (className.isEmpty() || className == QLatin1String("VXCleanerAction"))
        return new StepEditor(nibName);
    if (className == QLatin1String("VXApplyCleanerAction"))
        return new ApplyCleanerStepEditor(nibName);
    if (className == QLatin1String("VXApplySubroutineAction"))
        return new ApplySubroutineStepEditor(nibName);
    // Null makes controllerFromActionAtom log the class name and fall back to the notice for steps
    // that cannot be edited.
    return nullptr;
}

// The host of a plug-in step with the plug-in's editor object inside; none when the entry
// names an editor object this process cannot make.
StepEditor *makePluginHost(const QVariantMap &entry)
{
    // addActionPluginItem sets this key for descriptions of type "script".
    if (entry.value(QStringLiteral("pluginclass")).toString()
        != QLatin1String("JSCleanerActionPlugin"))
        return nullptr;
    auto *host = new PluginStepEditor;
    // The host takes ownership of the inner object. Both the object and the entry are in place
    // before connectEditor runs.
    host->setInnerObject(std::make_unique<JSCleanerActionPlugin>());
    host->setPluginEntry(entry);
    host->connectEditor();
    return host;
}

} // namespace

StepCatalogue &StepCatalogue::shared()
{
    // Built on first use, which reads the catalogue file; plug-ins are not loaded by this.
    static StepCatalogue manager;
    return manager;
}

StepCatalogue::StepCatalogue()
{
    loadDefinitions();
}

void StepCatalogue::loadDefinitions()
{
    const QString path
        = vx::Bundle::main().pathForResource(QStringLiteral("ActionData"), QStringLiteral("plist"));
    QVariant catalogue;
    if (!path.isEmpty())
        catalogue = vx::PropertyList::readFile(path);
    // An unread file leaves an invalid variant. It is logged, and toMap() below then yields an
    // empty map, so the catalogue is emptied rather than left with old rows.
    if (catalogue.typeId() != QMetaType::QVariantMap)
        vx::log("The step catalogue \"ActionData.plist\" is missing or unreadable");
    loadDefinitions(catalogue.toMap());
}

void StepCatalogue::loadDefinitions(const QVariantMap &catalogue)
{
    m_actionsList.clear();
    m_actionsInfo.clear();
    m_actionGroupings.clear();

    const QVariantMap grouping = catalogue.value(QStringLiteral("_grouping")).toMap();
    for (auto it = grouping.cbegin(); it != grouping.cend(); ++it)
        m_actionGroupings.insert(it.key(), it.value().toStringList());

    for (const QVariant &row : catalogue.value(QStringLiteral("_master")).toList()) {
        const QString identifier = row.toString();
        // A row starting with "*" stays out of the list, but an entry of that kind is still loaded
        // below, so a step that uses it keeps its editor.
        if (!identifier.isEmpty() && !identifier.startsWith(QLatin1Char('*')))
            m_actionsList.append(identifier);
    }

    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
        // Keys with a leading underscore are sections such as "_master", not steps.
        if (it.key().startsWith(QLatin1Char('_')) || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap entry = it.value().toMap();
        // The key is copied into the entry because atomDictionaryFromIdentifier builds a Step from
        // the entry alone.
        if (!entry.contains(QStringLiteral("identifier")))
            entry.insert(QStringLiteral("identifier"), it.key());
        if (!entry.contains(QStringLiteral("nibname")))
            entry.insert(QStringLiteral("nibname"), derivedNibName(it.key()));
        m_actionsInfo.insert(it.key(), entry);
    }
}

QString StepCatalogue::derivedNibName(const QString &identifier)
{
    // For example, "vermilox.trim.left" gives "action-trim-left".
    QString name = identifier;
    name.replace(QStringLiteral("vermilox"), QStringLiteral("action"));
    name.replace(QLatin1Char('.'), QLatin1Char('-'));
    return name;
}

StepBox *StepCatalogue::controllerFromActionAtom(const StepPtr &atom) const
{
    StepEditor *editor = nullptr;
    bool resizeable = false;
    const auto it = m_actionsInfo.constFind(atom->identifier());
    if (it != m_actionsInfo.constEnd()) {
        // Loading fills in a missing name, so the basic one serves only where the entry holds an
        // empty name.
        QString nib = it->value(QStringLiteral("nibname")).toString();
        if (nib.isEmpty())
            nib = BasicNibName;
        const QString className = it->value(QStringLiteral("classname")).toString();
        if (className == QLatin1String("VXCleanerActionPlugin"))
            editor = makePluginHost(*it);
        else
            editor = makeEditor(className, nib);
        if (editor) {
            // The entry must be set before the editor's view is first asked for, because the form
            // is built from it then.
            editor->setEntry(*it);
            resizeable = it->value(QStringLiteral("resizeable")).toBool();
        } else {
            vx::log("No editor class \"%@\" for the step \"%@\"",
                it->value(QStringLiteral("classname")), atom->identifier());
        }
    }
    // Any step the catalogue cannot edit still gets a box, so boxes and steps stay in step.
    if (!editor)
        editor = new StepEditor(MissingNibName);
    // The box owns the editor but is made without a parent, so the caller has to take ownership of
    // the box.
    auto *box = new StepBox(editor, atom);
    if (resizeable)
        box->setResizeable(true);
    return box;
}

QStringList StepCatalogue::atomGroupingFromIdentifier(const QString &identifier) const
{
    // The step itself comes first, then its companions; an identifier without a grouping gives a
    // list of one.
    return QStringList { identifier } + m_actionGroupings.value(identifier);
}

QVariantMap StepCatalogue::atomDictionaryFromIdentifier(const QString &identifier) const
{
    const auto it = m_actionsInfo.constFind(identifier);
    if (it == m_actionsInfo.constEnd()) {
        vx::log("Error!! Failed to create ActionAtom Dictionary");
        return {};
    }
    // A temporary Step turns the entry into the dictionary a Step writes, so callers do not get
    // the raw entry.
    return Step(*it).dictionary();
}

QString StepCatalogue::nameFromIdentifier(const QString &identifier) const
{
    return localizedActionStringA(identifier);
}

QString StepCatalogue::descriptionFromIdentifier(const QString &identifier) const
{
    return localizedActionStringA(identifier + QStringLiteral(".description"));
}

QString StepCatalogue::nameAndDescriptionFromIdentifier(const QString &identifier) const
{
    return nameFromIdentifier(identifier) + QStringLiteral(" : ")
        + descriptionFromIdentifier(identifier);
}

QString StepCatalogue::localizedActionStringA(const QString &key) const
{
    return vx::localized(key, ActionDataTable);
}

QString StepCatalogue::localizedActionString(const QString &key)
{
    return shared().localizedActionStringA(key);
}

QString StepCatalogue::localizedActionName(const QString &identifier)
{
    return shared().nameFromIdentifier(identifier);
}

QString StepCatalogue::localizedCustomizedActionTitle(const QString &identifier)
{
    // The table answers a missing key with the key itself: then the plain name is the title.
    const QString key = identifier + QStringLiteral(".alt");
    // The title may hold "%@", which ApplyCleanerStepEditor replaces with the name of the applied
    // cleaner.
    const QString title = localizedActionString(key);
    return title.isEmpty() || title == key ? localizedActionString(identifier) : title;
}

QVariantMap StepCatalogue::validateInternalParams(const QVariantMap &description)
{
    // Works on a copy, and the result has a "parameters" map even when the description has none.
    QVariantMap entry = description;
    QVariantMap parameters = description.value(QStringLiteral("parameters")).toMap();
    parameters.remove(QStringLiteral("enabled"));
    parameters.remove(QStringLiteral("collapsed"));
    entry.insert(QStringLiteral("parameters"), parameters);
    return entry;
}

QStringList StepCatalogue::allBundles() const
{
    return EnginePluginManager::shared().allBundles();
}

void StepCatalogue::loadActionPlugins()
{
    bool headingAdded = false;
    for (const QString &path : allBundles()) {
        const QVariantMap info
            = vx::PropertyList::readFile(path + QStringLiteral("/Contents/Info.plist")).toMap();
        bool versionOk = false;
        // Read through a string, so the number 2 and the text "2" both pass, while the text "2.0"
        // does not parse and the bundle is skipped.
        const int version
            = info.value(QStringLiteral("VXActionPluginAPIVersion")).toString().toInt(&versionOk);
        if (!versionOk || version != 2
            || info.value(PluginInfoKey).typeId() != QMetaType::QVariantMap)
            continue;
        m_bundleObjs.append(path);
        // Added with the first bundle that passes, so no heading appears without one.
        if (!headingAdded) {
            m_actionsList.append(vx::localized(QStringLiteral("#Plugin Actions")));
            headingAdded = true;
        }
        addActionPluginItem(path, info.value(PluginInfoKey).toMap());
    }
}

void StepCatalogue::addActionPluginItem(const QString &bundlePath, const QVariantMap &description)
{
    const QString identifier = description.value(QStringLiteral("identifier")).toString();
    if (identifier.isEmpty()) {
        vx::log("plugin validation failed: %@", QVariant(description));
        return;
    }
    // From here on the entry is completed to look like one from the catalogue file.
    QVariantMap entry = validateInternalParams(description);
    entry.insert(QStringLiteral("bundle_url"), QUrl::fromLocalFile(bundlePath).toString());
    if (description.value(QStringLiteral("type")).toString() == QLatin1String("script"))
        entry.insert(QStringLiteral("pluginclass"), QStringLiteral("JSCleanerActionPlugin"));
    // Set whatever the description says, since this name is what sends controllerFromActionAtom to
    // makePluginHost.
    entry.insert(QStringLiteral("classname"), QStringLiteral("VXCleanerActionPlugin"));
    if (!entry.contains(QStringLiteral("nibname")))
        entry.insert(QStringLiteral("nibname"), derivedNibName(identifier));
    m_actionsList.append(identifier);
    // An entry already stored under this identifier is replaced.
    m_actionsInfo.insert(identifier, entry);
}
