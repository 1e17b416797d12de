#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Renders a cleaner dictionary, or a run of its step dictionaries, as indented plain text a
// person can read: a header, then one block per step with its name, state and parameters in
// words. It only reads the dictionaries and needs none of the model classes, so the preview
// tool can use it on a cleaner file alone.
//
// Input may come from a crafted file: values of the wrong type read as missing, index values
// outside their word lists read "<undefined>", and nesting deeper than the indentation pad
// keeps the deepest indentation instead of failing.
class CleanerTextFormatter
{
public:
    CleanerTextFormatter();

    // A whole cleaner at level 1 (steps start three spaces in).
    static QString formatRecipackDictionary(const QVariantMap &cleaner);
    // Steps at level 0 (top-level steps start at the left margin).
    static QString formatRecipackActions(const QVariantList &atoms);
    // Writes "Cleaner Defn:\n\n<text>" to the log.
    static void logRecipackDictionary(const QVariantMap &cleaner);

    QString formatFromDictionary(const QVariantMap &cleaner);
    QString formatFromActionList(const QVariantList &atoms);
    // One step at the current level; conditional starts and ends move the level.
    void appendAtom(const QVariantMap &atom);
    // The steps in order, until the text reaches MaximumOutputLength; a line then says how
    // many were left out.
    void appendAtoms(const QVariantList &atoms);

    qint64 level() const { return m_level; }
    void setLevel(qint64 level) { m_level = level; }

    void appendStringRaw(const QString &text);
    void appendString(const QString &text);
    void appendLine(const QString &text);
    void appendReturn();
    void appendLabel(const QString &label, const QString &value);
    QString whiteSpaceForCurrentLevel() const;

    // The deepest level that still gets its own indentation (three spaces a level).
    static constexpr qint64 MaximumIndentLevel = 60;
    // The text stops growing past this many characters (about a thousand pages).
    static constexpr qsizetype MaximumOutputLength = 2'000'000;

private:
    QString m_workString;
    QString m_whitespace;
    qint64 m_level = 1;
};
