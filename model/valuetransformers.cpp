/*
 * Turns cleaner tokens into display names, and names back into tokens, by lookups in the shared
 * ClientCleanerLibrary; nothing is cached here, so each call asks the library afresh.
 */
#include "model/valuetransformers.h"

#include "model/clientcleanerlibrary.h"
#include "model/modeltext.h"

#include <QStringList>

namespace NameTokenTransformer
{

QVariant transformedValue(const QVariant &token)
{
    if (token.isNull())
        return {};
    return ClientCleanerLibrary::sharedInstance().nameForToken(token.toString());
}

QVariant reverseTransformedValue(const QVariant &name)
{
    if (name.isNull())
        return {};
    return ClientCleanerLibrary::sharedInstance().tokenForName(name.toString());
}

} // namespace NameTokenTransformer

namespace CleanerListTransformer
{

QVariant transformedValue(const QVariant &value)
{
    // The null test is the reverse of the one above: the list needs no input, so only a null value
    // produces it.
    if (!value.isNull())
        return {};
    const ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    QStringList names;
    for (const QString &token : library.namedList(VXModelText::localized("Library")))
        names.append(library.nameForToken(token));
    return names;
}

} // namespace CleanerListTransformer
