/*
 * Maps the charset numbers of RTF fonts to code pages, and bytes in those code pages to UTF-16.
 * The number forCharset() gives is one decode() takes: 1252 is read through the table below, other
 * pages through an ICU converter that converter() opens on first use and keeps in m_converters
 * until the destructor. toCp1252() searches the same table backwards. Decoding changes both the
 * hash and the state of a converter, so one decoder must not be used by two threads at once.
 */
#include "platform/core/rtfcodepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace vx
{

namespace
{

    // Code page 1252 between 0x80 and 0x9F; 0 marks the five bytes it leaves undefined, which
    // Windows passes through as the C1 control of the same value.
    constexpr char16_t Cp1252High[32] = {
        0x20AC,
        0,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0,
        0x017D,
        0,
        0,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0,
        0x017E,
        0x0178,
    };

    // Outside 0x80 to 0x9F the page agrees with Latin-1, where byte and character have the same
    // value. 0x80 gives U+20AC, 0x81 has a 0 in the table and gives U+0081, 0xE9 gives U+00E9.
    char16_t fromCp1252(quint8 byte)
    {
        if (byte >= 0x80 && byte < 0xA0) {
            const char16_t c = Cp1252High[byte - 0x80];
            return c ? c : char16_t(byte);
        }
        return char16_t(byte);
    }

    // ICU names of the code pages RTF files use. The old Mac double-byte scripts have no ICU
    // table of their own; their Windows relatives decode the same characters for nearly all text.
    const char *icuName(int codePage)
    {
        // 1252 has no case because decode() handles it before asking for a converter. The null for
        // an unlisted page is what sends decode() to the 1252 table.
        switch (codePage) {
        case 437:
            return "ibm-437";
        case 850:
            return "ibm-850";
        case 852:
            return "ibm-852";
        case 866:
            return "ibm-866";
        case 874:
            return "windows-874";
        case 932:
            return "windows-932";
        case 936:
            return "windows-936";
        case 949:
            return "windows-949";
        case 950:
            return "windows-950";
        case 1250:
            return "windows-1250";
        case 1251:
            return "windows-1251";
        case 1253:
            return "windows-1253";
        case 1254:
            return "windows-1254";
        case 1255:
            return "windows-1255";
        case 1256:
            return "windows-1256";
        case 1257:
            return "windows-1257";
        case 1258:
            return "windows-1258";
        case 10000:
            return "macintosh";
        case 10001:
            return "windows-932";
        case 10002:
            return "windows-950";
        case 10003:
            return "windows-949";
        case 10006:
            return "x-mac-greek";
        case 10007:
            return "x-mac-cyrillic";
        case 10008:
            return "windows-936";
        case 10029:
            return "x-mac-centraleurroman";
        case 10081:
            return "x-mac-turkish";
        case 20932:
            return "EUC-JP";
        case 28591:
            return "ISO-8859-1";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
        }
    }

} // namespace

// Charsets 77 to 89 are the Mac ones and give numbers from 10000 up, which icuName() resolves in
// turn: 78 gives 10001, opened as windows-932.
int RtfCodePage::forCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 78:
        return 10001;
    case 79:
        return 10003;
    case 80:
        return 10008;
    case 81:
        return 10002;
    case 85:
        return 10006;
    case 88:
        return 10029;
    case 86:
        return 10081;
    case 89:
        return 10007;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return documentCodePage;
    }
}

std::optional<char> RtfCodePage::toCp1252(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // U+201C is found at index 19 and gives byte 0x93. The 0 entries match nothing, since c is at
    // least 0x80 here, so U+0081 has no byte.
    for (int i = 0; i < 32; ++i) {
        if (Cp1252High[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

RtfTextDecoder::~RtfTextDecoder()
{
    for (UConverter *c : std::as_const(m_converters)) {
        // A page that could not be opened is kept as a null entry.
        if (c)
            ucnv_close(c);
    }
}

UConverter *RtfTextDecoder::converter(int codePage)
{
    // Compared with the end rather than tested for null: a stored null means the page was tried
    // before and is not to be tried again.
    const auto found = m_converters.constFind(codePage);
    if (found != m_converters.constEnd())
        return *found;
    UConverter *conv = nullptr;
    if (const char *name = icuName(codePage)) {
        UErrorCode status = U_ZERO_ERROR;
        conv = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            conv = nullptr;
        } else {
            // Bytes that form no character become U+FFFD rather than stopping the text.
            status = U_ZERO_ERROR;
            ucnv_setToUCallBack(
                conv, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
        }
    }
    m_converters.insert(codePage, conv);
    return conv;
}

// Appends to out and leaves what it holds untouched. Each call stands alone, so the bytes of a
// double-byte character must come in the same call; a lead byte at the very end counts as
// malformed.
void RtfTextDecoder::decode(int codePage, QByteArrayView bytes, QString &out)
{
    if (bytes.isEmpty())
        return;
    UConverter *conv = codePage == RtfCodePage::Ansi ? nullptr : converter(codePage);
    if (!conv) {
        out.reserve(out.size() + bytes.size());
        for (char b : bytes)
            out.append(QChar(fromCp1252(quint8(b))));
        return;
    }
    // The converter is shared by all calls for this page and must not carry over state from the
    // last one.
    ucnv_reset(conv);
    // Kept as an offset, because the resize may move the buffer and the pointers can be taken only
    // after it.
    const qsizetype start = out.size();
    // Two UTF-16 units per byte cover every code page, substitutions included.
    out.resize(start + 2 * bytes.size() + 2);
    UChar *target = reinterpret_cast<UChar *>(out.data()) + start;
    UChar *const targetLimit = reinterpret_cast<UChar *>(out.data()) + out.size();
    const char *source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    // Moves target past the last unit it writes. The true argument marks the end of the input, so
    // an unfinished sequence is dealt with now instead of waiting for more bytes.
    ucnv_toUnicode(
        conv, &target, targetLimit, &source, bytes.data() + bytes.size(), nullptr, true, &status);
    const qsizetype written = target - (reinterpret_cast<UChar *>(out.data()) + start);
    // Cuts off the unused room: with 10 units in out and 4 bytes to read, the string grows to 20
    // and, if 2 units are written, shrinks to 12. On failure it goes back to 10, so that the 1252
    // reading below does not follow a half-converted text.
    out.resize(start + (U_SUCCESS(status) ? written : 0));
    if (U_FAILURE(status)) {
        for (char b : bytes)
            out.append(QChar(fromCp1252(quint8(b))));
    }
}

} // namespace vx
