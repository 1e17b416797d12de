/*
 * Finds straight quotes, web and mail addresses and calendar dates in a text, and writes dates in
 * a locale's style. The constructor derives the quotation marks and the day-month order from the
 * locale; the const finders only read them. check() runs the finders whose bits are set and merges
 * their results by position. Each result carries a range in the unchanged input, so a caller that
 * applies replacements has to allow for shifting positions. ICU supplies the regular expressions
 * and the date formats, and its failures turn into empty results.
 */
#include "common/foundation/textchecker.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/udat.h>
#include <unicode/uregex.h>

#include <algorithm>
#include <functional>

namespace
{

// ---- ICU patterns ------------------------------------------------------------------------

struct Match {
    QList<vx::Range> groups; // group 0 first; {NotFound, 0} for a group that took no part
};

// Every match of an ICU pattern in the text, in order. The patterns are our own constants, so
// one that fails to compile is a programming error and finds nothing.
QList<Match> allMatches(const char16_t *pattern, const QString &text)
{
    // ICU does not copy the text it is given, so the string has to stay alive and unmodified until
    // the expression is closed. The caller's reference covers that, as the results hold positions
    // only.
    QList<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression *regex = uregex_open(
        reinterpret_cast<const UChar *>(pattern), -1, UREGEX_CASE_INSENSITIVE, nullptr, &status);
    if (U_FAILURE(status))
        return matches;
    uregex_setText(
        regex, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    const int32_t groups = uregex_groupCount(regex, &status);
    while (U_SUCCESS(status) && uregex_findNext(regex, &status)) {
        Match match;
        for (int32_t g = 0; g <= groups; ++g) {
            const int32_t start = uregex_start(regex, g, &status);
            const int32_t end = uregex_end(regex, g, &status);
            // ICU reports -1 for a group that took no part in the match. An entry is still
            // appended, so that list indexes remain equal to group numbers.
            match.groups.append(
                start < 0 ? vx::Range { vx::NotFound, 0 } : vx::Range::fromBounds(start, end));
        }
        matches.append(match);
    }
    uregex_close(regex);
    return matches;
}

QStringView groupText(const QString &text, const Match &match, int group)
{
    // An unknown or unused group gives an empty view, which toInt() reads as 0; as a month or day
    // that makes the date invalid and addDate() drops it.
    const vx::Range r = match.groups.value(group, { vx::NotFound, 0 });
    return r.isNotFound() ? QStringView() : QStringView(text).mid(r.location, r.length);
}

// Keeps the earliest of overlapping results, and the longest of those that start together.
QList<TextCheckingResult> withoutOverlaps(QList<TextCheckingResult> results)
{
    // Sorting by start and then by falling length lets a single pass decide. With (start, length)
    // pairs (0,12), (0,8), (10,5) and (12,4), the first is kept and sets end to 12, the next two
    // start before 12 and go, and the last starts exactly there and stays.
    std::sort(results.begin(), results.end(),
        [](const TextCheckingResult &a, const TextCheckingResult &b) {
            return a.range.location != b.range.location ? a.range.location < b.range.location
                                                        : a.range.length > b.range.length;
        });
    QList<TextCheckingResult> kept;
    qsizetype end = 0;
    for (const TextCheckingResult &r : results) {
        if (!kept.isEmpty() && r.range.location < end)
            continue;
        kept.append(r);
        end = r.range.end();
    }
    return kept;
}

// ---- quotes -------------------------------------------------------------------------------

constexpr char16_t Apostrophe = u'\u2019';

bool isDash(QChar c)
{
    return c == u'-' || c == u'\u2013' || c == u'\u2014';
}

// ---- links --------------------------------------------------------------------------------

// Top-level domains common enough that a bare host ending in one is taken for an address.
const QStringList &commonTopLevelDomains()
{
    static const QStringList domains = {
        QStringLiteral("com"),
        QStringLiteral("org"),
        QStringLiteral("net"),
        QStringLiteral("edu"),
        QStringLiteral("gov"),
        QStringLiteral("mil"),
        QStringLiteral("int"),
        QStringLiteral("info"),
        QStringLiteral("biz"),
        QStringLiteral("io"),
        QStringLiteral("co"),
        QStringLiteral("me"),
        QStringLiteral("tv"),
        QStringLiteral("app"),
        QStringLiteral("dev"),
        QStringLiteral("eu"),
        QStringLiteral("uk"),
        QStringLiteral("us"),
        QStringLiteral("ca"),
        QStringLiteral("au"),
        QStringLiteral("nz"),
        QStringLiteral("ie"),
        QStringLiteral("de"),
        QStringLiteral("fr"),
        QStringLiteral("it"),
        QStringLiteral("es"),
        QStringLiteral("pt"),
        QStringLiteral("nl"),
        QStringLiteral("be"),
        QStringLiteral("ch"),
        QStringLiteral("at"),
        QStringLiteral("se"),
        QStringLiteral("no"),
        QStringLiteral("dk"),
        QStringLiteral("fi"),
        QStringLiteral("pl"),
        QStringLiteral("cz"),
        QStringLiteral("gr"),
        QStringLiteral("hu"),
        QStringLiteral("ro"),
        QStringLiteral("ru"),
        QStringLiteral("jp"),
        QStringLiteral("cn"),
        QStringLiteral("kr"),
        QStringLiteral("tw"),
        QStringLiteral("hk"),
        QStringLiteral("sg"),
        QStringLiteral("in"),
        QStringLiteral("il"),
        QStringLiteral("tr"),
        QStringLiteral("za"),
        QStringLiteral("br"),
        QStringLiteral("mx"),
        QStringLiteral("ar"),
        QStringLiteral("cl"),
    };
    return domains;
}

bool isHostLabel(QStringView label)
{
    // Empty labels come from doubled, leading or trailing dots in the host, so refusing them here
    // refuses such hosts as well.
    if (label.isEmpty() || label.front() == u'-' || label.back() == u'-')
        return false;
    return std::all_of(label.begin(), label.end(),
        [](QChar c) { return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-'; });
}

// A dotted host name of at least two labels whose last label is alphabetic, two letters or more.
bool isHostName(QStringView host)
{
    const QList<QStringView> labels = host.split(u'.');
    if (labels.size() < 2 || !std::all_of(labels.begin(), labels.end(), isHostLabel))
        return false;
    const QStringView top = labels.back();
    return top.size() >= 2
        && std::all_of(top.begin(), top.end(), [](QChar c) { return c.isLetter(); });
}

bool isEmailAddress(QStringView word)
{
    // There must be exactly one "@", with something before it; this also makes front() and back()
    // below valid to call.
    const qsizetype at = word.indexOf(u'@');
    if (at <= 0 || at != word.lastIndexOf(u'@'))
        return false;
    const QStringView local = word.left(at);
    if (local.front() == u'.' || local.back() == u'.')
        return false;
    const bool localOk = std::all_of(local.begin(), local.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 0x80) || QStringView(u"._%+-").contains(c);
    });
    // Everything after the "@" has to be a host name, so an address followed by a path or query is
    // refused.
    return localOk && isHostName(word.mid(at + 1));
}

// The host part of an address without a scheme: up to the port, path, query or fragment.
QStringView hostPart(QStringView word)
{
    qsizetype end = 0;
    while (end < word.size() && !QStringView(u":/?#").contains(word[end]))
        ++end;
    return word.left(end);
}

bool hasScheme(QStringView word, qsizetype *schemeEnd)
{
    // *schemeEnd is the index of the colon and is written only on success. Dots count as scheme
    // characters, so a colon after a dotted name also makes that name a scheme here.
    qsizetype i = 0;
    if (word.isEmpty() || !(word[0].isLetter() && word[0].unicode() < 0x80))
        return false;
    while (i < word.size()
        && ((word[i].isLetterOrNumber() && word[i].unicode() < 0x80)
            || QStringView(u"+.-").contains(word[i])))
        ++i;
    if (i >= word.size() || word[i] != u':')
        return false;
    *schemeEnd = i;
    return true;
}

// The address a word stands for, or an empty URL.
QUrl linkForWord(QStringView word)
{
    qsizetype schemeEnd = 0;
    if (hasScheme(word, &schemeEnd)) {
        // A word with a scheme is settled in this block and never reaches the host tests. Apart
        // from mailto, any scheme will do as long as "//" and at least one more character follow,
        // so "note:this" is no link.
        const QStringView rest = word.mid(schemeEnd + 1);
        const bool isMailto = word.left(schemeEnd).compare(u"mailto", Qt::CaseInsensitive) == 0;
        const bool valid
            = isMailto ? isEmailAddress(rest) : rest.startsWith(u"//") && rest.size() > 2;
        if (!valid)
            return {};
        return QUrl(word.toString(), QUrl::TolerantMode);
    }
    if (isEmailAddress(word))
        return QUrl(QStringLiteral("mailto:") + word.toString(), QUrl::TolerantMode);
    // By now the word is no mail address, so an "@" anywhere in it, even in a path, means no link.
    if (word.contains(u'@'))
        return {};
    const QStringView host = hostPart(word);
    if (!isHostName(host))
        return {};
    const bool www = host.startsWith(u"www.", Qt::CaseInsensitive) && host.count(u'.') >= 2;
    const QString top = host.mid(host.lastIndexOf(u'.') + 1).toString().toLower();
    if (!www && !commonTopLevelDomains().contains(top))
        return {};
    return QUrl(QStringLiteral("http://") + word.toString(), QUrl::TolerantMode);
}

// The part of a white-space separated word that may be an address: without the brackets and
// quotes around it and the punctuation that ends a sentence.
vx::Range trimmedWord(const QString &text, vx::Range word)
{
    static const QStringView leading = u"([{<\"'\u201C\u2018\u00AB";
    static const QStringView trailing = u".,;:!?\"'\u201D\u2019\u00BB";
    qsizetype start = word.location;
    qsizetype end = word.end();
    // Opening marks go first, so that an opening bracket around the word no longer counts when the
    // closing ones are balanced below.
    while (start < end && leading.contains(text[start]))
        ++start;
    for (;;) {
        if (end <= start)
            break;
        const QChar last = text[end - 1];
        if (trailing.contains(last)) {
            --end;
            continue;
        }
        const qsizetype closer = QStringView(u")]}>").indexOf(last);
        if (closer >= 0) {
            const QChar opener = QStringView(u"([{<")[closer];
            const QStringView body = QStringView(text).mid(start, end - start);
            if (body.count(opener) < body.count(last)) {
                --end;
                continue;
            }
        }
        break;
    }
    // A word of punctuation alone ends as an empty range, which links() skips.
    return vx::Range::fromBounds(start, end);
}

// ---- dates --------------------------------------------------------------------------------

#define VX_WEEKDAY                                                                                 \
    u"(?:(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday|mon|tues|tue|wed|thurs|thur|" \
    u"thu|fri|sat|sun)\\.?,?[ \\t\\u00A0]+)?"
// One capturing group. Each alternative starts with the three letters that monthNumber() compares,
// so a spelling added here has to keep to that.
#define VX_MONTH                                                                                   \
    u"(jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:"    \
    u"ember)?)?|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?"
// One capturing group that admits 0 to 39; impossible days are left for addDate() to reject.
#define VX_DAY u"([0-3]?[0-9])(?:st|nd|rd|th)?"
// Blanks, tabs and no-break spaces but no line breaks, so a written-out date does not run across
// lines.
#define VX_GAP u"[ \\t\\u00A0]+"

// Groups: 1 month, 2 day, 3 year. The weekday part captures nothing, so its presence does not
// shift the numbers that dates() relies on.
constexpr const char16_t *MonthFirstPattern
    = u"\\b" VX_WEEKDAY VX_MONTH VX_GAP VX_DAY u",?" VX_GAP u"([0-9]{4})\\b";
// Groups: 1 day, 2 month, 3 year, with an optional "of" as in "3rd of May 2024".
constexpr const char16_t *DayFirstPattern
    = u"\\b" VX_WEEKDAY VX_DAY VX_GAP u"(?:of" VX_GAP u")?" VX_MONTH u",?" VX_GAP u"([0-9]{4})\\b";
// Numbers joined by one separator, not part of a longer run of numbers and separators.
constexpr const char16_t *YearFirstPattern
    = u"(?<![\\w./-])([0-9]{4})([-/])([0-9]{1,2})\\2([0-9]{1,2})(?![\\w]|[./-][0-9])";
constexpr const char16_t *YearLastPattern
    = u"(?<![\\w./-])([0-9]{1,2})([-/.])([0-9]{1,2})\\2([0-9]{4}|[0-9]{2})(?![\\w]|[./-][0-9])";

#undef VX_WEEKDAY
#undef VX_MONTH
#undef VX_DAY
#undef VX_GAP

int monthNumber(QStringView name)
{
    static const QStringView months[] = { u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul",
        u"aug", u"sep", u"oct", u"nov", u"dec" };
    // Three letters tell all twelve months apart, so "Sept" and "September" both give 9. An
    // unknown name gives 0, which is no valid month.
    const QString prefix = name.left(3).toString().toLower();
    for (int i = 0; i < 12; ++i)
        if (prefix == months[i])
            return i + 1;
    return 0;
}

int fullYear(QStringView digits)
{
    const int value = digits.toInt();
    if (digits.size() > 2)
        return value;
    // Two-digit years fall between 1950 and 2049: "49" becomes 2049 and "50" becomes 1950. Longer
    // years are taken as written.
    return value < 50 ? 2000 + value : 1900 + value;
}

void addDate(QList<TextCheckingResult> &results, vx::Range range, int year, int month, int day)
{
    const QDate date(year, month, day);
    // The patterns check digits, not the calendar; "February 30, 2024" matches one of them and is
    // dropped here.
    if (!date.isValid())
        return;
    TextCheckingResult result;
    result.type = TextCheckingResult::Date;
    result.range = range;
    result.date = date;
    results.append(result);
}

// A date format of ICU for the locale. The day is a calendar day: written at midnight in UTC
// it can never slip to a neighbour.
UDateFormat *openIcuDateFormat(UDateFormatStyle style, const QLocale &locale, UErrorCode *status)
{
    // The 3 below is the length of the time zone name. On success the format belongs to the
    // caller, who has to release it with udat_close().
    const QByteArray localeName = locale.name().toUtf8();
    static const char16_t utc[] = u"UTC";
    return udat_open(UDAT_NONE, style, localeName.constData(), reinterpret_cast<const UChar *>(utc),
        3, nullptr, 0, status);
}

// The pattern ICU writes dates of the style with in the locale ("M/d/yy"); empty on failure.
QString icuDatePattern(UDateFormatStyle style, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = openIcuDateFormat(style, locale, &status);
    if (U_FAILURE(status))
        return {};
    UChar buffer[128];
    const int32_t length = udat_toPattern(format, false, buffer, 128, &status);
    // Closed before the status is looked at, so a failed call, including one whose pattern does
    // not fit the buffer, releases the format too.
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace

TextChecker::TextChecker(const QLocale &locale)
    : m_locale(locale)
{
    // The locale's marks around a character that cannot occur in them.
    const auto marks = [&](QLocale::QuotationStyle style, QString *open, QString *close) {
        // Quoting a marker and splitting around it yields both marks whatever their length.
        const QString quoted = locale.quoteString(u"\u0001", style);
        const qsizetype at = quoted.indexOf(u'\u0001');
        *open = quoted.left(at);
        *close = quoted.mid(at + 1);
    };
    marks(QLocale::StandardQuotation, &m_doubleOpen, &m_doubleClose);
    marks(QLocale::AlternateQuotation, &m_singleOpen, &m_singleClose);
    // A locale without typographic marks of its own (the C locale) gets the English ones.
    if (m_doubleOpen.isEmpty() || m_doubleOpen == u"\"" || m_doubleClose == u"\"") {
        m_doubleOpen = QStringLiteral("\u201C");
        m_doubleClose = QStringLiteral("\u201D");
    }
    // The single pair is replaced as a whole even when just one side is a straight mark, so that a
    // typographic mark is never paired with a straight one.
    if (m_singleOpen.isEmpty() || m_singleOpen == u"'" || m_singleClose == u"'"
        || m_singleOpen == u"\"") {
        m_singleOpen = QStringLiteral("\u2018");
        m_singleClose = QStringLiteral("\u2019");
    }
    // Dates are read in the order they are written (formattedDate): both ask ICU for the same
    // locale, so a date normalised twice stays the same day. Qt's own short format can order
    // the parts otherwise (in the C locale it puts the day first where ICU puts the month).
    const QString shortFormat = icuDatePattern(UDAT_SHORT, locale);
    // The first letters decide: "M/d/yy" has the month at 0 and the day at 2, so the month comes
    // first; "dd/MM/y" has the day at 0 and the month at 3. If ICU gave no pattern, both searches
    // return -1 and the month comes first.
    const qsizetype day = shortFormat.indexOf(u'd');
    const qsizetype month = shortFormat.indexOf(u'M');
    m_dayFirst = day >= 0 && month >= 0 && day < month;
}

QList<TextCheckingResult> TextChecker::check(const QString &text, quint64 types) const
{
    QList<TextCheckingResult> results;
    if (types & TextCheckingResult::Quote)
        results += quotes(text);
    if (types & TextCheckingResult::Link)
        results += links(text);
    if (types & TextCheckingResult::Date)
        results += dates(text);
    std::stable_sort(results.begin(), results.end(),
        [](const TextCheckingResult &a, const TextCheckingResult &b) {
            return a.range.location < b.range.location;
        });
    return results;
}

QList<TextCheckingResult> TextChecker::quotes(const QString &text) const
{
    // Includes typographic marks already in the text, both common ones and the locale's own, so a
    // straight quote nested directly inside one is seen as opening.
    const QString openers
        = QStringLiteral("([{<\u201C\u2018\u00AB\u201E\u201A") + m_doubleOpen + m_singleOpen;
    QList<TextCheckingResult> results;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'"' && c != u'\'')
            continue;
        // Neighbours are read from the original text, where earlier quotes are still straight;
        // what such a quote was resolved to is known only from the last result.
        const QChar before = i > 0 ? text[i - 1] : QChar();
        const QChar after = i + 1 < text.size() ? text[i + 1] : QChar();
        // A straight quote just before counts as an opening one when it opened (""x"").
        const bool openBefore = i == 0 || before.isSpace() || isDash(before)
            || openers.contains(before)
            || ((before == u'"' || before == u'\'') && !results.isEmpty()
                && results.last().range.location == i - 1
                && (results.last().replacementString == m_doubleOpen
                    || results.last().replacementString == m_singleOpen));
        // The end of the text counts as space, so a mark in last place closes.
        const bool spaceAfter = after.isNull() || after.isSpace();

        QString replacement;
        // The order of the cases matters. A mark between letters or digits is an apostrophe, as in
        // don't. One that could open but stands before a digit is an apostrophe too, as in '90s,
        // and has to be caught before the opening case. A double or single mark followed by space
        // closes even where it could have opened.
        if (c == u'\'' && before.isLetterOrNumber() && after.isLetterOrNumber())
            replacement = QString(Apostrophe);
        else if (c == u'\'' && openBefore && after.isDigit())
            replacement = QString(Apostrophe);
        else if (openBefore && !spaceAfter)
            replacement = c == u'"' ? m_doubleOpen : m_singleOpen;
        else
            replacement = c == u'"' ? m_doubleClose : m_singleClose;

        TextCheckingResult result;
        result.type = TextCheckingResult::Quote;
        // The range covers the one straight mark; the replacement may be longer.
        result.range = { i, 1 };
        result.replacementString = replacement;
        results.append(result);
    }
    return results;
}

QList<TextCheckingResult> TextChecker::links(const QString &text) const
{
    QList<TextCheckingResult> results;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        // Happens only when white space runs to the end of the text; the outer loop then ends.
        if (i == start)
            continue;
        const vx::Range word = trimmedWord(text, vx::Range::fromBounds(start, i));
        if (word.isEmpty())
            continue;
        const QUrl url = linkForWord(QStringView(text).mid(word.location, word.length));
        // The word tests are looser than URL syntax, so QUrl has the last say on what it could
        // parse.
        if (!url.isValid() || url.isEmpty())
            continue;
        TextCheckingResult result;
        result.type = TextCheckingResult::Link;
        result.range = word;
        result.url = url;
        results.append(result);
    }
    return results;
}

QList<TextCheckingResult> TextChecker::dates(const QString &text) const
{
    QList<TextCheckingResult> results;
    // The range is the whole match, including a weekday in front, which is not checked against the
    // date.
    for (const Match &m : allMatches(MonthFirstPattern, text))
        addDate(results, m.groups[0], groupText(text, m, 3).toInt(),
            monthNumber(groupText(text, m, 1)), groupText(text, m, 2).toInt());
    for (const Match &m : allMatches(DayFirstPattern, text))
        addDate(results, m.groups[0], groupText(text, m, 3).toInt(),
            monthNumber(groupText(text, m, 2)), groupText(text, m, 1).toInt());
    for (const Match &m : allMatches(YearFirstPattern, text))
        addDate(results, m.groups[0], groupText(text, m, 1).toInt(), groupText(text, m, 3).toInt(),
            groupText(text, m, 4).toInt());
    for (const Match &m : allMatches(YearLastPattern, text)) {
        const QStringView year = groupText(text, m, 4);
        // Dotted numbers with a short last part are far more often versions than dates.
        if (groupText(text, m, 2) == u"." && year.size() == 2)
            continue;
        // The locale settles the order and the other one is never tried: "3/4/2024" is 3 April
        // with the day first and 4 March otherwise, and "25/12/2024" is dropped where the month
        // comes first.
        const int first = groupText(text, m, 1).toInt();
        const int second = groupText(text, m, 3).toInt();
        addDate(results, m.groups[0], fullYear(year), m_dayFirst ? second : first,
            m_dayFirst ? first : second);
    }
    // The four patterns search the text independently, so their results are neither in order nor
    // free of overlaps until this step.
    return withoutOverlaps(results);
}

QString formattedDate(const QDate &date, DateStyle style, const QLocale &locale)
{
    // None and an invalid date give a null string, the same answer as an ICU failure further down.
    if (style == DateStyle::None || !date.isValid())
        return {};
    UDateFormatStyle icuStyle = UDAT_SHORT;
    switch (style) {
    case DateStyle::Short:
        icuStyle = UDAT_SHORT;
        break;
    case DateStyle::Medium:
        icuStyle = UDAT_MEDIUM;
        break;
    case DateStyle::Long:
        icuStyle = UDAT_LONG;
        break;
    case DateStyle::Full:
        icuStyle = UDAT_FULL;
        break;
    case DateStyle::None:
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat *format = openIcuDateFormat(icuStyle, locale, &status);
    if (U_FAILURE(status))
        return {};
    // ICU counts milliseconds from the epoch. Midnight is taken in UTC because the format was
    // opened for UTC; a local midnight could print as the day before or after.
    const UDate when = UDate(QDateTime(date, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    UChar buffer[256];
    const int32_t length = udat_format(format, when, buffer, 256, nullptr, &status);
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}
