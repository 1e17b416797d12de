/*
 * Translates between cleaner tokens and display names using tables from one property list. The
 * lookups and lists go through nameInfo(), which fills the map on its first call and afterwards
 * returns the same map. Name and token lookups fall back to the text they were given, so with an
 * empty map they return their input unchanged, while the lists come out empty.
 */
#include "extras/automator/vermilox7nametokentransformer.h"

#include "common/foundation/supportfolder.h"
#include "model/sharedlistfile.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"

using namespace VXSharedListFile;

QString Vermilox7NameTokenTransformer::listFilePath()
{
    const QString folder
        = DirectoryLocations::applicationSupportDirectoryWithName(DirectoryLocations::FolderName);
    return folder.isEmpty() ? QString() : folder + u'/' + FileName;
}

std::shared_ptr<Vermilox7NameTokenTransformer>
Vermilox7NameTokenTransformer::registeredTransformer()
{
    // The cast also gives null when a transformer of another type holds the name; that one is then
    // replaced.
    auto transformer = std::dynamic_pointer_cast<Vermilox7NameTokenTransformer>(
        valueTransformerForName(RegisteredName));
    if (!transformer) {
        transformer = std::make_shared<Vermilox7NameTokenTransformer>();
        setValueTransformer(transformer, RegisteredName);
    }
    return transformer;
}

Vermilox7NameTokenTransformer::Vermilox7NameTokenTransformer() = default;

Vermilox7NameTokenTransformer::Vermilox7NameTokenTransformer(QVariantMap nameInfo)
    : m_nameInfo(std::move(nameInfo))
{
    // Spends the once flag on an empty call, so nameInfo() keeps the given map and does not read
    // the file over it.
    std::call_once(m_read, [] {});
}

const QVariantMap &Vermilox7NameTokenTransformer::nameInfo() const
{
    // The flag is spent even when the path is empty or the read yields no map, so a later call
    // does not try again.
    std::call_once(m_read, [this] {
        const QString path = listFilePath();
        if (!path.isEmpty())
            m_nameInfo = vx::PropertyList::readFile(path).toMap();
    });
    return m_nameInfo;
}

QVariant Vermilox7NameTokenTransformer::transformedValue(const QVariant &token) const
{
    return token.isNull() ? QVariant() : QVariant(nameForToken(token.toString()));
}

QVariant Vermilox7NameTokenTransformer::reverseTransformedValue(const QVariant &name) const
{
    return name.isNull() ? QVariant() : QVariant(tokenForName(name.toString()));
}

QString Vermilox7NameTokenTransformer::nameForToken(const QString &token) const
{
    const QVariantMap info = nameInfo().value(TokenInfoKey).toMap().value(token).toMap();
    return info.contains(ItemNameKey) ? info.value(ItemNameKey).toString() : token;
}

QString Vermilox7NameTokenTransformer::tokenForName(const QString &name) const
{
    // The table is searched by lower-cased name, so "Trim" and "TRIM" both look up "trim"; the
    // fallback returns the name in its original case.
    const QVariant token = nameInfo().value(ReverseTokenInfoKey).toMap().value(name.toLower());
    return token.isValid() ? token.toString() : name;
}

bool Vermilox7NameTokenTransformer::hasToken(const QString &token) const
{
    return nameInfo().value(TokenInfoKey).toMap().contains(token);
}

QVariantList Vermilox7NameTokenTransformer::libraryList() const
{
    // The group is matched by the localized word, so a file whose group bears another language's
    // word gives an empty list.
    const QString library = vx::localized(QStringLiteral("Library"));
    for (const QVariant &group : nameInfo().value(MasterKey).toList()) {
        const QVariantMap dictionary = group.toMap();
        if (dictionary.value(GroupNameKey).toString() != library)
            continue;
        QVariantList cleaners;
        for (const QString &token : dictionary.value(GroupListKey).toStringList()) {
            if (token == SpacerToken || token.startsWith(LabelPrefix))
                continue;
            cleaners.append(QVariantMap { { QStringLiteral("name"), nameForToken(token) },
                { QStringLiteral("token"), token } });
        }
        return cleaners;
    }
    return {};
}

QStringList Vermilox7NameTokenTransformer::textEncodingList() const
{
    return nameInfo().value(TextEncodingKey).toStringList();
}
