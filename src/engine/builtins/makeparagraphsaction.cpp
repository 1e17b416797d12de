#include "src/engine/builtins/makeparagraphsaction.h"

#include "src/engine/builtins/regexaction.h"

#include <vector>

namespace
{

// Every character of the text that equals a marker or the escape character becomes the escape
// character followed by a character of its own, so markers in the text are always the
// action's. Neither character of a pair is matched by any pattern the action uses, so an
// escaped character behaves in every step exactly as the single character it stands for.
constexpr char16_t escapeCharacter = 0xE002;

char16_t escapedFollower(char16_t c)
{
    switch (c) {
    case MakeParagraphsAction::KeepBreakMarker:
        return 0xE003;
    case MakeParagraphsAction::SeparatorMarker:
        return 0xE004;
    case escapeCharacter:
        return 0xE005;
    default:
        return 0;
    }
}

char16_t unescapedCharacter(char16_t follower)
{
    switch (follower) {
    case 0xE003:
        return MakeParagraphsAction::KeepBreakMarker;
    case 0xE004:
        return MakeParagraphsAction::SeparatorMarker;
    case 0xE005:
        return escapeCharacter;
    default:
        return 0;
    }
}

void escapeMarkers(vx::AttributedString &text)
{
    const QString &string = text.string();
    std::vector<vx::TextReplacement> edits;
    for (qsizetype i = 0; i < string.size(); ++i) {
        if (const char16_t follower = escapedFollower(string.at(i).unicode()))
            edits.push_back({ { i, 1 }, QString(QChar(escapeCharacter)) + QChar(follower) });
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}

void unescapeMarkers(vx::AttributedString &text)
{
    const QString &string = text.string();
    std::vector<vx::TextReplacement> edits;
    for (qsizetype i = 0; i + 1 < string.size(); ++i) {
        if (string.at(i) != QChar(escapeCharacter))
            continue;
        if (const char16_t original = unescapedCharacter(string.at(i + 1).unicode())) {
            edits.push_back({ { i, 2 }, QString(QChar(original)) });
            ++i;
        }
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}

QString marker(char16_t c)
{
    return QStringLiteral("\\x{%1}").arg(unsigned(c), 0, 16);
}

} // namespace

MakeParagraphsAction::MakeParagraphsAction()
{
    const QString keep = marker(KeepBreakMarker);
    const QString separator = marker(SeparatorMarker);
    m_beforeJoining = {
        // A rule of four or more "-", "_", "~", "=" (or "|") gets a line break before it and
        // another after it.
        RegExAction::actionWithRegEx(R"([-|_|~|=]{4,}\n)", R"(\n$0\n)"),
        // Blanks, tabs and no-break spaces at the end of a line go, and nothing else: a "|"
        // ending a line (a table row) is the user's text.
        RegExAction::actionWithRegEx(R"(([\x{20}\t\x{a0}]{1,})\n)", R"(\n)"),
        // Behind a line of four or more "-" or "=" comes a separator line.
        RegExAction::actionWithRegEx(
            R"(([\x{2D}|\x{3D}]{4,})\n)", "$0" + separator + separator + R"(\n)"),
        // Numbered items ("1." or "1)") and bulleted ones keep their line.
        RegExAction::actionWithRegExLines(
            R"(^[\x{20}|\t|\x{a0}]{0,}\d{1,}[\x{2e}|)])", keep + "$0"),
        RegExAction::actionWithRegExLines(
            R"(^[\x{20}|\t|\x{a0}]{0,}[\x{2a}|\x{2b}|\x{2d}|\x{b7}])", keep + "$0"),
    };
    m_afterJoining = {
        RegExAction::actionWithRegEx(keep, QString()),
        RegExAction::actionWithRegEx(separator + separator, R"(\n)"),
    };
}

std::shared_ptr<MakeParagraphsAction> MakeParagraphsAction::standardAction()
{
    return std::make_shared<MakeParagraphsAction>();
}

void MakeParagraphsAction::performAction(vx::AttributedString &text)
{
    escapeMarkers(text);
    for (const BaseActionPtr &step : std::as_const(m_beforeJoining))
        step->performAction(text);
    stripReturns(text);
    for (const BaseActionPtr &step : std::as_const(m_afterJoining))
        step->performAction(text);
    unescapeMarkers(text);
}

void MakeParagraphsAction::stripReturns(vx::AttributedString &text)
{
    const QString &string = text.string();
    const qsizetype length = string.size();
    std::vector<vx::TextReplacement> edits;
    qsizetype index = string.indexOf(u'\n');
    while (index >= 0) {
        qsizetype next = index + 1;
        if (next < length && string.at(next) != u'\n'
            && string.at(next) != QChar(KeepBreakMarker)) {
            edits.push_back({ { index, 1 }, QStringLiteral(" ") });
        } else if (next >= length || string.at(next) == u'\n') {
            // A blank line (or the end): the whole run of breaks stays.
            while (next < length && string.at(next) == u'\n')
                ++next;
        }
        index = string.indexOf(u'\n', next);
    }
    if (!edits.empty())
        text.replaceRanges(edits);
}
