#pragma once

#include <QString>
#include <QStringList>

// The formatter of pattern fields: shows and takes the text unchanged. It cuts a pattern into
// tokens on the way (a run between backslashes, or a backslash with the one character it
// escapes) and logs them as "scan = (...)", for looking at patterns while debugging.
class RegexColorFormatter
{
public:
    QString stringForObjectValue(const QString &value) const;
    bool getObjectValue(
        QString *value, const QString &string, QString *errorDescription = nullptr) const;

    static QStringList tokenizePhase1(const QString &text);
};
