#pragma once

#include "platform/core/range.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUrl>

// One finding of the text checker.
struct TextCheckingResult {
    // The platform's checking-type bits, so stored requests keep their meaning.
    enum Type : quint64 {
        Date = 8,
        Link = 32,
        Quote = 64,
    };
    static constexpr quint64 AllTypes = ~quint64(0);

    Type type = Quote;
    vx::Range range;
    QString replacementString; // Quote: the typographic mark for the straight one
    QUrl url; // Link: the address the text stands for
    QDate date; // Date: the calendar day the text names
};

// Finds straight quotation marks to replace, links and dates in plain text. Results come in
// text order and never overlap within one type. The rules:
//
// Quotes. Each straight double (") and single (') quote is reported with its typographic
// replacement, in the checker's locale's marks (the standard pair for double quotes, the
// alternate pair for single ones; “ ” and ‘ ’ in English).
//   - A single quote between two letters or digits is an apostrophe (don't, rock'n'roll), and
//     so is one at the start of a word followed by a digit ('90s); an apostrophe is always ’.
//   - Otherwise a quote opens when it stands at the start of the text or after white space,
//     an opening bracket, a dash or an opening quotation mark, and is not followed by white
//     space or the end of the text; every other quote closes (the dogs' bowls: ’).
//
// Links. The text is cut into words at white space; leading opening brackets and quotes and
// trailing punctuation (.,;:!? and closing quotes, and a closing bracket that opens nowhere
// inside the word) are left out of the link. A word then is a link when it is
//   - an address with a scheme: "scheme://" and more (http, https, ftp, file, ...), or
//     "mailto:" followed by an e-mail address;
//   - an e-mail address (local@example.org): the link is "mailto:" with the address;
//   - a host beginning with "www." followed by a name with a dot, or a host whose last label
//     is a common top-level domain (example.com, example.co.uk), with an optional port and
//     path: the link is "http://" with the word.
//
// Dates. English numeric and written forms that name a whole day, with a year:
//   - 2014-01-05 and 2014/01/05 (year, month, day);
//   - 1/5/2014, 1-5-2014, 1.5.2014 and the same with a two-digit year (00 to 49 are 2000 to
//     2049, 50 to 99 are 1950 to 1999); month first when the locale writes its short dates
//     month first (en_US), day first otherwise (en_GB);
//   - January 5, 2014 / Jan. 5 2014 / 5 January 2014 / 5th of January, 2014, with an optional
//     weekday in front (Monday, January 5, 2014), which then belongs to the date.
// A day that does not exist (2/30/2014) is no date, and neither is a number that is part of
// a longer run of digits, dots, slashes or dashes (version numbers, 1/2/3/4).
class TextChecker
{
public:
    explicit TextChecker(const QLocale &locale = QLocale());

    QList<TextCheckingResult> check(
        const QString &text, quint64 types = TextCheckingResult::AllTypes) const;

    QList<TextCheckingResult> quotes(const QString &text) const;
    QList<TextCheckingResult> links(const QString &text) const;
    QList<TextCheckingResult> dates(const QString &text) const;

    const QLocale &locale() const { return m_locale; }

private:
    QLocale m_locale;
    QString m_doubleOpen, m_doubleClose, m_singleOpen, m_singleClose;
    bool m_dayFirst = false;
};

// The platform's date-formatter styles.
enum class DateStyle : int {
    None = 0,
    Short = 1,
    Medium = 2,
    Long = 3,
    Full = 4,
};

// The day written in a style of the locale (through ICU), without a time; empty for
// DateStyle::None or an invalid date.
QString formattedDate(const QDate &date, DateStyle style, const QLocale &locale = QLocale());
