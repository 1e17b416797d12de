/*
 * Gathers the captured pieces, attributes included, in a separate string and touches the text only
 * once matching has succeeded. The early returns therefore leave it unchanged, and the match
 * ranges stay valid while the pieces are copied.
 */
#include "src/engine/steps/extractstep.h"

#include "common/findreplace/regexfindreplacehandler.h"
#include "src/engine/core/patternfailurelog.h"

namespace
{

// Plain text added behind a piece takes the attributes of the piece's last character.
void appendPlain(vx::AttributedString &text, const QString &string)
{
    // A zero-length range at the end makes this replacement an insertion.
    text.replaceCharacters({ text.length(), 0 }, string);
}

} // namespace

void ExtractStep::performAction(vx::AttributedString &text)
{
    const QString find = stringParam(QStringLiteral("find"));
    if (find.isEmpty())
        return;
    const qint64 captureGroup = integerParam(QStringLiteral("capture_group"), 0);
    RegexFindReplaceHandler finder(find, QString(""),
        boolParam(QStringLiteral("ignore_case"), false),
        quint64(integerParam(QStringLiteral("granularity"), 0)));
    finder.setCaptureGroup(captureGroup);
    if (!PatternFailureLog::checkPattern(finder))
        return;
    try {
        finder.calcAllMatchesInString(text.string());
    } catch (const vx::Exception &exception) {
        PatternFailureLog::logException(exception);
        return;
    }

    vx::AttributedString result;
    for (const vx::Range &range : finder.matchArrayForCapture(captureGroup)) {
        // A group that took no part in a match has no text there.
        if (range.isNotFound())
            continue;
        result.append(text.attributedSubstring(range));
        appendPlain(result, QStringLiteral("\n"));
    }

    // With the pattern "\d", "a1b2" gives the result "1\n2\n"; appended, the text becomes
    // "a1b2\n-------\n1\n2\n". The separator is added even when nothing matched.
    if (boolParam(QStringLiteral("append_result"), false)) {
        appendPlain(text, QStringLiteral("\n-------\n"));
        text.append(result);
    } else {
        text.setAttributedString(result);
    }
}
