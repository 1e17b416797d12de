#pragma once

#include "platform/core/attributedstring.h"

#include <QString>

// Line formats: the kind of line break a text uses.
enum LineFormat : qint64 {
    LineFormatNone = -1, // no line break found
    LineFormatLF = 0, // line feed
    LineFormatCR = 1, // carriage return
    LineFormatCRLF = 2, // carriage return followed by line feed
    LineFormatLineSeparator = 3, // U+2028
    LineFormatParagraphSeparator = 4, // U+2029
};

// Cleaning steps work on text whose line breaks are single line feeds. The converter finds the
// kind of break a text uses, turns it into line feeds before a cleaning run and turns line
// feeds back afterwards, so a text keeps its line format through a cleaner unless a step
// chooses another one.
//
// The engine brackets every run with setup() and cleanup(), which act on the converter of the
// calling thread: a run remembers its format on the thread it runs on, so runs of different
// threads never see each other's format.
class LineConverter
{
public:
    // The standard-defaults key that keeps paragraph separators (U+2029) through a run.
    static constexpr const char *IgnoreUnicodeSoftReturnsKey = "AppIgnoreUnicodeSoftReturns";

    // The format of the text's first line break; a carriage return counts as LineFormatCRLF
    // only when a line feed follows it.
    static qint64 determineLineFormatFromString(const QString &string);
    static qint64 determineLineFormat(const vx::AttributedString &text)
    {
        return determineLineFormatFromString(text.string());
    }

    // Turns the breaks of the kind the first break has into line feeds; other kinds stay.
    // Answers the format to restore: LineFormatCR or LineFormatCRLF for those, else LF (texts
    // whose first break is a Unicode separator come back with line feeds).
    static qint64 convertToInternalNewLine(vx::AttributedString &text);
    // Turns every line feed into the break of the format (LF and unknown formats: no change).
    static void convertToExternalNewLine(vx::AttributedString &text, qint64 format);
    static void convertPlainToExternalNewLine(QString &text, qint64 format);
    // The break text of LF, CR and CRLF; a line feed for any other value.
    static QString stringWithLineEnding(qint64 format);

    // Replaces every occurrence of `find` (escape sequences expanded in both texts), found from
    // the end of the text backwards with canonically equivalent text matching, by the
    // replacement carrying the attributes of the occurrence's first character.
    static void findReplaceWithInText(
        const QString &find, const QString &replacement, vx::AttributedString &text);

    // Converts to line feeds and remembers the format; true when it is not LF.
    bool transformToInternal(vx::AttributedString &text);
    // Converts line feeds to the remembered format; true when it is not LF.
    bool transformToExternal(vx::AttributedString &text);
    // Accepts LF, CR and CRLF only; other values leave the format unchanged.
    void setLineFormat(qint64 format);
    qint64 lineFormat() const { return m_lineFormat; }

    // The converter of the calling thread and the run bracket on it.
    static LineConverter &shared();
    static bool setup(vx::AttributedString &text) { return shared().transformToInternal(text); }
    static bool cleanup(vx::AttributedString &text) { return shared().transformToExternal(text); }
    static void changeLineFormat(qint64 format) { shared().setLineFormat(format); }

private:
    qint64 m_lineFormat = LineFormatLF;
};
