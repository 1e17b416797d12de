/*
 * Passes pattern text through unchanged in both directions, and logs its tokens whenever a value
 * is formatted for display.
 */
#include "src/editor/popovers/regexcolorformatter.h"

#include "platform/core/log.h"

QString RegexColorFormatter::stringForObjectValue(const QString &value) const
{
    // Called for its log line; the returned tokens are dropped.
    tokenizePhase1(value);
    return value;
}

bool RegexColorFormatter::getObjectValue(QString *value, const QString &string, QString *) const
{
    if (value)
        *value = string;
    return true;
}

// Collects plain characters in a run and closes the run at each backslash: a\.b gives "a", "\."
// and "b".
QStringList RegexColorFormatter::tokenizePhase1(const QString &text)
{
    static const QString escapable = QStringLiteral("*?+[(){}^$|\\./");
    QStringList tokens;
    QString run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\') {
            run.append(text.at(i));
            continue;
        }
        if (!run.isEmpty())
            tokens.append(run);
        run.clear();
        if (i + 1 < text.size() && escapable.contains(text.at(i + 1))) {
            tokens.append(text.mid(i, 2));
            // Steps over the escaped character, so that the second backslash of an escaped pair
            // does not open another token.
            ++i;
        }
    }
    if (!run.isEmpty())
        tokens.append(run);
    vx::log("scan = (%@)", tokens.join(QStringLiteral(", ")));
    return tokens;
}
