#pragma once

#include "src/engine/core/baseaction.h"

#include <QStringList>

#include <functional>

// The built-in cleaners that do not fit the find-and-replace mould, one operation per type
// number (1 to 36): mail quoting, MIME and HTML entities, hexadecimal, line endings, style
// removal, line spacing, the script conversions and mixed-in Markdown blocks. A type outside
// 1 to 36, or one without an operation (12), does nothing.
class SpecialAction : public BaseAction
{
public:
    explicit SpecialAction(int type);

    static std::shared_ptr<SpecialAction> actionOfType(int type);

    void performAction(vx::AttributedString &text) override;

    int actionType() const { return m_type; }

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
    const int m_type;
};
