/*
 * Turns a fixed table of core-foundation encodings into one sorted list of string encodings, each
 * with a display name and an ICU converter name, and answers lookups from it. The first call that
 * needs the list builds it: the table's numbers are sorted by util_CompareEncodings, rows ICU
 * cannot open are dropped, and the rest get their string-class number and localized name. Listing,
 * naming, converter lookup and the search by name all read that same list, so they agree on which
 * encodings exist. Two number spaces are in play: the comparison takes core-foundation numbers,
 * the other functions take or return string-class numbers.
 */
#include "common/foundation/textencodings.h"

#include "platform/core/stringstable.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>

namespace
{

// Core-foundation encodings that stand for themselves in the comparison: the Unicode group
// and the Mac script encodings the other encodings are grouped under.
constexpr CFStringEncoding UnicodeGroup = 0x100;
// These values also serve as sort keys: groups are ordered by number, so Western encodings (0)
// come before Japanese ones (1) and Ukrainian (152) comes last. Changing a value moves its whole
// group in the list.
constexpr CFStringEncoding MacRoman = 0;
constexpr CFStringEncoding MacJapanese = 1;
constexpr CFStringEncoding MacChineseTrad = 2;
constexpr CFStringEncoding MacKorean = 3;
constexpr CFStringEncoding MacArabic = 4;
constexpr CFStringEncoding MacHebrew = 5;
constexpr CFStringEncoding MacGreek = 6;
constexpr CFStringEncoding MacCyrillic = 7;
constexpr CFStringEncoding MacThai = 21;
constexpr CFStringEncoding MacChineseSimp = 25;
constexpr CFStringEncoding MacCentralEurRoman = 29;
constexpr CFStringEncoding MacVietnamese = 30;
constexpr CFStringEncoding MacSymbol = 33;
constexpr CFStringEncoding MacTurkish = 35;
// From here on the numbers are used only as group keys; no row of the table has one of them as its
// own encoding. The same holds for MacVietnamese.
constexpr CFStringEncoding MacIcelandic = 37;
constexpr CFStringEncoding MacRomanian = 38;
constexpr CFStringEncoding MacCeltic = 39;
constexpr CFStringEncoding MacUkrainian = 152;

// One table row. It holds only numbers and pointers to string literals, so the table can be
// constexpr and pointers to its rows stay valid for the whole run.
struct EncodingInfo {
    CFStringEncoding encoding; // the platform's core-foundation number
    CFStringEncoding macGroup; // its most compatible Mac encoding (256 for Unicode forms)
    const char *name; // English display name
    const char *converter; // ICU converter name
};

// The platform's encodings with their names. Entries whose converter ICU lacks (the Mac
// Japanese and Symbol encodings, NeXTSTEP, non-lossy ASCII, ISO Latin 10, ...) are dropped
// when the list is built, so the list only offers what can really be read and written.
constexpr std::array Encodings = {
    EncodingInfo { 0x100, UnicodeGroup, "Unicode (UTF-16)", "UTF-16" },
    EncodingInfo { 0x04000100, UnicodeGroup, "Unicode (UTF-7)", "UTF-7" },
    EncodingInfo { 0x08000100, UnicodeGroup, "Unicode (UTF-8)", "UTF-8" },
    EncodingInfo { 0x0c000100, UnicodeGroup, "Unicode (UTF-32)", "UTF-32" },
    EncodingInfo { 0x10000100, UnicodeGroup, "Unicode (UTF-16BE)", "UTF-16BE" },
    EncodingInfo { 0x14000100, UnicodeGroup, "Unicode (UTF-16LE)", "UTF-16LE" },
    EncodingInfo { 0x18000100, UnicodeGroup, "Unicode (UTF-32BE)", "UTF-32BE" },
    EncodingInfo { 0x1c000100, UnicodeGroup, "Unicode (UTF-32LE)", "UTF-32LE" },

    EncodingInfo { 0, MacRoman, "Western (Mac OS Roman)", "macintosh" },
    EncodingInfo { 0x201, MacRoman, "Western (ISO Latin 1)", "ISO-8859-1" },
    EncodingInfo { 0x203, MacRoman, "Western (ISO Latin 3)", "ISO-8859-3" },
    EncodingInfo { 0x20A, MacRoman, "Nordic (ISO Latin 6)", "ISO-8859-10" },
    EncodingInfo { 0x20F, MacRoman, "Western (ISO Latin 9)", "ISO-8859-15" },
    EncodingInfo { 0x400, MacRoman, "Latin-US (DOS)", "ibm-437" },
    EncodingInfo { 0x410, MacRoman, "Western (DOS Latin 1)", "ibm-850" },
    EncodingInfo { 0x415, MacRoman, "Portuguese (DOS)", "ibm-860" },
    EncodingInfo { 0x418, MacRoman, "Canadian French (DOS)", "ibm-863" },
    EncodingInfo { 0x41A, MacRoman, "Nordic (DOS)", "ibm-865" },
    EncodingInfo { 0x500, MacRoman, "Western (Windows Latin 1)", "windows-1252" },
    EncodingInfo { 0x600, MacRoman, "Western (ASCII)", "US-ASCII" },
    EncodingInfo { 0xB01, MacRoman, "Western (NextStep)", "x-nextstep" },
    EncodingInfo { 0xC02, MacRoman, "Western (EBCDIC Latin 1)", "ibm-037" },
    EncodingInfo { 0x0BFF, MacRoman, "Non-lossy ASCII", "x-non-lossy-ascii" },

    EncodingInfo { MacJapanese, MacJapanese, "Japanese (Mac OS)", "x-mac-japanese" },
    EncodingInfo { 0x420, MacJapanese, "Japanese (Windows, DOS)", "windows-932" },
    EncodingInfo { 0x820, MacJapanese, "Japanese (ISO 2022-JP)", "ISO-2022-JP" },
    EncodingInfo { 0x821, MacJapanese, "Japanese (ISO 2022-JP-2)", "ISO-2022-JP-2" },
    EncodingInfo { 0x822, MacJapanese, "Japanese (ISO 2022-JP-1)", "ISO-2022-JP-1" },
    EncodingInfo { 0x920, MacJapanese, "Japanese (EUC)", "EUC-JP" },
    EncodingInfo { 0xA01, MacJapanese, "Japanese (Shift JIS)", "Shift_JIS" },

    EncodingInfo {
        MacChineseTrad, MacChineseTrad, "Traditional Chinese (Mac OS)", "x-mac-chinesetrad" },
    EncodingInfo { 0x423, MacChineseTrad, "Traditional Chinese (Windows, DOS)", "windows-950" },
    EncodingInfo { 0x931, MacChineseTrad, "Traditional Chinese (EUC)", "EUC-TW" },
    EncodingInfo { 0xA03, MacChineseTrad, "Traditional Chinese (Big 5)", "Big5" },
    EncodingInfo { 0xA06, MacChineseTrad, "Traditional Chinese (Big 5 HKSCS)", "Big5-HKSCS" },

    EncodingInfo { MacKorean, MacKorean, "Korean (Mac OS)", "x-mac-korean" },
    EncodingInfo { 0x422, MacKorean, "Korean (Windows, DOS)", "windows-949" },
    EncodingInfo { 0x840, MacKorean, "Korean (ISO 2022-KR)", "ISO-2022-KR" },
    EncodingInfo { 0x940, MacKorean, "Korean (EUC)", "EUC-KR" },

    EncodingInfo { MacArabic, MacArabic, "Arabic (Mac OS)", "x-mac-arabic" },
    EncodingInfo { 0x206, MacArabic, "Arabic (ISO 8859-6)", "ISO-8859-6" },
    EncodingInfo { 0x419, MacArabic, "Arabic (DOS)", "ibm-864" },
    EncodingInfo { 0x506, MacArabic, "Arabic (Windows)", "windows-1256" },

    EncodingInfo { MacHebrew, MacHebrew, "Hebrew (Mac OS)", "x-mac-hebrew" },
    EncodingInfo { 0x208, MacHebrew, "Hebrew (ISO 8859-8)", "ISO-8859-8" },
    EncodingInfo { 0x417, MacHebrew, "Hebrew (DOS)", "ibm-862" },
    EncodingInfo { 0x505, MacHebrew, "Hebrew (Windows)", "windows-1255" },

    EncodingInfo { MacGreek, MacGreek, "Greek (Mac OS)", "x-mac-greek" },
    EncodingInfo { 0x207, MacGreek, "Greek (ISO 8859-7)", "ISO-8859-7" },
    EncodingInfo { 0x405, MacGreek, "Greek (DOS)", "ibm-737" },
    EncodingInfo { 0x411, MacGreek, "Greek (DOS Greek 1)", "ibm-851" },
    EncodingInfo { 0x41C, MacGreek, "Greek (DOS Greek 2)", "ibm-869" },
    EncodingInfo { 0x503, MacGreek, "Greek (Windows)", "windows-1253" },

    EncodingInfo { MacCyrillic, MacCyrillic, "Cyrillic (Mac OS)", "x-mac-cyrillic" },
    EncodingInfo { 0x205, MacCyrillic, "Cyrillic (ISO 8859-5)", "ISO-8859-5" },
    EncodingInfo { 0x413, MacCyrillic, "Cyrillic (DOS)", "ibm-855" },
    EncodingInfo { 0x41B, MacCyrillic, "Russian (DOS)", "ibm-866" },
    EncodingInfo { 0x502, MacCyrillic, "Cyrillic (Windows)", "windows-1251" },
    EncodingInfo { 0xA02, MacCyrillic, "Cyrillic (KOI8-R)", "KOI8-R" },

    EncodingInfo { MacThai, MacThai, "Thai (Mac OS)", "x-mac-thai" },
    EncodingInfo { 0x20B, MacThai, "Thai (ISO 8859-11)", "ISO-8859-11" },
    EncodingInfo { 0x41D, MacThai, "Thai (Windows, DOS)", "windows-874" },

    EncodingInfo {
        MacChineseSimp, MacChineseSimp, "Simplified Chinese (Mac OS)", "x-mac-chinesesimp" },
    EncodingInfo { 0x421, MacChineseSimp, "Simplified Chinese (Windows, DOS)", "windows-936" },
    EncodingInfo { 0x631, MacChineseSimp, "Simplified Chinese (GBK)", "GBK" },
    EncodingInfo { 0x632, MacChineseSimp, "Simplified Chinese (GB 18030)", "GB18030" },
    EncodingInfo { 0x830, MacChineseSimp, "Chinese (ISO 2022-CN)", "ISO-2022-CN" },
    EncodingInfo { 0x930, MacChineseSimp, "Simplified Chinese (GB 2312)", "GB2312" },
    EncodingInfo { 0xA05, MacChineseSimp, "Simplified Chinese (HZ GB 2312)", "HZ-GB-2312" },

    EncodingInfo { MacCentralEurRoman, MacCentralEurRoman, "Central European (Mac OS)",
        "x-mac-centraleurroman" },
    EncodingInfo { 0x202, MacCentralEurRoman, "Central European (ISO Latin 2)", "ISO-8859-2" },
    EncodingInfo { 0x204, MacCentralEurRoman, "Central European (ISO Latin 4)", "ISO-8859-4" },
    EncodingInfo { 0x20D, MacCentralEurRoman, "Baltic (ISO Latin 7)", "ISO-8859-13" },
    EncodingInfo { 0x406, MacCentralEurRoman, "Baltic (DOS)", "ibm-775" },
    EncodingInfo { 0x412, MacCentralEurRoman, "Central European (DOS Latin 2)", "ibm-852" },
    EncodingInfo {
        0x501, MacCentralEurRoman, "Central European (Windows Latin 2)", "windows-1250" },
    EncodingInfo { 0x507, MacCentralEurRoman, "Baltic (Windows)", "windows-1257" },

    EncodingInfo { 0x508, MacVietnamese, "Vietnamese (Windows)", "windows-1258" },
    EncodingInfo { MacSymbol, MacSymbol, "Symbol (Mac OS)", "x-mac-symbol" },

    EncodingInfo { MacTurkish, MacTurkish, "Turkish (Mac OS)", "x-mac-turkish" },
    EncodingInfo { 0x209, MacTurkish, "Turkish (ISO Latin 5)", "ISO-8859-9" },
    EncodingInfo { 0x414, MacTurkish, "Turkish (DOS)", "ibm-857" },
    EncodingInfo { 0x504, MacTurkish, "Turkish (Windows Latin 5)", "windows-1254" },

    EncodingInfo { 0x416, MacIcelandic, "Icelandic (DOS)", "ibm-861" },
    EncodingInfo { 0x210, MacRomanian, "Romanian (ISO Latin 10)", "ISO-8859-16" },
    EncodingInfo { 0x20E, MacCeltic, "Celtic (ISO Latin 8)", "ISO-8859-14" },
    EncodingInfo { 0xA08, MacUkrainian, "Ukrainian (KOI8-U)", "KOI8-U" },
};

// Linear search by core-foundation number. Returns a pointer into the static table, or null for a
// number without a row, which callers taking arbitrary numbers must check.
const EncodingInfo *infoForCF(CFStringEncoding encoding)
{
    for (const EncodingInfo &info : Encodings)
        if (info.encoding == encoding)
            return &info;
    return nullptr;
}

// The encodings with a constant of their own in the string class keep that small number;
// every other one is its core-foundation number with the top bit set.
StringEncoding stringEncodingFromCF(CFStringEncoding encoding)
{
    struct Pair {
        CFStringEncoding cf;
        StringEncoding ns;
    };
    // The core-foundation number of MacRoman is 0 and becomes 30 here, which leaves 0 free to mean
    // "no encoding" in the string-class numbers.
    static constexpr Pair Named[] = {
        { 0x600, 1 },
        { 0xB01, 2 },
        { 0x920, 3 },
        { 0x08000100, 4 },
        { 0x201, 5 },
        { MacSymbol, 6 },
        { 0xBFF, 7 },
        { 0x420, 8 },
        { 0x202, 9 },
        { 0x100, 10 },
        { 0x502, 11 },
        { 0x500, 12 },
        { 0x503, 13 },
        { 0x504, 14 },
        { 0x501, 15 },
        { 0x820, 21 },
        { MacRoman, 30 },
    };
    for (const Pair &p : Named)
        if (p.cf == encoding)
            return p.ns;
    // The top bit keeps the remaining numbers apart from the small constants. MacJapanese is 1 and
    // becomes 0x80000001, while 1 itself stands for ASCII (0x600). Likewise 0x203 becomes
    // 0x80000203. No number in the table has this bit set already, so the results stay distinct.
    return StringEncoding(encoding) | 0x80000000u;
}

// Tests a converter by opening it and closing it again at once; nothing is kept. Failure is an
// expected answer here, since it is how unsupported rows are recognized.
bool icuCanConvert(const char *converterName)
{
    // ICU calls return without doing anything when the status they are given already holds an
    // error, so it has to start at zero.
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(converterName, &status);
    if (converter)
        ucnv_close(converter);
    // U_SUCCESS also accepts ICU's warnings, such as one for an ambiguous alias, so a converter
    // opened with a warning still counts as available.
    return U_SUCCESS(status) && converter;
}

// An encoding that passed the ICU test. The number is the string-class one, not the
// core-foundation number of the table.
struct ListedEncoding {
    StringEncoding encoding;
    QString name;
    QByteArray converter;
};

// The shared list, in display order. The reference, and pointers to its elements, stay valid
// because the list is static and const.
const QList<ListedEncoding> &listedEncodings()
{
    // Initialized once, on the first call, and the language guarantees this also when threads
    // race. The names therefore keep the language in effect at that moment. Nothing called from
    // this initializer may call listedEncodings() again, as re-entering it is undefined behaviour;
    // util_CompareEncodings respects this by reading only the raw table.
    static const QList<ListedEncoding> list = [] {
        QList<CFStringEncoding> sorted;
        for (const EncodingInfo &info : Encodings)
            sorted.append(info.encoding);
        // Sorting needs a strict ordering, which util_CompareEncodings gives: it returns 0 only
        // for equal numbers. Sorting comes before filtering, so the kept entries are already in
        // order.
        std::sort(sorted.begin(), sorted.end(),
            [](CFStringEncoding a, CFStringEncoding b) { return util_CompareEncodings(a, b) < 0; });

        QList<ListedEncoding> result;
        for (CFStringEncoding cf : sorted) {
            // Never null here, because each number was taken from the same table.
            const EncodingInfo *info = infoForCF(cf);
            const StringEncoding encoding = stringEncodingFromCF(cf);
            if (encoding == 0 || !icuCanConvert(info->converter))
                continue;
            // Names are shown in the user's language; the English name is the translation's key.
            const QString name
                = vx::localized(QString::fromUtf8(info->name), QStringLiteral("TextEncodings"));
            result.append({ encoding, name, QByteArray(info->converter) });
        }
        return result;
    }();
    return list;
}

// Finds an entry by string-class number. Null means the number is unknown or its row was dropped
// for lack of a converter; the two cases are not told apart.
const ListedEncoding *listed(StringEncoding encoding)
{
    for (const ListedEncoding &e : listedEncodings())
        if (e.encoding == encoding)
            return &e;
    return nullptr;
}

CFStringEncoding macGroupOf(CFStringEncoding encoding)
{
    const EncodingInfo *info = infoForCF(encoding);
    // A number without a row forms its own group. This also gives the right answer for a bare
    // group number such as MacIcelandic (37).
    return info ? info->macGroup : encoding;
}

} // namespace

QList<StringEncoding> util_AvailableStringEncodings()
{
    QList<StringEncoding> result;
    for (const ListedEncoding &e : listedEncodings())
        result.append(e.encoding);
    return result;
}

// Orders by Unicode first, then by Mac group, then by number, and returns -1, 0 or 1. It accepts
// numbers outside the table too.
int util_CompareEncodings(CFStringEncoding a, CFStringEncoding b)
{
    if (a == b)
        return 0;
    const CFStringEncoding macA = macGroupOf(a);
    const CFStringEncoding macB = macGroupOf(b);
    const bool unicodeA = macA == UnicodeGroup;
    const bool unicodeB = macB == UnicodeGroup;
    // The group outranks the encoding's own number: 0x500 (group 0) sorts before 0x420 (group 1),
    // although it is the larger number.
    if (!unicodeA && !unicodeB && macA != macB)
        return macA < macB ? -1 : 1;
    // Unicode needs a test of its own because its group number, 256, is above the Mac group
    // numbers and would otherwise put it last.
    if (unicodeA != unicodeB)
        return unicodeA ? -1 : 1;
    // Both are in the same group now. UTF-16 (0x100) thus precedes UTF-7 (0x04000100) and UTF-8
    // (0x08000100), and ISO Latin 1 (0x201) precedes Windows Latin 1 (0x500).
    return a < b ? -1 : 1;
}

// Takes a string-class number: 5 finds ISO Latin 1, while its core-foundation number 0x201 finds
// nothing. An unlisted encoding gives a null string.
QString localizedNameOfStringEncoding(StringEncoding encoding)
{
    const ListedEncoding *e = listed(encoding);
    return e ? e->name : QString();
}

QByteArray icuConverterNameOfStringEncoding(StringEncoding encoding)
{
    const ListedEncoding *e = listed(encoding);
    return e ? e->converter : QByteArray();
}

// Searches in two passes, full names first and then the short form inside the parentheses. 0 means
// that no particular encoding was chosen or found.
StringEncoding util_EncodingForLocalizedName(const QString &name)
{
    const QList<ListedEncoding> &list = listedEncodings();
    // Only a null name stops here; an empty but non-null one goes on to the searches below.
    if (name.isNull() || name == vx::localized(QStringLiteral("Automatic")))
        return 0;
    for (const ListedEncoding &e : list)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.encoding;

    // These words are translated separately from the list's names, so a translation has to begin
    // its Western and Unicode names with the same words for the short form to work.
    const QString western = vx::localized(QStringLiteral("Western")).toUpper();
    const QString unicode = vx::localized(QStringLiteral("Unicode")).toUpper();
    // Including both parentheses forces the whole short name to match: "utf-16" becomes
    // "(UTF-16)", which fits "Unicode (UTF-16)" but not "Unicode (UTF-16BE)".
    const QString wrapped = QLatin1Char('(') + name.toUpper() + QLatin1Char(')');
    for (const ListedEncoding &e : list) {
        const QString upper = e.name.toUpper();
        // The short form works for these two families only. With English names "iso latin 1" finds
        // "Western (ISO Latin 1)", but "iso latin 2" finds nothing because its entry begins with
        // "Central European". If several entries fit, the first in list order wins.
        if ((upper.startsWith(western) || upper.startsWith(unicode)) && upper.endsWith(wrapped))
            return e.encoding;
    }
    return 0;
}
