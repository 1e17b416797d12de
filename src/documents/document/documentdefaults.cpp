/*
 * Gives the documents' settings their starting values on top of the standard settings. The first
 * call of defaults() registers the table through registerMissing, which passes on just the keys
 * that nothing has registered, and later calls hand back the same settings object.
 */
#include "src/documents/document/documentdefaults.h"

#include "src/documents/codecs/plaintextcodec.h"

#include "platform/core/userdefaults.h"

namespace DocumentDefaults
{

void registerMissing(vx::UserDefaults &settings, const QVariantMap &values)
{
    // Keys registered earlier are dropped here, so their values stand. If ShowRulerKey was
    // registered as false, the true from the table never reaches registerDefaults.
    const QVariantMap already = settings.registeredDefaults();
    QVariantMap missing;
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!already.contains(it.key()))
            missing.insert(it.key(), it.value());
    settings.registerDefaults(missing);
}

vx::UserDefaults &defaults()
{
    vx::UserDefaults &standard = vx::UserDefaults::standard();
    // A static local is initialised once, even when several threads make the first call, so the
    // table is registered a single time.
    static const bool registered = [&standard] {
        // InvisiblesColorKey and EncodingsKey have no entry, so a reader of those must cope with a
        // setting that has no value from here.
        const QVariantMap values {
            { AllowNoSelectionKey, true },
            { DisplayUnknownsKey, false },
            { ShowRulerKey, true },
            { DontWarnWhenSwitchingToPlainTextKey, false },
            { AddExtensionToNewPlainTextFilesKey, true },
            { AutomaticEncodingKey, qint64(UTF8StringEncoding) },
            { OpenEncodingKey, qint64(NoStringEncoding) },
            { PlainFontKey, QStringLiteral("Courier") },
            { PlainFontSizeKey, 12.0 },
            { RichFontKey, QStringLiteral("Helvetica") },
            { RichFontSizeKey, 12.0 },
            { ShowInvisiblesKey, true },
            { ShowWordCountKey, false },
            { DefaultZoomKey, qint64(0) },
            { EnableAutosaveKey, true },
            { TextFormatKey, true },
            { DebugShowLogsKey, false },
            { QStringLiteral("NewDocCheckSpellingWhileTyping"), true },
            { QStringLiteral("NewDocCheckGrammarWithSpelling"), true },
            { QStringLiteral("NewDocCorrectSpellingAutomatically"), true },
            { QStringLiteral("NewDocDataDetectors"), false },
            { QStringLiteral("NewDocSmartCopyPaste"), true },
            { QStringLiteral("NewDocSmartQuotes"), false },
            { QStringLiteral("NewDocSmartDashes"), false },
            { QStringLiteral("NewDocSmartLinks"), false },
            { QStringLiteral("NewDocTextReplacement"), true },
        };
        registerMissing(standard, values);
        return true;
    }();
    Q_UNUSED(registered);
    return standard;
}

} // namespace DocumentDefaults
