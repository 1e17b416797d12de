#pragma once

#include "src/engine/core/baseaction.h"

#include <QStringList>

#include <functional>

// The built-in cleaners that do not fit the find-and-replace mould, one operation per Type
// (its stored number 1 to 36): mail quoting, MIME and HTML entities, hexadecimal, line endings,
// style removal, line spacing, the script conversions and mixed-in Markdown blocks. A type outside
// 1 to 36, or one without an operation (12), does nothing.
class SpecialAction : public BaseAction
{
public:
    // The operations by their type numbers, which stored cleaners and scripts name: never
    // renumber one. 12 has no operation.
    enum class Type : int {
        Forwarding = 1,
        MimeEncoding = 2,
        HTMLText = 3,
        NetText = 4,
        RemoveHiAscii = 5,
        RemoveForwardedText = 6,
        HTMLEntityToText = 7,
        TextToNamedEntities = 8,
        TextToNamedEntitiesWithMarkup = 9,
        TextToNumericEntities = 10,
        AllTextToNumericEntities = 11,
        StringToHex = 13,
        HexToString = 14,
        VersionString = 15,
        LineEndingLF = 16,
        LineEndingCR = 17,
        LineEndingCRLF = 18,
        MakePlainText = 19,
        RemoveHyperlinks = 20,
        ClearText = 21,
        LineSpacing10 = 22,
        LineSpacing15 = 23,
        LineSpacing20 = 24,
        SingleSpaceParagraph = 25,
        MixedMarkdown = 26,
        HTMLToTextScript = 27,
        Retired = 28,
        LaunchVermilox = 29,
        RemoveForegroundColor = 30,
        RemoveBackgroundColor = 31,
        SmartPunctuation = 32,
        SmartPunctuationBesideOriginal = 33,
        SmartPunctuationPreview = 34,
        MixedAppleScript = 35,
        Tester = 36,
    };

    explicit SpecialAction(Type type);

    static std::shared_ptr<SpecialAction> actionOfType(Type type);

    void performAction(vx::AttributedString &text) override;

    Type actionType() const { return m_type; }

    // Option bits of scanforHTMLEntities.
    enum EntityOption : int {
        NumericEntities = 1, // "&#233;" instead of the named entity
        EveryCharacter = 2, // every character, not only those outside printable ASCII
        MarkupCharacters = 4, // "&", "<" and ">" as well
    };

    static void actionForwarding(vx::AttributedString &text);
    static void actionMimeEncoding(vx::AttributedString &text);
    static void actionHTMLText(vx::AttributedString &text);
    static void actionNetText(vx::AttributedString &text);
    static void actionRemoveHiAscii(vx::AttributedString &text);
    static void actionRemoveForwardedText(vx::AttributedString &text);
    static void actionHTMLEntityToText(vx::AttributedString &text);
    static void scanforHTMLEntities(vx::AttributedString &text, int options);
    static void actionStringToHex(vx::AttributedString &text);
    static void actionHexToString(vx::AttributedString &text);
    static void actionSetLineSpacing(vx::AttributedString &text, double lineHeightMultiple);
    static void actionDefaultSpacingParagraph(vx::AttributedString &text);
    static void actionMixedInMarkdown(vx::AttributedString &text);
    static void actionMixedInAppleScriptSrc(vx::AttributedString &text);
    static void testerAction(vx::AttributedString &text);

    using BlockCallback = std::function<QString(const QString &)>;
    // Every block of lines between a start and an end marker line (compared trimmed and
    // ignoring case) goes through the callback; the result, marker lines gone, takes the
    // block's place. The whole text then becomes plain text in the fixed-pitch font.
    static void actionMixIn(vx::AttributedString &text, const QString &start, const QString &end,
        const BlockCallback &callback);
    // One block: false when no start marker is followed by an end marker.
    static bool processLines(QStringList &lines, const QString &start, const QString &end,
        const BlockCallback &callback);
    static QString markdownCallback(const QString &block);

private:
    const Type m_type;
};
