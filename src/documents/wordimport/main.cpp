// vxwordimport FILE.doc: writes the text of a Word 97-2003 document to standard output as RTF
// (paragraphs and their alignment; font, size, bold, italic, underline, strikethrough and
// colour of the characters; PNG and JPEG pictures inline in the text, at the size they are
// shown). Exit status 0 on success, where the standard error tells, a line "left out: <what>"
// each, what the document has that the RTF lacks; otherwise a reason on standard error, on a
// line of its own that starts with "reason: " (the Word reader writes warnings of its own there
// too, which are for the log), and status 1. It never ends by a signal: its memory and time
// are bounded, and a fault inside the Word reader ends it with a reason too (ProcessBounds).
//
// It runs as a process of its own because the Word reader works on whatever bytes it is given:
// a damaged file must not take the documents' application down with it.

#include "src/documents/wordimport/fibcheck.h"
#include "src/documents/wordimport/processbounds.h"

#include <wv.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The sixteen colours of a Word colour index (0 is automatic).
const unsigned WordColors[17]
    = { 0x000000, 0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFF00, 0xFFFFFF,
          0x000080, 0x008080, 0x008000, 0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0 };

// Windows Latin 1 characters 0x80 to 0x9F, which 8-bit Word text uses for quotes, dashes and
// the euro sign; 0 where the code page has none.
const unsigned short Windows1252High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
    0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D,
    0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// The page every Word file we write has, which a file with the same layout loses nothing of:
// US Letter, one-inch margins, portrait, one column (twips).
constexpr unsigned SavedPageWidth = 12240;
constexpr unsigned SavedPageHeight = 15840;
constexpr int SavedMargin = 1440;

// A picture's data is read whole from the data stream; one larger than this is left out.
constexpr uint32_t LargestPicture = 64u * 1024 * 1024;

std::uint32_t little(const std::vector<unsigned char> &bytes, size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[at + size_t(i)];
    return value;
}

// A picture of the text, as RTF takes it.
struct Picture {
    const char *kind = nullptr; // "pngblip" or "jpegblip"
    size_t start = 0; // the image inside the picture's bytes
    size_t size = 0;
    long width = 0; // shown, in twips
    long height = 0;
};

// Finds the PNG or JPEG image in a picture of the data stream: its picture header (the size it
// is shown at, and the kind of picture) and, for the pictures of Word 97 and later, the drawing
// records of its frame, whose picture store entry holds the image. Nothing for any other
// picture (metafiles, bitmaps, linked files).
bool findPicture(const std::vector<unsigned char> &bytes, Picture &picture)
{
    constexpr size_t HeaderSize = 0x44;
    constexpr int ShapeMapping = 0x64;
    constexpr int ShapeFileMapping = 0x66;
    if (bytes.size() < HeaderSize)
        return false;
    const size_t headerSize = little(bytes, 4, 2);
    const int mapping = int(little(bytes, 6, 2));
    if (headerSize < HeaderSize || headerSize > bytes.size()
        || (mapping != ShapeMapping && mapping != ShapeFileMapping))
        return false;
    const auto goal = [&](size_t at) { return long(int16_t(little(bytes, at, 2))); };
    const long scaleX = long(little(bytes, 0x20, 2));
    const long scaleY = long(little(bytes, 0x22, 2));
    // Scales are in tenths of a percent; 0 stands for 100 %.
    picture.width = std::lround(goal(0x1C) * (scaleX ? scaleX : 1000) / 1000.0);
    picture.height = std::lround(goal(0x1E) * (scaleY ? scaleY : 1000) / 1000.0);
    size_t at = headerSize;
    // A picture linked to a file names it first.
    if (mapping == ShapeFileMapping && at < bytes.size())
        at += 1 + bytes[at];
    // The drawing records: the frame (skipped whole) and the picture store entry.
    while (at + 8 <= bytes.size()) {
        const std::uint32_t type = little(bytes, at + 2, 2);
        const size_t length = little(bytes, at + 4, 4);
        const size_t body = at + 8;
        if (length > bytes.size() - body)
            return false;
        if (type != 0xF007) {
            at = body + length;
            continue;
        }
        // The store entry's own fields, its name, then the image's record.
        constexpr size_t EntrySize = 36;
        if (length < EntrySize + 8)
            return false;
        const size_t blip = body + EntrySize + bytes[body + 33];
        if (blip + 8 > body + length)
            return false;
        const std::uint32_t instance = little(bytes, blip, 2) >> 4;
        const std::uint32_t blipType = little(bytes, blip + 2, 2);
        const size_t blipLength = little(bytes, blip + 4, 4);
        if (blipLength > body + length - blip - 8)
            return false;
        // The record's signature, and whether a second identifier follows the first.
        std::uint32_t signature = 0;
        if (blipType == 0xF01E) {
            picture.kind = "pngblip";
            signature = 0x6E0;
        } else if (blipType == 0xF01D || blipType == 0xF02A) {
            picture.kind = "jpegblip";
            signature = blipType == 0xF01D ? 0x46A : 0x6E2;
        } else {
            return false;
        }
        const size_t skip = 16 + ((instance ^ signature) == 1 ? 16 : 0) + 1;
        if (skip > blipLength)
            return false;
        picture.start = blip + 8 + skip;
        picture.size = blipLength - skip;
        return picture.width > 0 && picture.height > 0;
    }
    return false;
}

struct Converter {
    std::string body;
    std::vector<std::string> fonts;
    std::map<std::string, int> fontIndex;
    std::vector<unsigned> colors;
    std::map<unsigned, int> colorIndex;
    bool paragraphPending = false;
    bool inRun = false;
    // The properties of the run being read, and of the mark that ended the last paragraph:
    // the paragraph break written before the next paragraph carries them.
    std::string run;
    std::string markRun;
    bool hidden = false;
    // What the text leaves out, by kind, told on standard error when the reading is done.
    unsigned pictures = 0;
    unsigned notes = 0;
    unsigned drawings = 0;
    bool styles = false;
    bool pageLayout = false;
    // Inside a field: 1 while its code runs (left out), 2 while its result shows.
    std::vector<int> fields;

    int font(const std::string &name)
    {
        const auto found = fontIndex.find(name);
        if (found != fontIndex.end())
            return found->second;
        const int index = int(fonts.size());
        fonts.push_back(name);
        fontIndex[name] = index;
        return index;
    }

    int color(unsigned rgb)
    {
        const auto found = colorIndex.find(rgb);
        if (found != colorIndex.end())
            return found->second;
        colors.push_back(rgb);
        const int index = int(colors.size()); // 0 is the automatic colour
        colorIndex[rgb] = index;
        return index;
    }

    void closeRun()
    {
        if (inRun)
            body += '}';
        inRun = false;
    }

    bool showing() const { return !hidden && (fields.empty() || fields.back() == 2); }

    void character(unsigned code)
    {
        if (!showing())
            return;
        if (code == '\\' || code == '{' || code == '}') {
            body += '\\';
            body += char(code);
        } else if (code >= 0x20 && code < 0x80) {
            body += char(code);
        } else if (code == '\t') {
            body += "\\tab ";
        } else if (code == 11) {
            body += "\\line ";
        } else if (code == 12) {
            body += "\\page ";
        } else if (code == 30) {
            body += "\\u8209 ";
        } else if (code >= 0xA0 && code != 0xFFFF) {
            body += "\\u" + std::to_string(code > 0x7FFF ? int(code) - 0x10000 : int(code)) + ' ';
        }
    }

    // A picture character: the PNG or JPEG picture it stands for goes into the text; any
    // other is counted as left out.
    void picture(wvParseStruct *ps, const CHP *chp)
    {
        if (!showing())
            return;
        std::vector<unsigned char> bytes;
        if (chp && chp->fSpec && !chp->fOle2 && !chp->fData && ps->data
            && chp->fcPic_fcObj_lTagObj >= 0) {
            const std::uint32_t streamSize = wvStream_size(ps->data);
            const std::uint32_t offset = std::uint32_t(chp->fcPic_fcObj_lTagObj);
            if (offset <= streamSize && streamSize - offset >= 4) {
                wvStream_goto(ps->data, long(offset));
                const std::uint32_t length = read_32ubit(ps->data);
                if (length <= streamSize - offset && length <= LargestPicture) {
                    bytes.resize(length);
                    wvStream_goto(ps->data, long(offset));
                    if (wvStream_read(bytes.data(), 1, length, ps->data) != length)
                        bytes.clear();
                }
            }
        }
        Picture found;
        if (bytes.empty() || !findPicture(bytes, found)) {
            ++pictures;
            return;
        }
        static const char hex[] = "0123456789abcdef";
        body += "{\\pict\\";
        body += found.kind;
        body += "\\picwgoal" + std::to_string(found.width) + "\\pichgoal"
            + std::to_string(found.height) + '\n';
        for (size_t i = 0; i < found.size; ++i) {
            const unsigned char byte = bytes[found.start + i];
            body += hex[byte >> 4];
            body += hex[byte & 15];
            if (i % 64 == 63)
                body += '\n';
        }
        body += '}';
    }

    void field(unsigned code)
    {
        if (code == 19)
            fields.push_back(1);
        else if (code == 20 && !fields.empty())
            fields.back() = 2;
        else if (code == 21 && !fields.empty())
            fields.pop_back();
    }

    std::string document() const
    {
        std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc0\\deff0{\\fonttbl";
        for (size_t i = 0; i < fonts.size(); ++i) {
            std::string name;
            for (char c : fonts[i])
                if (c != '\\' && c != '{' && c != '}' && c != ';')
                    name += c;
            out += "{\\f" + std::to_string(i) + ' ' + name + ";}";
        }
        out += "}\n{\\colortbl;";
        for (unsigned rgb : colors)
            out += "\\red" + std::to_string((rgb >> 16) & 0xFF) + "\\green"
                + std::to_string((rgb >> 8) & 0xFF) + "\\blue" + std::to_string(rgb & 0xFF) + ';';
        out += "}\n" + body;
        if (inRun)
            out += '}';
        return out + "}\n";
    }
};

Converter &converterOf(wvParseStruct *ps)
{
    return *static_cast<Converter *>(ps->userData);
}

int onCharacter(wvParseStruct *ps, U16 eachchar, U8 chartype, U16 lid)
{
    Converter &converter = converterOf(ps);
    // Paragraph and cell ends come as elements; the mark's properties are the break's.
    if (eachchar == 13)
        converter.markRun = converter.inRun ? converter.run : std::string();
    if (eachchar == 13 || eachchar == 7)
        return 0;
    if (eachchar == 19 || eachchar == 20 || eachchar == 21) {
        converter.field(eachchar);
        return 0;
    }
    // 8-bit text comes in its code page, unless the reader has made it Unicode already.
    const bool codePage = chartype == 0 && eachchar < 0x100;
    unsigned code = codePage ? wvHandleCodePage(eachchar, lid) : eachchar;
    if (codePage && code >= 0x80 && code <= 0x9F)
        code = Windows1252High[code - 0x80];
    converter.character(code);
    return 0;
}

int onSpecialCharacter(wvParseStruct *ps, U16 eachchar, CHP *chp)
{
    // Field marks and pictures; notes and drawn objects are left out, and counted.
    Converter &converter = converterOf(ps);
    switch (eachchar) {
    case 1:
        converter.picture(ps, chp);
        break;
    case 2:
    case 5:
        ++converter.notes;
        break;
    case 8:
        ++converter.drawings;
        break;
    default:
        break;
    }
    converter.field(eachchar);
    return 0;
}

int onElement(wvParseStruct *ps, wvTag tag, void *props, int)
{
    Converter &converter = converterOf(ps);
    switch (tag) {
    case PARABEGIN: {
        converter.closeRun();
        if (converter.paragraphPending)
            converter.body += converter.markRun.empty() ? std::string("\\par\n")
                                                        : "{" + converter.markRun + "\\par}\n";
        converter.paragraphPending = false;
        converter.markRun.clear();
        const PAP *pap = static_cast<const PAP *>(props);
        // A paragraph of a style other than Normal: its formatting is read, its style not.
        if (pap && pap->istd != 0)
            converter.styles = true;
        static const char *const alignments[] = { "\\ql", "\\qc", "\\qr", "\\qj" };
        converter.body += "\\pard";
        converter.body += alignments[pap ? (pap->jc & 3) : 0];
        converter.body += ' ';
        break;
    }
    case PARAEND:
        converter.closeRun();
        converter.paragraphPending = true;
        break;
    case CHARPROPBEGIN: {
        const CHP *chp = static_cast<const CHP *>(props);
        converter.closeRun();
        converter.inRun = true;
        converter.hidden = chp->fVanish;
        std::string run = "{\\plain";
        if (char *name = wvGetFontnameFromCode(&ps->fonts, chp->ftcAscii)) {
            run += "\\f" + std::to_string(converter.font(name));
            std::free(name);
        }
        run += "\\fs" + std::to_string(chp->hps);
        if (chp->fBold)
            run += "\\b";
        if (chp->fItalic)
            run += "\\i";
        if (chp->fStrike || chp->fDStrike)
            run += "\\strike";
        switch (chp->kul) {
        case 0:
            break;
        case 3:
            run += "\\uldb";
            break;
        case 6:
            run += "\\ulth";
            break;
        default:
            run += "\\ul";
            break;
        }
        if (chp->iss == 1)
            run += "\\super";
        else if (chp->iss == 2)
            run += "\\sub";
        if (chp->ico > 0 && chp->ico <= 16)
            run += "\\cf" + std::to_string(converter.color(WordColors[chp->ico]));
        converter.run = run.substr(1) + ' ';
        converter.body += run + ' ';
        break;
    }
    case CHARPROPEND:
        converter.closeRun();
        converter.hidden = false;
        break;
    case SECTIONBEGIN: {
        // A page that is not the one a saved document has is lost (a landscape page says 2).
        const SEP *sep = static_cast<const SEP *>(props);
        if (sep
            && (sep->xaPage != SavedPageWidth || sep->yaPage != SavedPageHeight
                || sep->dxaLeft != SavedMargin || sep->dxaRight != SavedMargin
                || sep->dyaTop != SavedMargin || sep->dyaBottom != SavedMargin || sep->ccolM1 != 0
                || sep->dmOrientPage == 2))
            converter.pageLayout = true;
        break;
    }
    default:
        break;
    }
    return 0;
}

int onDocument(wvParseStruct *, wvTag)
{
    return 0;
}

// Whether the document has a header or a footer with text: the stories of its header
// document after the six that separate notes from the text.
bool hasHeadersOrFooters(wvParseStruct *ps)
{
    constexpr std::uint32_t NoteSeparatorStories = 6;
    const std::uint32_t count = ps->fib.lcbPlcfhdd / 4;
    if (ps->fib.ccpHdr <= 0 || count < NoteSeparatorStories + 2 || !ps->tablefd
        || ps->fib.fcPlcfhdd < 0)
        return false;
    const std::uint32_t streamSize = wvStream_size(ps->tablefd);
    const std::uint32_t offset = std::uint32_t(ps->fib.fcPlcfhdd);
    if (offset > streamSize || ps->fib.lcbPlcfhdd > streamSize - offset)
        return false;
    wvStream_goto(ps->tablefd, long(offset));
    std::vector<std::uint32_t> positions(count);
    for (std::uint32_t &position : positions)
        position = read_32ubit(ps->tablefd);
    // The last position ends the last story; a story of one paragraph mark is empty.
    for (std::uint32_t i = NoteSeparatorStories; i + 2 < count; ++i)
        if (positions[i + 1] > positions[i] + 1)
            return true;
    return false;
}

// The one sentence the reader of the output shows.
void tellReason(const char *reason)
{
    std::fprintf(stderr, "reason: %s\n", reason);
}

[[noreturn]] void endWith(const char *reason)
{
    tellReason(reason);
    std::fflush(stderr);
    _exit(1);
}

// The handlers run inside the Word reader, a C library that no exception may cross: a text
// growing past the memory bound ends the program there, with its reason.
template <auto handler, typename... Arguments>
int guarded(wvParseStruct *ps, Arguments... arguments)
{
    try {
        return handler(ps, arguments...);
    } catch (const std::bad_alloc &) {
        endWith(ProcessBounds::OutOfMemoryReason);
    } catch (const std::length_error &) {
        endWith(ProcessBounds::OutOfMemoryReason);
    }
}

// Whether the Word reader may be given the document: its streams are there, and the tables
// its information block places lie inside the table stream.
bool soundStructure(wvParseStruct &ps)
{
    return ps.mainfd && ps.tablefd && FibCheck::tablesLieInside(ps.fib, wvStream_size(ps.tablefd))
        && FibCheck::binTablesAreSound(
            ps.fib, ps.tablefd, ps.mainfd, (wvQuerySupported(&ps.fib, nullptr) & 0x7fff) == WORD8);
}

// Reads the file and writes its RTF; the program's status.
int convert(char *path)
{
    wvInit();
    wvParseStruct ps {};
    const int status = wvInitParser(&ps, path);
    if (status != 0) {
        tellReason(status == 4 ? "It is not a Word document."
                               : "It is not a Word document that can be read.");
        wvShutdown();
        return 1;
    }
    if (ps.fib.fEncrypted) {
        tellReason("The Word document is protected by a password.");
        wvOLEFree(&ps);
        wvShutdown();
        return 1;
    }
    if (!soundStructure(ps)) {
        tellReason("The Word document is damaged.");
        wvOLEFree(&ps);
        wvShutdown();
        return 1;
    }
    Converter converter;
    ps.userData = &converter;
    const bool headersOrFooters = hasHeadersOrFooters(&ps);
    wvSetCharHandler(&ps, guarded<onCharacter>);
    wvSetSpecialCharHandler(&ps, guarded<onSpecialCharacter>);
    wvSetElementHandler(&ps, guarded<onElement>);
    wvSetDocumentHandler(&ps, onDocument);
    wvText(&ps);
    wvOLEFree(&ps);
    wvShutdown();
    const std::string rtf = converter.document();
    std::fwrite(rtf.data(), 1, rtf.size(), stdout);
    // One line per kind of content the text lacks, for the reader to warn before saving.
    if (converter.pictures)
        std::fprintf(stderr, "left out: pictures\n");
    if (converter.notes)
        std::fprintf(stderr, "left out: notes\n");
    if (converter.drawings)
        std::fprintf(stderr, "left out: drawn objects\n");
    if (headersOrFooters)
        std::fprintf(stderr, "left out: headers and footers\n");
    if (converter.pageLayout)
        std::fprintf(stderr, "left out: page layout\n");
    if (converter.styles)
        std::fprintf(stderr, "left out: styles\n");
    if (std::fflush(stdout) != 0) {
        tellReason("Its text could not be handed over.");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vxwordimport FILE.doc\n");
        return 2;
    }
    struct stat file {
    };
    ProcessBounds::install(stat(argv[1], &file) == 0 ? std::uint64_t(file.st_size) : 0);
    int status = 1;
    try {
        status = convert(argv[1]);
    } catch (const std::bad_alloc &) {
        endWith(ProcessBounds::OutOfMemoryReason);
    } catch (const std::length_error &) {
        endWith(ProcessBounds::OutOfMemoryReason);
    }
    ProcessBounds::answered();
    return status;
}
