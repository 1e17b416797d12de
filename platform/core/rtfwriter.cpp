/*
 * Turns an attributed string and its document attributes into the bytes of an RTF document. The
 * text is first split into paragraphs, which are then written as a recursion of sequences and
 * tables, down to runs of equal attributes and single attachments. Writing the body numbers the
 * fonts, colours and lists it uses, so the body is built before the header tables that must stand
 * in front of it. Along the way the writer keeps a copy of the formats a reader would have at that
 * point and writes only the differences. That copy has to be saved and restored with each group
 * that stays open across runs, because a closing brace takes a reader back to its earlier formats.
 */
#include "platform/core/rtfwriter.h"

#include "platform/core/imagesize.h"
#include "platform/core/recentvalues.h"
#include "platform/core/rtfcharacterformat.h"
#include "platform/core/rtfcodepage.h"
#include "platform/core/rtflists.h"
#include "platform/core/rtftables.h"

#include <QDateTime>
#include <QSizeF>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>

namespace vx
{

namespace
{

    // A number as an RTF parameter: rounded and kept inside the 32-bit range (symmetric, so
    // negating it is safe); what is not a number becomes 0.
    int rtfNumber(double value)
    {
        // Infinities fail this test as well, so they become 0 and not the largest number.
        if (!std::isfinite(value))
            return 0;
        // The largest int is exact in a double, so a clamped value fits the cast below; casting a
        // double outside the range of int is undefined.
        constexpr double largest = std::numeric_limits<int>::max();
        return int(std::round(std::clamp(value, -largest, largest)));
    }

    // A twip is a twentieth of a point: 12.5 points give 250. Lengths under half a twip round to
    // 0, which paragraphWords then leaves out.
    int twips(double points)
    {
        return rtfNumber(points * 20.0);
    }

    // Colour components go into the expanded colour table as hundred-thousandths: 0.5 becomes
    // 50000, and 1.2 is held at 100000.
    int unitComponent(double value)
    {
        return rtfNumber(std::clamp(value, 0.0, 1.0) * 100000.0);
    }

    // Says that the empty paragraph it stands in is text: an empty paragraph that ends a cell
    // right after a table inside the cell is otherwise a cell's closing mark with no text.
    constexpr const char *KeptEmptyParagraph = "{\\*\\vxemptyparagraph}";

    // The platform's attachment stand-in after a file reference, for readers that skip it.
    constexpr const char *ReferencePlaceholder = "\\'ac";

    // Where text is written: the body and notes turn the document's special characters into
    // their control words; tables (font names, info, list markers) write characters only.
    enum class TextContext { Table, Body, Note };

    // Printable ASCII that stands for itself in RTF.
    bool isLiteral(char16_t c)
    {
        // The backslash and braces are RTF syntax, and control characters such as line breaks are
        // not read as text, so neither may be copied as they are.
        return c >= 0x20 && c < 0x7F && c != u'\\' && c != u'{' && c != u'}';
    }

    // Appends text so that a reader gets the same characters back. Each character takes the first
    // form that fits: a literal stretch, an escaped syntax character, a control word if the
    // context allows it, a code page byte, and last a Unicode number. In a Table context a tab or
    // line feed skips the control words and is escaped like any other character.
    void appendText(QByteArray &out, QStringView text, TextContext context)
    {
        const char16_t *const characters = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            // Most text is literal: it goes in whole stretches, not a character at a time.
            if (isLiteral(characters[i])) {
                qsizetype end = i + 1;
                while (end < size && isLiteral(characters[end]))
                    ++end;
                const qsizetype at = out.size();
                // One byte per character is enough here, because a literal stretch holds nothing
                // but ASCII.
                out.resize(at + (end - i));
                char *target = out.data() + at;
                for (qsizetype k = i; k < end; ++k)
                    *target++ = char(characters[k]);
                // The loop's own increment steps past this, so i is left on the last character
                // copied.
                i = end - 1;
                continue;
            }
            const char16_t c = characters[i];
            // Inside these switches, continue goes on with the next character of the loop, while
            // break falls through to the forms further down.
            switch (c) {
            case u'\\':
                out += "\\\\";
                continue;
            case u'{':
                out += "\\{";
                continue;
            case u'}':
                out += "\\}";
                continue;
            default:
                break;
            }
            if (context != TextContext::Table) {
                // The space after each word ends it and is not read as text. Without it, a tab
                // before "b" would be read as the unknown word \tabb.
                switch (c) {
                case u'\n':
                    // A line feed in a note is one of its paragraph marks.
                    out += context == TextContext::Note ? "\\par " : "\\\n";
                    continue;
                case u'\t':
                    out += "\\tab ";
                    continue;
                case u'\u2028':
                    out += "\\line ";
                    continue;
                case u'\f':
                    out += "\\page ";
                    continue;
                default:
                    break;
                }
            }
            if (c >= 0x20 && c < 0x7F) {
                out += char(c);
            } else if (const std::optional<char> byte = RtfCodePage::toCp1252(c)) {
                // This form takes exactly two hex digits, so it needs no space after it: the byte
                // E9 is written \'e9 and text can follow at once.
                out += "\\'";
                out += QByteArray(1, *byte).toHex();
            } else {
                // The question mark is what readers without Unicode show (\uc1).
                out += "\\u";
                out += QByteArray::number(c > 0x7FFF ? int(c) - 0x10000 : int(c));
                out += '?';
            }
        }
    }

    // The character formats a reader tracks, and whether a font is set at all: a font
    // without a name (font -1) is only its size and style. Colour index 0 is the automatic
    // colour, i.e. no colour attribute.
    struct CharacterState : RtfCharacterFormat {
        // A fresh state stands for the formats right after \plain: changeState and openFootnote go
        // back to it when they write that word. If the two differ, later differences are taken
        // from the wrong start.
        CharacterState()
            : RtfCharacterFormat(forWriting())
        {
        }
        bool hasFont = false;

        friend bool operator==(const CharacterState &, const CharacterState &) = default;
    };

    const char *underlineWord(int style)
    {
        static const std::pair<int, const char *> words[] = {
            { UnderlineStyleSingle, "\\ul" },
            { UnderlineStyleDouble, "\\uldb" },
            { UnderlineStyleThick, "\\ulth" },
            { UnderlineStyleSingle | 0x8000, "\\ulw" },
            { UnderlineStyleSingle | 0x100, "\\uld" },
            { UnderlineStyleThick | 0x100, "\\ulthd" },
            { UnderlineStyleSingle | 0x200, "\\uldash" },
            { UnderlineStyleThick | 0x200, "\\ulthdash" },
            { UnderlineStyleSingle | 0x300, "\\uldashd" },
            { UnderlineStyleThick | 0x300, "\\ulthdashd" },
            { UnderlineStyleSingle | 0x400, "\\uldashdd" },
            { UnderlineStyleThick | 0x400, "\\ulthdashdd" },
        };
        for (const auto &[value, word] : words) {
            if (value == style)
                return word;
        }
        // Combinations RTF has no word for keep their pattern and weight where it can.
        if (style & 0x8000)
            return underlineWord(style & ~0x8000);
        // Reached without the 0x8000 bit, for example by a double underline with a dash pattern,
        // which then becomes a plain single one.
        return "\\ul";
    }

    // Numbers fonts in the order they are first asked for. Entries are only appended, so a number
    // already written into the body stays right.
    class FontTable
    {
    public:
        // Returns the number used with \f, adding the font if needed. The PostScript name is the
        // main one and the family goes along as the alternate: "Helvetica-Bold" of the family
        // "Helvetica" gets both, while a font with just a family gets no alternate.
        int indexOf(const Font &font)
        {
            Entry entry;
            entry.name = font.postScriptName.isEmpty() ? font.family : font.postScriptName;
            // A semicolon ends an entry of the font table, so one inside a name would cut the
            // entry short and shift the fonts after it.
            entry.name.remove(u';');
            if (!font.family.isEmpty() && font.family != entry.name)
                entry.alternate = font.family;
            entry.alternate.remove(u';');
            entry.fixedPitch = font.fixedPitch;
            // Size, bold and italic are not part of the key: they are character formats, so the
            // sizes and styles of one font share an entry. The line feed keeps the two names
            // apart.
            const QString key
                = entry.name + u'\n' + entry.alternate + (entry.fixedPitch ? u'1' : u'0');
            const auto found = m_index.constFind(key);
            if (found != m_index.constEnd())
                return *found;
            m_entries.push_back(entry);
            m_index.insert(key, int(m_entries.size()) - 1);
            return int(m_entries.size()) - 1;
        }

        QByteArray rtf() const
        {
            QByteArray out = "{\\fonttbl";
            for (size_t i = 0; i < m_entries.size(); ++i) {
                const Entry &e = m_entries[i];
                // The position in the list is the number indexOf returned, so the entries must be
                // written in the order they were added.
                out += "\\f" + QByteArray::number(qsizetype(i));
                out += e.fixedPitch ? "\\fmodern" : "\\fnil";
                out += "\\fcharset0 ";
                appendText(out, e.name, TextContext::Table);
                // The \* lets a reader that does not know the alternate name skip its group.
                if (!e.alternate.isEmpty()) {
                    out += "{\\*\\falt ";
                    appendText(out, e.alternate, TextContext::Table);
                    out += '}';
                }
                out += ';';
            }
            out += '}';
            return out;
        }

    private:
        struct Entry {
            QString name;
            QString alternate;
            bool fixedPitch = false;
        };
        std::vector<Entry> m_entries;
        QHash<QString, int> m_index;
    };

    // Numbers colours from 1 in the order they are first asked for. The number is a position in
    // both tables that rtf() writes, so colours may be added at the end but not moved or removed.
    class ColorTable
    {
    public:
        // Index of the colour in the table; 0 is the automatic colour and never returned.
        int indexOf(const Color &color)
        {
            // 17 significant digits tell any two different doubles apart, so colours that differ
            // even slightly keep separate entries. The space, alpha and names are in the key too,
            // as equal components can mean different colours in another space.
            const QString key = QString::number(int(color.space())) + u','
                + QString::number(color.red(), 'g', 17) + u','
                + QString::number(color.green(), 'g', 17) + u','
                + QString::number(color.blue(), 'g', 17) + u','
                + QString::number(color.alpha(), 'g', 17) + u',' + color.catalogName() + u','
                + color.colorName();
            const auto found = m_index.constFind(key);
            if (found != m_index.constEnd())
                return *found;
            m_colors.push_back(color);
            m_index.insert(key, int(m_colors.size()));
            // The size after the insertion is the index counted from 1: the first colour gets 1,
            // which leaves 0 for the automatic colour.
            return int(m_colors.size());
        }

        QByteArray rtf() const
        {
            // The semicolon right after each table's name is the empty entry 0, the automatic
            // colour. Each colour then adds one entry to both tables, so that one index finds the
            // same colour in either.
            QByteArray table = "{\\colortbl;";
            QByteArray expanded = "{\\*\\expandedcolortbl;";
            for (const Color &color : m_colors) {
                const Color rgb = color.toCalibratedRgb();
                // The plain table has 8 bits per component and no alpha: 0.5 gives 127.5 and is
                // rounded up to 128. The finer value is kept in the expanded table.
                table += "\\red"
                    + QByteArray::number(rtfNumber(std::clamp(rgb.red(), 0.0, 1.0) * 255));
                table += "\\green"
                    + QByteArray::number(rtfNumber(std::clamp(rgb.green(), 0.0, 1.0) * 255));
                table += "\\blue"
                    + QByteArray::number(rtfNumber(std::clamp(rgb.blue(), 0.0, 1.0) * 255));
                table += ';';
                auto component = [&](double value) {
                    expanded += "\\c" + QByteArray::number(unitComponent(value));
                };
                // A grey is written as one component and the RGB colours as three, plus alpha if
                // there is one. The word in front tells a reader which of these to expect.
                if (color.isGrey()) {
                    expanded += "\\csgray";
                    component(color.whiteComponent());
                } else {
                    // Device RGB components are written as they are. Other colours that are not
                    // grey use the converted components, to agree with the calibrated space named
                    // in front of them.
                    const Color &source = color.space() == Color::Space::DeviceRgb ? color : rgb;
                    expanded
                        += color.space() == Color::Space::DeviceRgb ? "\\cssrgb" : "\\csgenericrgb";
                    component(source.red());
                    component(source.green());
                    component(source.blue());
                }
                // An opaque colour leaves its alpha out. Half opacity adds \c50000 after the
                // colour components.
                if (color.alpha() != 1.0)
                    component(color.alpha());
                expanded += ';';
            }
            return table + "}\n" + expanded + "}\n";
        }

    private:
        std::vector<Color> m_colors;
        QHash<QString, int> m_index;
    };

    // Builds the words that follow \pard. A value left out means the default that \pard sets, so
    // the result describes the style only when it stands right behind that word. The result also
    // serves as a key: writePardIfChanged compares it to see whether two paragraphs look the same.
    QByteArray paragraphWords(const ParagraphStyle &style)
    {
        QByteArray out;
        // Words are written for values that are not 0 in RTF's units, so what reads back
        // writes the same words again.
        auto word = [&out](const char *name, int value) {
            if (value == 0)
                return;
            out += name;
            out += QByteArray::number(value);
        };
        // The alignment word applies to the \tx that follows it, so it has to come first. Other
        // alignments get no word and are read as left tabs. A tab at 0 is still written, unlike
        // the other zero values.
        for (const TextTab &tab : style.tabStops) {
            if (tab.alignment == TextAlignment::Right)
                out += "\\tqr";
            else if (tab.alignment == TextAlignment::Center)
                out += "\\tqc";
            out += "\\tx" + QByteArray::number(twips(tab.location));
        }
        const int leftIndent = twips(style.headIndent);
        word("\\li", leftIndent);
        // RTF measures the first line from the left indent, while the style measures both from the
        // margin. A head indent of 36 points with a first line at 0 gives \li720\fi-720. Both are
        // rounded before the subtraction, so their sum lands on the exact twip, and it is done in
        // doubles because the difference of two ints may overflow.
        word("\\fi", rtfNumber(double(twips(style.firstLineHeadIndent)) - leftIndent));
        // Only a negative tail indent, a distance from the right margin, has a counterpart in \ri.
        // Zero and positive ones are not written.
        if (style.tailIndent < 0.0)
            word("\\ri", twips(-style.tailIndent));
        switch (style.alignment) {
        case TextAlignment::Left:
            out += "\\ql";
            break;
        case TextAlignment::Right:
            out += "\\qr";
            break;
        case TextAlignment::Center:
            out += "\\qc";
            break;
        case TextAlignment::Justified:
            out += "\\qj";
            break;
        case TextAlignment::Natural:
            break;
        }
        word("\\sb", twips(style.paragraphSpacingBefore));
        word("\\sa", twips(style.paragraphSpacing));
        // 240 stands for single line spacing, so a multiple of 1.5 becomes 360.
        const int multiple = rtfNumber(style.lineHeightMultiple * 240.0);
        const int minimum = std::max(0, twips(style.minimumLineHeight));
        // \sl holds either the multiple or the minimum, and \slmult says which. A multiple of 1.5
        // with a minimum of 20 points gives \sl360\slmult1\slminimum400; the minimum alone gives
        // \sl400\slmult0.
        if (multiple != 0) {
            word("\\sl", multiple);
            out += "\\slmult1";
            word("\\slminimum", minimum);
        } else if (minimum != 0) {
            word("\\sl", minimum);
            out += "\\slmult0";
        }
        word("\\slleading", twips(style.lineSpacing));
        if (style.baseWritingDirection == WritingDirection::RightToLeft)
            out += "\\rtlpar";
        else if (style.baseWritingDirection == WritingDirection::LeftToRight)
            out += "\\ltrpar";
        return out;
    }

    // Here the presence of an attribute decides, not its value: a margin of 0 is written, because
    // leaving it out would give the reader's default margin instead.
    QByteArray documentAttributeWords(const QVariantMap &attributes)
    {
        namespace D = DocumentAttribute;
        QByteArray out;
        auto word = [&out](const char *name, int value) {
            out += name;
            out += QByteArray::number(value);
        };
        auto length = [&](const char *key, const char *name) {
            if (attributes.contains(key))
                word(name, twips(attributes.value(key).toDouble()));
        };
        if (attributes.contains(D::PaperSize)) {
            const QSizeF size = attributes.value(D::PaperSize).toSizeF();
            word("\\paperw", twips(size.width()));
            word("\\paperh", twips(size.height()));
        }
        length(D::LeftMargin, "\\margl");
        length(D::RightMargin, "\\margr");
        length(D::TopMargin, "\\margt");
        length(D::BottomMargin, "\\margb");
        if (attributes.contains(D::ViewSize)) {
            const QSizeF size = attributes.value(D::ViewSize).toSizeF();
            word("\\vieww", twips(size.width()));
            word("\\viewh", twips(size.height()));
        }
        if (attributes.contains(D::ViewMode))
            word("\\viewkind", attributes.value(D::ViewMode).toInt());
        if (attributes.contains(D::ViewZoom))
            word("\\viewscale", rtfNumber(attributes.value(D::ViewZoom).toDouble()));
        length(D::DefaultTabInterval, "\\deftab");
        if (attributes.contains(D::HyphenationFactor))
            word(
                "\\hyphfactor", rtfNumber(attributes.value(D::HyphenationFactor).toDouble() * 100));
        // The line break ends the last control word and is not text, so the body can follow
        // directly.
        if (!out.isEmpty())
            out += '\n';
        return out;
    }

    // Builds the \info group from the attributes that are present. With none of them it returns
    // nothing, so no empty group is written.
    QByteArray infoGroup(const QVariantMap &attributes)
    {
        namespace D = DocumentAttribute;
        QByteArray out;
        // The group name may start with \*, which lets readers that do not know the word skip the
        // whole group.
        auto text = [&](const char *key, const char *group) {
            if (!attributes.contains(key))
                return;
            const QVariant value = attributes.value(key);
            // A list of keywords becomes one string: "a" and "b" are written as "a, b".
            const QString string = value.typeId() == QMetaType::QStringList
                ? value.toStringList().join(QStringLiteral(", "))
                : value.toString();
            out += '{';
            out += group;
            out += ' ';
            appendText(out, string, TextContext::Table);
            out += '}';
        };
        auto time = [&](const char *key, const char *group) {
            // The info times carry no zone: they are the local time of the writer.
            const QDateTime when = attributes.value(key).toDateTime().toLocalTime();
            // A missing attribute also ends up here, as a time that is not valid, so the key needs
            // no test of its own.
            if (!when.isValid())
                return;
            const QDate d = when.date();
            const QTime t = when.time();
            out += '{';
            out += group;
            out += "\\yr" + QByteArray::number(d.year()) + "\\mo" + QByteArray::number(d.month())
                + "\\dy" + QByteArray::number(d.day()) + "\\hr" + QByteArray::number(t.hour())
                + "\\min" + QByteArray::number(t.minute()) + "\\sec"
                + QByteArray::number(t.second());
            out += '}';
        };
        text(D::Title, "\\title");
        text(D::Subject, "\\subject");
        text(D::Author, "\\author");
        text(D::Keywords, "\\keywords");
        text(D::Comment, "\\doccomm");
        text(D::Company, "\\*\\company");
        text(D::Copyright, "\\*\\copyright");
        time(D::CreationTime, "\\creatim");
        time(D::ModificationTime, "\\revtim");
        if (out.isEmpty())
            return out;
        return "{\\info\n" + out + "}\n";
    }

    // A paragraph of the text as the writer sees it: its characters without the line feed.
    struct Paragraph {
        // The range is half open. When a line feed follows, end is its index, which is where
        // writeParagraph looks up the formats of the paragraph mark.
        qsizetype start = 0;
        qsizetype end = 0;
        bool ended = false; // a line feed follows
        ParagraphStyle style;
        int depth = 0; // how deep in tables it is written
        QString marker; // the list marker, for readers that do not know lists
        int list = 0; // \ls number; 0: no list
    };

    // Writes one text once: write() appends to the paragraphs and the body, so a second call would
    // repeat them. The text and options are held by reference and must outlive the writer. The
    // tables are complete only after write() has returned.
    class BodyWriter
    {
    public:
        BodyWriter(const AttributedString &text, const RtfWriteOptions &options)
            : m_text(text)
            , m_options(options)
        {
        }

        void write();

        QByteArray body;
        FontTable fonts;
        ColorTable colors;
        RtfLists::ListTable lists;

    private:
        void splitParagraphs();
        // Writes the paragraphs [first, last), all at least `depth` deep in tables; the last
        // one ends with cellEnd when they make a cell.
        void writeSequence(size_t first, size_t last, int depth, const char *cellEnd);
        void writeTable(size_t first, size_t last, int level);
        void writeParagraph(size_t index, const char *terminator, bool keptEmpty = false);
        void writeEmptyParagraph(int depth, const char *terminator);
        void openParagraph(size_t index);
        // The paragraph has no character that is written (attachments may be left out).
        bool writesNothing(size_t index) const;
        void writePardIfChanged(const QByteArray &words);

        CharacterState stateFor(const Attributes &attributes);
        CharacterState computeStateFor(const Attributes &attributes);
        int colorIndex(const Attributes &attributes, const char *key);
        void changeState(const CharacterState &wanted);
        void writeRun(const Attributes &attributes, Range range);
        bool canWriteAttachment(const TextAttachment &attachment, qsizetype index) const;
        void writeAttachment(const TextAttachment &attachment, qsizetype index);
        void openLink(const QVariant &link);
        void closeLink();
        void openFootnote(const Footnote &note);
        void closeFootnote();

        const AttributedString &m_text;
        const RtfWriteOptions &m_options;
        std::vector<Paragraph> m_paragraphs;
        size_t m_current = 0; // the paragraph being written
        // Set once the current paragraph has its \pard and list marker, so that its later runs do
        // not write them again.
        bool m_paragraphOpen = false;
        // The formats a reader has at the end of the body. Code that writes character formats
        // outside a closed group must update it, or changeState will leave out words that are
        // needed.
        CharacterState m_state;
        // Copies of m_state from just before the link or note was opened, put back when its groups
        // close.
        CharacterState m_stateOutsideLink;
        CharacterState m_stateOutsideNote;
        QVariant m_link;
        std::optional<Footnote> m_note;
        // The words behind the last \pard. Empty means they are not known to hold, which makes the
        // next paragraph write its \pard in any case.
        std::optional<QByteArray> m_writtenParagraphWords;
        // The states of the attributes asked for last: runs of a long text share a handful of
        // formats, so most runs are told without reading their attributes again.
        RecentValues<std::pair<Attributes, CharacterState>> m_recentStates;
    };

    // A depth of 1 needs no \itap, as \intbl alone means the outermost table. A paragraph two
    // tables deep gets \intbl\itap2.
    QByteArray tableWords(int depth)
    {
        if (depth <= 0)
            return {};
        if (depth == 1)
            return "\\intbl";
        return "\\intbl\\itap" + QByteArray::number(depth);
    }

    // Works in two passes: list numbers and markers are asked for only when the lists of all
    // paragraphs have been added.
    void BodyWriter::splitParagraphs()
    {
        const QString &string = m_text.string();
        const QString styleKey = QLatin1String(ParagraphStyleAttributeName);
        TextListNumbering numbering;
        const QString noteKey = QLatin1String(FootnoteAttributeName);
        qsizetype position = 0;
        // A closing line feed starts no further paragraph: "a\nb\n" gives two ended paragraphs,
        // and "a\nb" gives the same two with the last one not ended. An empty text gives none.
        while (position < string.size()) {
            // Line feeds inside notes are the notes' own paragraph marks.
            qsizetype newline = string.indexOf(u'\n', position);
            while (newline >= 0 && m_text.attributeAt(noteKey, newline).isValid())
                newline = string.indexOf(u'\n', newline + 1);
            Paragraph p;
            p.start = position;
            p.end = newline < 0 ? string.size() : newline;
            p.ended = newline >= 0;
            // The style of the first character counts for the whole paragraph. In an empty
            // paragraph that character is its line feed.
            const QVariant style = m_text.attributeAt(styleKey, position);
            if (style.isValid() && style.canConvert<ParagraphStyle>())
                p.style = style.value<ParagraphStyle>();
            // A cell's paragraph ends with its mark: a last paragraph without one is written
            // outside the table, as the reader reads it.
            if (p.ended)
                p.depth = int(std::min<qsizetype>(p.style.textBlocks.size(), RtfTables::MaxDepth));
            if (!p.style.textLists.isEmpty())
                lists.add(p.style.textLists);
            position = p.ended ? newline + 1 : string.size();
            m_paragraphs.push_back(std::move(p));
        }
        // Markers are those of the lists as they are written.
        for (Paragraph &p : m_paragraphs) {
            if (p.style.textLists.isEmpty())
                continue;
            const qint64 identifier = p.style.textLists.first().identifier;
            p.list = lists.numberOf(identifier);
            p.marker = numbering.markerFor(lists.levels(identifier, p.style.textLists.size()));
        }
    }

    void BodyWriter::write()
    {
        splitParagraphs();
        writeSequence(0, m_paragraphs.size(), 0, nullptr);
    }

    // Calls writeTable for each table one level deeper, which calls back here for its cells, so
    // nesting is followed to the depth set in splitParagraphs. At the outermost level cellEnd is
    // null and paragraphs end with \par. In a cell, the last paragraph takes cellEnd in place of
    // \par, since writing both would add an empty paragraph.
    void BodyWriter::writeSequence(size_t first, size_t last, int depth, const char *cellEnd)
    {
        bool endsWithTable = false;
        walkTablesAndParagraphs(
            m_paragraphs, first, last, depth,
            [&](size_t tableFirst, size_t tableLast) {
                writeTable(tableFirst, tableLast, depth + 1);
                endsWithTable = true;
            },
            [&](size_t i) {
                // A last paragraph without a line feed gets no mark, so the text read back does
                // not gain one.
                const char *terminator = m_paragraphs[i].ended ? "\\par" : nullptr;
                const bool endsCell = cellEnd && i + 1 == last;
                if (endsCell)
                    terminator = cellEnd;
                // An empty paragraph that ends a cell after a table inside it is what readers
                // take for no text, unless it says otherwise.
                writeParagraph(i, terminator, endsCell && endsWithTable && writesNothing(i));
                // Text after a table means the cell no longer ends with that table, so the extra
                // closing paragraph below is not needed.
                endsWithTable = false;
            });
        // A cell whose last content is a table ends on a paragraph of its own, which readers
        // take for no text.
        if (cellEnd && endsWithTable)
            writeEmptyParagraph(depth, cellEnd);
    }

    // Writes the paragraphs [first, last) as the rows of one table. Level counts from 1, and each
    // paragraph in the range must have at least that many text blocks, because block level - 1 is
    // read without a check.
    void BodyWriter::writeTable(size_t first, size_t last, int level)
    {
        // Nested tables are written without cells reaching down: their row definitions come
        // after their cells, too late for readers to know a covered cell.
        const std::vector<std::vector<TableCellLayout>> rows = layOutTable(
            first, last,
            [&](size_t i) -> const TextTableBlock & {
                return m_paragraphs[i].style.textBlocks[level - 1];
            },
            level == 1);
        const std::vector<qint64> edges = RtfTables::columnEdges(rows);

        const char *cellEnd = level == 1 ? "\\cell" : "\\nestcell";
        for (const std::vector<TableCellLayout> &row : rows) {
            if (level == 1) {
                // An outermost row is defined before its cells. The written paragraph words are
                // then forgotten, so the first cell starts with a \pard of its own even if its
                // style equals that of the text before the table.
                body += RtfTables::rowDefinition(row, edges) + '\n';
                m_writtenParagraphWords.reset();
            }
            for (const TableCellLayout &cell : row) {
                // A covered cell has no text but still gets its mark, so the number of marks in a
                // row matches its cells.
                if (cell.covered)
                    writeEmptyParagraph(level, cellEnd);
                else
                    writeSequence(cell.first, cell.last, level, cellEnd);
            }
            // The definition of a nested row follows its cells in a group that can be skipped. The
            // \nonesttables group gives readers without nested tables a paragraph break instead.
            if (level == 1)
                body += "\\row\n";
            else
                body += "{\\*\\nesttableprops" + RtfTables::rowDefinition(row, edges)
                    + "\\nestrow}{\\nonesttables\\par}\n";
        }
    }

    void BodyWriter::writePardIfChanged(const QByteArray &words)
    {
        // Styles that RTF writes alike share one \pard.
        if (m_writtenParagraphWords && *m_writtenParagraphWords == words)
            return;
        // Open groups are closed first, because a closing brace would take back a \pard written
        // inside them.
        closeLink();
        closeFootnote();
        body += "\\pard" + words + '\n';
        m_writtenParagraphWords = words;
    }

    // A paragraph's \pard comes with its first character or its mark, so a paragraph that
    // writes nothing leaves no trace.
    void BodyWriter::openParagraph(size_t index)
    {
        // Called for each run that writes something and again at the paragraph's mark; only the
        // first call has an effect.
        if (m_paragraphOpen)
            return;
        const Paragraph &p = m_paragraphs[index];
        QByteArray words = paragraphWords(p.style) + tableWords(p.depth);
        // \ilvl counts from 0, so a paragraph in two nested lists is at \ilvl1. Deeper nesting
        // than the format's levels stays at the last one.
        if (p.list) {
            words += "\\ls" + QByteArray::number(p.list) + "\\ilvl"
                + QByteArray::number(
                    std::min<qsizetype>(p.style.textLists.size(), RtfLists::Levels) - 1);
        }
        writePardIfChanged(words);
        // The \plain stays inside the marker's own group, so the formats outside it, and m_state
        // with them, are unchanged.
        if (p.list) {
            // The marker for readers that do not number lists; lists make their own.
            body += "{\\listtext\\pard\\plain ";
            appendText(body, p.marker, TextContext::Table);
            body += "\\tab}";
        }
        m_paragraphOpen = true;
    }

    // Writes the runs of a paragraph and then its mark. A null terminator means no mark, and if no
    // run writes anything either, the paragraph adds nothing to the body.
    void BodyWriter::writeParagraph(size_t index, const char *terminator, bool keptEmpty)
    {
        const Paragraph &p = m_paragraphs[index];
        m_current = index;
        m_paragraphOpen = false;
        if (p.end > p.start) {
            m_text.enumerateAttributes(Range::fromBounds(p.start, p.end),
                [this](const Attributes &attributes, Range range, bool *) {
                    writeRun(attributes, range);
                });
        }
        if (terminator) {
            // An empty paragraph has no run that could have opened it, so its words are written
            // here at the latest.
            openParagraph(index);
            // Links and notes end with their paragraph, so the next \pard is never inside one.
            closeLink();
            closeFootnote();
            // The mark carries the formats of the line feed, which give an empty paragraph its
            // height. This look-up needs a line feed at p.end, and a paragraph with a terminator
            // has one: \par is used for ended paragraphs only, and cells contain no others.
            changeState(stateFor(m_text.attributesAt(p.end)));
            if (keptEmpty)
                body += KeptEmptyParagraph;
            body += terminator;
            // The line break ends the mark's control word, so the next letter is not read as part
            // of it.
            body += '\n';
        } else {
            closeLink();
            closeFootnote();
        }
    }

    // Gives the same answer as the skipping in writeRun, because both ask canWriteAttachment. If
    // they disagreed, a cell's empty last paragraph could lose its keeping mark. A paragraph
    // without characters counts as writing nothing.
    bool BodyWriter::writesNothing(size_t index) const
    {
        const Paragraph &p = m_paragraphs[index];
        bool nothing = true;
        if (p.end > p.start) {
            m_text.enumerateAttributes(Range::fromBounds(p.start, p.end),
                [&](const Attributes &attributes, Range range, bool *stop) {
                    const QVariant value = attributes.value(AttachmentAttributeName);
                    const bool attachment = value.isValid() && value.canConvert<TextAttachment>();
                    for (qsizetype i = range.location; i < range.end() && nothing; ++i) {
                        nothing = attachment && m_text.string()[i] == AttachmentCharacter
                            && !canWriteAttachment(value.value<TextAttachment>(), i);
                    }
                    *stop = !nothing;
                });
        }
        return nothing;
    }

    // Writes a \pard without a style and then forgets the written words, so the next paragraph
    // states its own. \pard leaves character formats alone, so m_state still holds.
    void BodyWriter::writeEmptyParagraph(int depth, const char *terminator)
    {
        closeLink();
        closeFootnote();
        body += "\\pard" + tableWords(depth) + ' ' + terminator + '\n';
        m_writtenParagraphWords.reset();
    }

    // Returns 0, the automatic colour, when the attribute is missing or not a colour. Otherwise
    // asking for the number also puts the colour into the table.
    int BodyWriter::colorIndex(const Attributes &attributes, const char *key)
    {
        const QVariant value = attributes.value(key);
        if (!value.canConvert<Color>() || value.isNull())
            return 0;
        return colors.indexOf(value.value<Color>());
    }

    // An answer from the recent states skips computeStateFor. Nothing is lost by that, as the
    // fonts and colours got their table entries when the state was first worked out.
    CharacterState BodyWriter::stateFor(const Attributes &attributes)
    {
        return m_recentStates
            .find([&](const auto &known) { return known.first == attributes; },
                [&] { return std::pair(attributes, computeStateFor(attributes)); })
            .second;
    }

    // Translates attributes into RTF's units, so that changes too small for RTF compare as equal
    // and write nothing. It also enters the fonts and colours into their tables.
    CharacterState BodyWriter::computeStateFor(const Attributes &attributes)
    {
        CharacterState s;
        const QVariant fontValue = attributes.value(FontAttributeName);
        if (fontValue.isValid() && fontValue.canConvert<Font>()) {
            const Font font = fontValue.value<Font>();
            s.hasFont = true;
            // A font without a name is only a size and a style.
            if (!font.family.isEmpty() || !font.postScriptName.isEmpty())
                s.font = fonts.indexOf(font);
            // Sizes are in half points: 12.5 points become 25. The lower bound keeps a size of 0
            // or less from being written as such.
            s.halfPoints = std::max(1, rtfNumber(font.pointSize * 2.0));
            s.bold = font.bold;
            s.italic = font.italic;
        }
        s.foreground = colorIndex(attributes, ForegroundColorAttributeName);
        s.background = colorIndex(attributes, BackgroundColorAttributeName);
        s.underline = attributes.value(UnderlineStyleAttributeName).toInt();
        s.underlineColor = colorIndex(attributes, UnderlineColorAttributeName);
        // RTF has just a single and a double strike, so thick or patterned ones become single.
        const int strike = attributes.value(StrikethroughStyleAttributeName).toInt();
        s.strike = strike == 0
            ? RtfCharacterFormat::NoStrike
            : (strike == UnderlineStyleDouble ? RtfCharacterFormat::DoubleStrike
                                              : RtfCharacterFormat::SingleStrike);
        s.strikeColor = colorIndex(attributes, StrikethroughColorAttributeName);
        // Only the sign is kept: raised twice is written like raised once.
        const int superscript = attributes.value(SuperscriptAttributeName).toInt();
        s.superscript = superscript > 0 ? 1 : (superscript < 0 ? -1 : 0);
        s.baselineHalfPoints
            = rtfNumber(attributes.value(RtfBaselineOffsetAttributeName).toDouble() * 2.0);
        const QVariant shadowValue = attributes.value(ShadowAttributeName);
        if (shadowValue.isValid() && shadowValue.canConvert<Shadow>()) {
            const Shadow shadow = shadowValue.value<Shadow>();
            s.shadow = true;
            s.shadowX = twips(shadow.offsetWidth);
            s.shadowY = twips(shadow.offsetHeight);
            s.shadowBlur = twips(shadow.blurRadius);
            // A shadow's colour needs an entry in the colour table as well. Its alpha is also
            // written separately, scaled to 255: 0.5 gives 128.
            s.shadowColor = shadow.color ? colors.indexOf(*shadow.color) : 0;
            s.shadowOpacity
                = shadow.color ? rtfNumber(std::clamp(shadow.color->alpha(), 0.0, 1.0) * 255) : 85;
        }
        return s;
    }

    // Brings a reader from m_state to the wanted formats with as few words as possible. Call it
    // after links and notes have been opened or closed, since those steps change m_state.
    void BodyWriter::changeState(const CharacterState &wanted)
    {
        QByteArray words;
        auto word = [&words](const char *name, int value) {
            words += name;
            words += QByteArray::number(value);
        };
        // Only \plain takes a font (or its name) away.
        if ((!wanted.hasFont && m_state.hasFont) || (wanted.font < 0 && m_state.font >= 0)) {
            // \plain clears the other formats too. Resetting m_state makes the comparisons below
            // write again whatever is still wanted, such as bold or a colour.
            words += "\\plain";
            m_state = CharacterState();
        }
        CharacterState &s = m_state;
        // The size goes along with each change of font. A font without a name writes only \fs and
        // leaves the reader's font as it is.
        if (wanted.hasFont
            && (!s.hasFont || wanted.font != s.font || wanted.halfPoints != s.halfPoints)) {
            if (wanted.font >= 0 && wanted.font != s.font)
                word("\\f", wanted.font);
            word("\\fs", wanted.halfPoints);
        }
        // Bold and italic go to every kind of script. Readers take \ab and \ai (what
        // right-to-left text shows) after \rtlch, and \b and \i (the rest) after \ltrch.
        if (wanted.bold != s.bold)
            words += wanted.bold ? "\\rtlch\\ab\\ltrch\\b" : "\\rtlch\\ab0\\ltrch\\b0";
        if (wanted.italic != s.italic)
            words += wanted.italic ? "\\rtlch\\ai\\ltrch\\i" : "\\rtlch\\ai0\\ltrch\\i0";
        if (wanted.foreground != s.foreground)
            word("\\cf", wanted.foreground);
        if (wanted.background != s.background) {
            // \cb for older readers, \chcbpat for those that ignore it.
            word("\\cb", wanted.background);
            word("\\chcbpat", wanted.background);
        }
        if (wanted.underline != s.underline)
            words += wanted.underline ? underlineWord(wanted.underline) : "\\ulnone";
        if (wanted.underlineColor != s.underlineColor)
            word("\\ulc", wanted.underlineColor);
        // Going from double to single switches the double strike off first: \striked0\strike.
        // Going from single to double takes just \striked1.
        if (wanted.strike != s.strike) {
            if (wanted.strike == RtfCharacterFormat::NoStrike)
                words += "\\strike0";
            else if (wanted.strike == RtfCharacterFormat::SingleStrike)
                words += s.strike == RtfCharacterFormat::DoubleStrike ? "\\striked0\\strike"
                                                                      : "\\strike";
            else
                words += "\\striked1";
        }
        if (wanted.strikeColor != s.strikeColor)
            word("\\strikec", wanted.strikeColor);
        if (wanted.superscript != s.superscript)
            words += wanted.superscript > 0 ? "\\super"
                                            : (wanted.superscript < 0 ? "\\sub" : "\\nosupersub");
        if (wanted.baselineHalfPoints != s.baselineHalfPoints) {
            if (wanted.baselineHalfPoints >= 0)
                word("\\up", wanted.baselineHalfPoints);
            else
                word("\\dn", -wanted.baselineHalfPoints);
        }
        // If one part of the shadow changes, all of it is written again, so a reader never
        // combines new values with old ones.
        if (wanted.shadow) {
            if (!s.shadow || wanted.shadowX != s.shadowX || wanted.shadowY != s.shadowY
                || wanted.shadowBlur != s.shadowBlur || wanted.shadowOpacity != s.shadowOpacity
                || wanted.shadowColor != s.shadowColor) {
                words += "\\shad";
                word("\\shadx", wanted.shadowX);
                word("\\shady", wanted.shadowY);
                word("\\shadr", wanted.shadowBlur);
                word("\\shado", wanted.shadowOpacity);
                word("\\shadc", wanted.shadowColor);
            }
        } else if (s.shadow) {
            words += "\\shad0";
        }
        m_state = wanted;
        // The space ends the last word: without it, \b before "old" would be read as \bold. When
        // no word was written, a space would be text, so none is added.
        if (!words.isEmpty()) {
            body += words;
            body += ' ';
        }
    }

    // The address a link attribute names; empty for none.
    QString linkAddress(const QVariant &link)
    {
        // An encoded URL is plain ASCII, so reading it as Latin-1 loses nothing. An attribute that
        // is neither a URL nor a string gives no address, and writeRun then treats it as no link.
        if (link.typeId() == QMetaType::QUrl) {
            const QUrl url = link.toUrl();
            return url.isValid() ? QString::fromLatin1(url.toEncoded()) : QString();
        }
        return link.typeId() == QMetaType::QString ? link.toString() : QString();
    }

    void BodyWriter::openLink(const QVariant &link)
    {
        QString address = linkAddress(link);
        // The field instruction quotes the address; keep quotes and backslashes out of it.
        address.replace(u'"', QStringLiteral("%22")).replace(u'\\', QStringLiteral("%5C"));
        // Saved before the field's groups open, as these are the formats a reader returns to when
        // they close.
        m_stateOutsideLink = m_state;
        m_link = link;
        // Of the groups opened here, \field and \fldrslt are left open for the link's text, and
        // closeLink writes the two braces that end them.
        body += "{\\field{\\*\\fldinst{HYPERLINK \"";
        appendText(body, address, TextContext::Table);
        body += "\"}}{\\fldrslt ";
    }

    // Does nothing without an open link, so callers need not check first.
    void BodyWriter::closeLink()
    {
        if (!m_link.isValid())
            return;
        body += "}}";
        m_state = m_stateOutsideLink;
        m_link = QVariant();
    }

    // The note's text goes into its group after the mark, in formats of its own. The note's
    // group sits inside the superscript group of its mark, as word processors write it: a
    // reader that formats the reference from the group around the note then keeps it raised.
    void BodyWriter::openFootnote(const Footnote &note)
    {
        // The groups of the mark and the note stay open until closeFootnote. The \pard and \plain
        // written in between end with them, so the outer paragraph's words still hold afterwards.
        m_stateOutsideNote = m_state;
        m_note = note;
        body += "{\\super\\chftn{\\*\\footnote";
        if (note.endnote)
            body += "\\ftnalt";
        body += "\\pard\\plain {\\super\\chftn}";
        m_state = CharacterState();
    }

    void BodyWriter::closeFootnote()
    {
        if (!m_note)
            return;
        // A link inside the note has the innermost groups, so its braces must come before those of
        // the note.
        closeLink();
        body += "}}";
        m_state = m_stateOutsideNote;
        m_note.reset();
    }

    // The index is the character's place in the whole text, by which the file names are looked up.
    // Without a name for it, the data itself must be a picture.
    bool BodyWriter::canWriteAttachment(const TextAttachment &attachment, qsizetype index) const
    {
        if (m_options.fileReferences && !m_options.attachmentFileNames.value(index).isEmpty())
            return true;
        // Plain RTF can only carry pictures.
        return imageKind(attachment.data) != ImageKind::None;
    }

    void BodyWriter::writeAttachment(const TextAttachment &attachment, qsizetype index)
    {
        const std::optional<QSize> size = imageHeaderSize(attachment.data);
        // The size it is shown at, in twips.
        const std::optional<QSizeF> shown = shownPictureSize(attachment);
        const QByteArray shownWidth = shown ? QByteArray::number(toTwips(shown->width())) : "";
        const QByteArray shownHeight = shown ? QByteArray::number(toTwips(shown->height())) : "";
        const QString fileName = m_options.attachmentFileNames.value(index);
        // A file reference comes before embedding, even when the data is a picture. The
        // placeholder follows the reference's own group but stays inside the outer one.
        if (m_options.fileReferences && !fileName.isEmpty()) {
            body += "{{\\NeXTGraphic ";
            appendText(body, fileName, TextContext::Table);
            if (shown) {
                body += " \\width" + shownWidth;
                body += " \\height" + shownHeight;
            }
            body += " \\noorient\n}";
            body += ReferencePlaceholder;
            body += '}';
            return;
        }
        // Whatever is not PNG is labelled JPEG here, so call this only for attachments that
        // canWriteAttachment accepts.
        body += imageKind(attachment.data) == ImageKind::Png ? "{\\pict\\pngblip"
                                                             : "{\\pict\\jpegblip";
        // The size from the image header and the size it is shown at are separate: each is left
        // out if unknown, and only the second is in twips.
        if (size) {
            body += "\\picw" + QByteArray::number(size->width());
            body += "\\pich" + QByteArray::number(size->height());
        }
        if (shown) {
            body += "\\picwgoal" + shownWidth;
            body += "\\pichgoal" + shownHeight;
        }
        body += '\n';
        const QByteArray hex = attachment.data.toHex();
        // Readers skip line breaks in picture data. Each line holds 64 bytes as 128 digits, and
        // the last one takes what is left: 200 bytes give three full lines and one of 16 digits.
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            body += hex.mid(i, 128);
            body += '\n';
        }
        body += '}';
    }

    // Writes characters that share the same attributes. The steps build on each other: the
    // paragraph is opened first, then the note, the link inside it, the formats and finally the
    // text.
    void BodyWriter::writeRun(const Attributes &attributes, Range range)
    {
        const QStringView text = QStringView(m_text.string()).sliced(range.location, range.length);
        const QVariant attachmentValue = attributes.value(AttachmentAttributeName);
        const bool hasAttachment
            = attachmentValue.isValid() && attachmentValue.canConvert<TextAttachment>();
        const TextAttachment attachment
            = hasAttachment ? attachmentValue.value<TextAttachment>() : TextAttachment();
        // Attachment characters that cannot be written are left out, with their formats.
        auto skipped = [&](qsizetype i) {
            return hasAttachment && text[i] == AttachmentCharacter
                && !canWriteAttachment(attachment, range.location + i);
        };
        // Only a run with an attachment can leave characters out.
        qsizetype written = hasAttachment ? 0 : text.size();
        for (qsizetype i = 0; hasAttachment && i < text.size(); ++i)
            written += skipped(i) ? 0 : 1;
        // Returns before anything is opened, so a run of skipped attachments adds no \pard, link
        // or format to the body.
        if (written == 0)
            return;
        openParagraph(m_current);

        const QVariant noteValue = attributes.value(FootnoteAttributeName);
        std::optional<Footnote> note;
        if (noteValue.isValid() && noteValue.canConvert<Footnote>())
            note = noteValue.value<Footnote>();
        // Consecutive runs with an equal note go on in the same group, so a format change inside a
        // note does not split it.
        if (note != m_note) {
            // Notes hold links, never the other way round.
            closeLink();
            closeFootnote();
            if (note)
                openFootnote(*note);
        }
        QVariant link = attributes.value(LinkAttributeName);
        // A link without a usable address is treated as none, so its text is written without a
        // field.
        if (linkAddress(link).isEmpty())
            link = QVariant();
        if (m_link.isValid() && link != m_link)
            closeLink();
        if (!m_link.isValid() && link.isValid())
            openLink(link);
        // Has to follow the note and link steps, as closing their groups puts back an older
        // m_state and opening a note resets it.
        changeState(stateFor(attributes));

        const TextContext context = m_note ? TextContext::Note : TextContext::Body;
        qsizetype start = 0;
        // Text between attachment characters goes out in one piece. For "ab", an attachment and
        // "cd", the loop writes "ab" and the attachment and sets start to 3; the last call then
        // writes "cd". A skipped attachment still moves start past its character.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!hasAttachment || text[i] != AttachmentCharacter)
                continue;
            appendText(body, text.sliced(start, i - start), context);
            if (!skipped(i))
                writeAttachment(attachment, range.location + i);
            start = i + 1;
        }
        appendText(body, text.sliced(start), context);
    }

} // namespace

RtfWriter::RtfWriter(RtfWriteOptions options)
    : m_options(std::move(options))
{
}

QByteArray RtfWriter::write(
    const AttributedString &text, const QVariantMap &documentAttributes) const
{
    // Each call has its own BodyWriter, so numbers and formats do not carry over from one document
    // to the next.
    BodyWriter body(text, m_options);
    // Most characters are written as they are; the words around them add a little.
    body.body.reserve(text.length() + text.length() / 8 + 64);
    body.write();

    // The code page named here must be the one appendText uses for its \' bytes.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252";
    if (documentAttributes.contains(DocumentAttribute::CocoaVersion))
        out += "\\cocoartf"
            + QByteArray::number(
                documentAttributes.value(DocumentAttribute::CocoaVersion).toLongLong());
    // Each \uN is followed by one character for readers without Unicode.
    out += "\\uc1\n";
    // A reader must know the fonts, colours and lists before the body refers to them by number.
    out += body.fonts.rtf() + '\n';
    out += body.colors.rtf();
    out += body.lists.rtf();
    out += infoGroup(documentAttributes);
    out += documentAttributeWords(documentAttributes);
    out += body.body;
    out += '}';
    return out;
}

} // namespace vx
