/*
 * Registers the clipboard workspace's fallback settings in the shared document store, and turns
 * two stored numbers, zoom and skin, into a factor and a colour. Code that reads a workspace
 * setting goes through defaults(), since the first call there does the registering; the two
 * lookups read no settings themselves and take the number from the caller.
 */
#include "src/documents/workspace/clipworkspacedefaults.h"

#include "platform/core/userdefaults.h"
#include "src/documents/document/documentdefaults.h"
#include "widgets/colorutilities.h"

#include <array>

namespace ClipWorkspaceDefaults
{

vx::UserDefaults &defaults()
{
    // The document settings the workspace shares (plain font, the plain-text warning).
    vx::UserDefaults &standard = DocumentDefaults::defaults();
    // The static's initialiser runs once, on the first call, even if several threads arrive
    // together; later calls go straight to the return.
    static const bool registered = [&standard] {
        const bool yes = true;
        const bool no = false;
        const QVariantMap values {
            { EnabledKey, yes },
            { IsRichFormatKey, yes },
            { DefaultZoomKey, qint64(0) },
            { BorderKey, qint64(1) },
            { StickySearchTypeKey, yes },
            { DefaultSearchTypeKey, qint64(0) },
            { StickySidebarKey, no },
            { OpenSidebarKey, qint64(1) },
            { CheckSpellingWhileTypingKey, yes },
            { CheckGrammarWithSpellingKey, yes },
            { CorrectSpellingAutomaticallyKey, yes },
            { ShowRulerKey, yes },
            { DataDetectorsKey, no },
            { SmartCopyPasteKey, yes },
            { SmartQuotesKey, no },
            { SmartDashesKey, no },
            { SmartLinksKey, no },
            { TextReplacementKey, yes },
            { ShowInvisiblesKey, yes },
            { ShowWordCountKey, no },
        };
        DocumentDefaults::registerMissing(standard, values);
        return true;
    }();
    Q_UNUSED(registered);
    return standard;
}

double zoomForIndex(qint64 index)
{
    static constexpr std::array<double, 6> zooms { 1.0, 1.25, 1.5, 2.0, 4.0, 8.0 };
    // Tested before the cast to size_t, where a negative index would become huge. Index 2 gives
    // 1.5; -1 and 6 both give 1.0.
    if (index < 0 || index >= qint64(zooms.size()))
        return 1.0;
    return zooms[size_t(index)];
}

QColor skinColor(qint64 skin)
{
    switch (skin) {
    case 1:
        return RQColor::colorWithHexString(QStringLiteral("#872D13"));
    case 2:
        return RQColor::colorWithHexString(QStringLiteral("#A3593A"));
    case 3:
        return RQColor::colorWithHexString(QStringLiteral("#DDDDDD"));
    default:
        return {};
    }
}

} // namespace ClipWorkspaceDefaults
