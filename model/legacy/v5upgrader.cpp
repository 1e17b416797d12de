/*
 * Turns loose property-list files into cleaner dictionaries of the newer layout.
 * importAllVermilox5Files() runs the chain: the folder walk gives sorted paths,
 * collectFileContents() parses them, and convertArraytoV6Format() rewrites each dictionary,
 * passing its steps through convertVermilox5Actions(). The methods share no state, so a stage can
 * also be called alone with its own input.
 */
#include "model/legacy/v5upgrader.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/supportfolder.h"
#include "model/modeltext.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"

#include <QDirIterator>
#include <QFileInfo>

namespace
{

const QString ParametersKey = QStringLiteral("parameters");
const QString IdentifierKey = QStringLiteral("identifier");
const QString EnabledKey = QStringLiteral("enabled");

// Old step identifiers and their replacements. Cutting off the common prefix would not do:
// "applytofoundtext" becomes "findtext.applycleaner" and "settextstyle" becomes "style.text".
const QHash<QString, QString> &identifierMap()
{
    static const QHash<QString, QString> map {
        { "com.quillfen.vermilox.automator.applycleaner", "vermilox.applycleaner" },
        { "com.quillfen.vermilox.automator.findreplace", "vermilox.findreplace" },
        { "com.quillfen.vermilox.automator.findreplace.repeating",
            "vermilox.findreplace.repeating" },
        { "com.quillfen.vermilox.automator.wraptext", "vermilox.wraptext" },
        { "com.quillfen.vermilox.automator.quotetext", "vermilox.quotetext" },
        { "com.quillfen.vermilox.automator.inserttext", "vermilox.inserttext" },
        { "com.quillfen.vermilox.automator.tagtext", "vermilox.tagtext" },
        { "com.quillfen.vermilox.automator.sortlines", "vermilox.sortlines" },
        { "com.quillfen.vermilox.automator.prefix.add", "vermilox.prefix.add" },
        { "com.quillfen.vermilox.automator.prefix.remove", "vermilox.prefix.remove" },
        { "com.quillfen.vermilox.automator.suffix.add", "vermilox.suffix.add" },
        { "com.quillfen.vermilox.automator.suffix.remove", "vermilox.suffix.remove" },
        { "com.quillfen.vermilox.automator.extracttext", "vermilox.extracttext" },
        { "com.quillfen.vermilox.automator.applytofoundtext", "vermilox.findtext.applycleaner" },
        { "com.quillfen.vermilox.automator.stylefoundtext", "vermilox.findtext.applystyle" },
        { "com.quillfen.vermilox.automator.findstyle", "vermilox.findstyle" },
        { "com.quillfen.vermilox.automator.settextstyle", "vermilox.style.text" },
        { "com.quillfen.vermilox.automator.tagstyledtext", "vermilox.tag.styledtext" },
        { "com.quillfen.vermilox.automator.runworkflow", "vermilox.runworkflow" },
    };
    return map;
}

} // namespace

QVariantList V5Upgrader::importAllVermilox5Files() const
{
    return convertArraytoV6Format(collectFileContents());
}

QVariantList V5Upgrader::collectFileContents() const
{
    QVariantList contents;
    for (const QString &path : customCleanerFoldersArray()) {
        const QVariant dictionary = vx::PropertyList::readFile(path);
        // The check also stops a property list whose root is an array: toMap() would make it an
        // empty map, and the import would gain an "Untitled" cleaner without steps.
        if (dictionary.typeId() != QMetaType::QVariantMap) {
            vx::log("Unable to open the custom cleaner: %@", path);
            continue;
        }
        contents.append(dictionary);
    }
    return contents;
}

QVariantList V5Upgrader::convertArraytoV6Format(const QVariantList &dictionaries) const
{
    QVariantList converted;
    for (const QVariant &dictionary : dictionaries)
        converted.append(convertV5toV6Format(dictionary.toMap()));
    return converted;
}

QVariantMap V5Upgrader::convertV5toV6Format(const QVariantMap &dictionary) const
{
    // The old layout has one flat list under "actions"; it becomes the steps of a single routine
    // named "main", and "subList" stays empty.
    const QVariantMap main { { QStringLiteral("name"), QStringLiteral("main") },
        { QStringLiteral("actions"),
            convertVermilox5Actions(dictionary.value(QStringLiteral("actions")).toList()) } };
    // The result is built from scratch, so keys not named here are dropped. A default applies only
    // when its key is missing; a value that is present passes through with the type it had in the
    // file.
    return {
        { QStringLiteral("minRequired"), QStringLiteral("6.0") },
        { QStringLiteral("version"), qint64(3) },
        { QStringLiteral("name"),
            dictionary.value(QStringLiteral("name"), QStringLiteral("Untitled")) },
        { QStringLiteral("description"),
            dictionary.value(QStringLiteral("description"), QString("")) },
        { QStringLiteral("author"), dictionary.value(QStringLiteral("author"), QString("")) },
        { QStringLiteral("uuid"), VXModelText::newUUID() },
        { QStringLiteral("revision"), dictionary.value(QStringLiteral("revision"), qint64(1)) },
        { QStringLiteral("subMain"), main },
        { QStringLiteral("subList"), QVariantList() },
    };
}

QVariantList V5Upgrader::convertVermilox5Actions(const QVariantList &steps) const
{
    QVariantList converted;
    for (const QVariant &entry : steps) {
        QVariantMap step = entry.toMap();
        // An identifier the map does not know is kept as it stands, so the step survives the
        // conversion.
        const QString identifier = identifierMap().value(
            step.value(IdentifierKey).toString(), step.value(IdentifierKey).toString());
        // A step that had no identifier stays without one instead of gaining an empty string.
        if (step.contains(IdentifierKey))
            step.insert(IdentifierKey, identifier);
        QVariantMap parameters = step.value(ParametersKey).toMap();
        // The flag moves from the parameters up to the step, so it must be read before it is
        // removed below. Parameters holding enabled = false and one other key give a step with
        // enabled = false and parameters with just the other key.
        step.insert(EnabledKey, DictionaryUtilities::boolForKey(parameters, EnabledKey, true));
        parameters.remove(EnabledKey);
        step.insert(QStringLiteral("collapsed"), false);
        step.insert(QStringLiteral("showNote"), false);
        step.insert(QStringLiteral("userNote"), QString(""));
        // Compares the identifier after mapping, so old and new spellings both match, while
        // "vermilox.findreplace.repeating" does not.
        if (identifier == u"vermilox.findreplace")
            parameters.insert(QStringLiteral("granularity"), qint64(0));
        // The parameters were edited as a copy and must be put back; a step that had none now
        // carries a map.
        step.insert(ParametersKey, parameters);
        converted.append(step);
    }
    return converted;
}

QStringList V5Upgrader::customCleanerFoldersArray() const
{
    return fileArrayWithSubpath(CustomCleanersSubpath, FileExtension);
}

// The extension must be passed in lower case, since just the file's own suffix is lowered:
// "Trim.v2.RECIPACK" has the suffix "RECIPACK" and matches "recipack".
QStringList V5Upgrader::fileArrayWithSubpath(const QString &subpath, const QString &ext) const
{
    const QString support = DirectoryLocations::readOnlyApplicationSupportDirectoryWithName(
        DirectoryLocations::FolderName);
    QStringList paths;
    if (support.isEmpty())
        return paths;
    const QString folder = support + u'/' + subpath;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix().toLower() == ext)
            paths.append(path);
    }
    // The iterator promises no order, so sorting makes the import order repeatable. The comparison
    // is case-sensitive: "Zap.recipack" comes before "add.recipack" in the same folder.
    paths.sort();
    return paths;
}
