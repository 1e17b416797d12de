#pragma once

#include "common/foundation/textfinderparams.h"
#include "platform/core/range.h"

#include <QColor>
#include <QList>
#include <QString>

// The searches of the find pane, free of widgets: find the next or previous match from a
// selection (with wrap around), decide whether a selection is a match and what replaces it,
// and lay out the line a match is shown in. Regular expressions run with the same flags here
// as in find all and replace all, so every command of the pane agrees on what matches.
namespace TextSearcher
{

// The options word passed between the searches: bits 0-3 the granularity, then these.
enum Option : quint32 {
    GranularityMask = 0xF,
    IgnoreCase = 0x100,
    RegularExpression = 0x200,
    Backwards = 0x400,
    WrapAround = 0x800,
};

// The word for a find next (forwards) or find previous of the parameters, wrap around on.
quint32 optionsWord(const TextFinderParams &params, bool forwards);

// Searches from the selection: forwards from its end to the end of the text, then (with wrap
// around) from the start of the text up to the selection; backwards the other way round, the
// match nearest before the selection winning. Only a match longer than 0 counts. The pattern
// is the find value as typed (a plain one has its escapes expanded here). A regular
// expression anchors ^ and $ at every line and is case-insensitive only by the options word.
// {vx::NotFound, 0} when nothing matches.
vx::Range findString(
    const QString &pattern, const QString &text, quint32 options, vx::Range selection);

// The first (forwards) or last (backwards) match inside the range. An empty or null pattern
// finds nothing. A regular expression that does not compile finds nothing; an ICU failure
// while matching raises vx::Exception.
vx::Range rangeOfRegex(
    const QString &pattern, const QString &text, quint32 options, vx::Range range);

// Whether a hit counts at the granularity: 0 always; otherwise the word at the hit's start
// must start (1), be (2) or end (3) where the hit does. An empty hit never counts.
bool rangeMatchesGranularity(vx::Range hit, const QString &text, qint64 granularity);

// Whether the selected text is what the parameters find: a plain find value compared whole
// (ignoring case when asked), or a regular expression that matches inside it.
bool isMatch(const QString &selected, const TextFinderParams &params);
// What replaces a selected match: the replace value as it stands for a plain find, or the
// selected text with every match replaced by the template for a regular expression.
QString replacementFor(const QString &selected, const TextFinderParams &params);

// How one match is shown in the matches table: the lines it touches (without the last line's
// terminator), the text of the row and where the match lies in it. A match that reaches past
// the row is cut at its end; a row whose match starts more than 40 characters in begins with
// "..." and the ten characters before the match.
struct MatchLine {
    vx::Range lineRange;
    QString rowText;
    vx::Range highlight;
};
MatchLine matchLine(const QString &text, vx::Range match);

// The colours the regular-expression builder gives its matches, in text order: the
// components move by 0.3 from (0.0, 0.4, 1.0), turning at the ends, so the matches
// alternate between two colours. Components are kept as computed (one may be negative).
struct MatchColor {
    double red, green, blue, alpha;
    QColor toQColor() const;
};
QList<MatchColor> alternatingMatchColors(qsizetype count);

} // namespace TextSearcher
