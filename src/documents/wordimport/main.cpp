// vxwordimport FILE.doc: writes the text of a Word 97-2003 document to standard output as RTF
// (paragraphs and their alignment; font, size, bold, italic, underline, strikethrough and
// colour of the characters). Exit status 0 on success; otherwise a reason on standard error,
// on a line of its own that starts with "reason: " (the Word reader writes warnings of its own
// there too, which are for the log).
//
// It runs as a process of its own because the Word reader works on whatever bytes it is given:
// a damaged file must not take the documents' application down with it.

#include <wv.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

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

struct Converter {
    std::string body;
    std::vector<std::string> fonts;
    std::map<std::string, int> fontIndex;
    std::vector<unsigned> colors;
    std::map<unsigned, int> colorIndex;
    bool paragraphPending = false;
    bool inRun = false;
    bool hidden = false;
    // What the text leaves out, by kind, told on standard error when the reading is done.
    unsigned pictures = 0;
    unsigned notes = 0;
    unsigned drawings = 0;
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
    // Paragraph and cell ends come as elements.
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

int onSpecialCharacter(wvParseStruct *ps, U16 eachchar, CHP *)
{
    // Field marks; pictures, notes and drawn objects are left out, and counted.
    Converter &converter = converterOf(ps);
    switch (eachchar) {
    case 1:
        ++converter.pictures;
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
            converter.body += "\\par\n";
        converter.paragraphPending = false;
        const PAP *pap = static_cast<const PAP *>(props);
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
        converter.body += run + ' ';
        break;
    }
    case CHARPROPEND:
        converter.closeRun();
        converter.hidden = false;
        break;
    default:
        break;
    }
    return 0;
}

int onDocument(wvParseStruct *, wvTag)
{
    return 0;
}

// The one sentence the reader of the output shows.
void tellReason(const char *reason)
{
    std::fprintf(stderr, "reason: %s\n", reason);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vxwordimport FILE.doc\n");
        return 2;
    }
    wvInit();
    wvParseStruct ps {};
    const int status = wvInitParser(&ps, argv[1]);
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
    Converter converter;
    ps.userData = &converter;
    wvSetCharHandler(&ps, onCharacter);
    wvSetSpecialCharHandler(&ps, onSpecialCharacter);
    wvSetElementHandler(&ps, onElement);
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
    return std::fflush(stdout) == 0 ? 0 : 1;
}
