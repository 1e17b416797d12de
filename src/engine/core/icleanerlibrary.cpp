/*
 * Serves the cleaner library from within the engine's own process, so that lists, commands and
 * cleaning are direct function calls. The cleaning methods return new text and leave their
 * arguments alone. CleanerLibrary::sharedInstance() builds the single library and, in the same
 * step, connects it to the client library and to the model's lookup of token names.
 */
#include "src/engine/core/icleanerlibrary.h"

#include "model/customcleanerstore.h"
#include "model/groupmanager.h"
#include "model/modelservices.h"
#include "src/engine/server/enginecommand.h"
#include "src/engine/server/enginefunctions.h"

ICleanerLibrary::ICleanerLibrary()
{
    // The base class loaded its lists before this class's retrieveListsDictionary() existed.
    updateCleanerLists();
}

std::optional<QVariantMap> ICleanerLibrary::retrieveListsDictionary() const
{
    return GroupManager::sharedManager().listsDictionary();
}

std::optional<QVariant> ICleanerLibrary::serverCommand(
    EngineCommand command, const QVariant &param1, const QVariant &param2, bool)
{
    return DispatchEngineCommand(command, param1, param2);
}

QString ICleanerLibrary::cleanPlainText(const QString &text, const QString &token)
{
    return ApplyCleanerToString(text, token);
}

vx::AttributedString ICleanerLibrary::cleanRTFText(
    const vx::AttributedString &text, const QString &token)
{
    return ApplyCleanerToAttributedString(text, token);
}

QList<vx::AttributedString> ICleanerLibrary::cleanRTFArray(
    const QList<vx::AttributedString> &texts, const QString &token)
{
    QList<vx::AttributedString> cleaned;
    cleaned.reserve(texts.size());
    for (const vx::AttributedString &text : texts)
        cleaned.append(ApplyCleanerToAttributedString(text, token));
    return cleaned;
}

vx::AttributedString ICleanerLibrary::testCleaner(
    const QVariantMap &cleanerDictionary, const vx::AttributedString &text)
{
    // Has to come before the run: the token names the test cleaner but carries no definition, so
    // the dictionary reaches the engine only through this shared store.
    CustomCleanerStore::shared().setTestCleanerDefinitionWithDictionary(cleanerDictionary);
    return cleanRTFText(text, QStringLiteral("##TESTER"));
}

CleanerLibrary &CleanerLibrary::sharedInstance()
{
    // Kept for the life of the process, also should another library be installed later.
    static const auto *library = new std::shared_ptr<CleanerLibrary>([] {
        auto shared = std::make_shared<CleanerLibrary>();
        ClientCleanerLibrary::installSharedInstance(shared);
        // The callback can hold a raw pointer because the heap-allocated shared_ptr around the
        // library is never deleted.
        VXModelServices::setNameForToken([library = shared.get()](const QString &token) {
            return library->nameForToken(token);
        });
        return shared;
    }());
    return **library;
}
