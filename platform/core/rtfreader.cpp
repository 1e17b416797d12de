/*
 * Reads RTF bytes into a rich text document: an attributed string, document attributes and the
 * names of pictures that had no data. A tokenizer feeds groups, control words and bytes to
 * RtfParser, which keeps a stack of group states; an opening brace copies the top state and a
 * closing one drops it, so formatting reverts by itself. The destination in the top state decides
 * whether text reaches the document, one of the tables or nothing. Character formats are recorded
 * as text is appended, while paragraph styles are recorded at each paragraph's end and merged when
 * the string is built. RtfReader::read uses a fresh parser for each call and wraps a failure in an
 * Error.
 */
#include "platform/core/rtfreader.h"

#include "platform/core/format.h"
#include "platform/core/hexdigits.h"
#include "platform/core/imagesize.h"
#include "platform/core/readbudget.h"
#include "platform/core/recentvalues.h"
#include "platform/core/rtfcharacterformat.h"
#include "platform/core/rtfcodepage.h"
#include "platform/core/rtflists.h"
#include "platform/core/rtftables.h"
#include "platform/core/rtftokenizer.h"

#include <QDateTime>
#include <QHash>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace vx
{

namespace
{

    // An inch is 1440 twips or 72 points. The default page width of 612 points is therefore 12240
    // twips, or 8.5 inches.
    constexpr double TwipsPerPoint = 20.0;
    // RTF's default page: US Letter.
    constexpr double DefaultPaperWidth = 612.0;
    constexpr double DefaultPaperHeight = 792.0;
    constexpr int MaxTableDepth = RtfTables::MaxDepth;
    constexpr int ListLevels = RtfLists::Levels;

    // The division is done in double, so odd values keep their fraction: 30 twips are 1.5 points.
    double points(int twips)
    {
        return twips / TwipsPerPoint;
    }

    // Where the text of a group goes.
    enum class Destination {
        Body, // the document text (field results and footnotes included)
        FontTable, // {\fonttbl ...}
        FontAlternate, // {\*\falt ...} inside a font entry: the font's family
        ColorTable, // {\colortbl ...}
        ExpandedColorTable, // {\*\expandedcolortbl ...}: precise colours and colour spaces
        ListTable, // {\*\listtable ...}: the list definitions
        ListLevelText, // {\leveltext ...} of a list level
        ListOverrideTable, // {\*\listoverridetable ...}: \lsN to list definitions
        TableProperties, // {\*\nesttableprops ...}: a nested table's row definition
        Info, // {\info ...}: holds the metadata groups
        InfoText, // {\title ...} and its siblings
        InfoTime, // {\creatim ...} and {\revtim ...}
        FieldInstruction, // {\*\fldinst ...}
        Picture, // {\pict ...}
        NeXTGraphic, // {\NeXTGraphic name ...}: a file of the RTFD folder
        // Inner groups inherit this, so everything up to the closing brace of the skipped group is
        // ignored. controlWord returns before looking at the word here, which keeps a skipped
        // group from opening a destination of its own.
        Skip, // everything the reader does not show
    };

    // A group's character formats, with what only reading needs: whether a size was given,
    // and the associated properties and the kind of run that choose what shows.
    struct CharacterFormat : RtfCharacterFormat {
        // \plain assigns a newly constructed value, so the defaults set here are also what \plain
        // goes back to, apart from the font, which characterWord then sets to the document's
        // default.
        CharacterFormat()
            : RtfCharacterFormat(forReading())
        {
        }
        // Lets attributesFor leave the font attribute out for text that names no known font, no
        // size and no bold or italic, instead of stating a size the RTF did not give.
        bool fontSizeSet = false;
        // The associated properties: what right-to-left and double-byte runs show.
        bool associatedBold = false;
        bool associatedItalic = false;
        bool rightToLeftRun = false; // \rtlch (until \ltrch)
        bool doubleByteRun = false; // \dbch (until \loch or \hich)

        // Right-to-left runs show the associated properties. Double-byte runs show either:
        // some writers put the bold of Chinese text in \ab, others in \b.
        bool shownBold() const
        {
            // Example: with \rtlch, \b1 and \ab0 show regular text, since \b is not looked at;
            // with \dbch, \b0 and \ab1 show bold text.
            if (rightToLeftRun)
                return associatedBold;
            return bold || (doubleByteRun && associatedBold);
        }
        bool shownItalic() const
        {
            if (rightToLeftRun)
                return associatedItalic;
            return italic || (doubleByteRun && associatedItalic);
        }
    };

    // Paragraph properties as the words give them. They stay raw until resolved() because words
    // that belong together can come in either order: \slmult changes what an earlier \sl means,
    // and \fi counts from whatever \li ends up as.
    struct ParagraphFormat {
        ParagraphStyle style; // alignment, spacing, line spacing and tab stops as they are read
        int leftIndent = 0; // twips
        int firstIndent = 0; // twips, relative to the left indent
        int rightIndent = 0; // twips from the right margin
        // 0 leaves the line height alone. Otherwise the unit depends on lineRuleMultiple: 240ths
        // of a line when it is set, twips when it is not.
        int lineRule = 0; // \sl
        bool lineRuleMultiple = false;
        int minimumLineHeight = 0; // \slminimum
        // In RTF the alignment word comes before the tab stop it describes, so it waits here for
        // the next \tx or \tb, which uses it and sets it back to left.
        TextAlignment nextTabAlignment = TextAlignment::Left;
        bool inTable = false; // \intbl
        int tableNesting = 0; // \itapN; MaxTableDepth + 1 for any depth beyond
        int listOverride = 0; // \lsN; 0: no list
        int listLevel = 0; // \ilvlN

        // \intbl alone means depth 1, and \itapN with N above 0 counts even without \intbl. Deeper
        // nesting is reported as MaxTableDepth, so the result can be used directly as the level of
        // a table that is kept; ask beyondDeepestTable() to tell the two cases apart.
        int tableDepth() const
        {
            if (!inTable && tableNesting <= 0)
                return 0;
            return std::clamp(tableNesting, 1, MaxTableDepth);
        }

        // In a table nested deeper than tables are kept: its cells and rows are flattened into
        // the cell at the deepest depth kept.
        bool beyondDeepestTable() const { return tableNesting > MaxTableDepth; }

        // Works on a copy and leaves the format as it was, because RTF paragraph properties carry
        // on into the next paragraph until \pard or the end of the group.
        ParagraphStyle resolved() const
        {
            ParagraphStyle s = style;
            s.headIndent = points(leftIndent);
            // Counted from the margin, not from the left indent: \li720\fi-360 gives a head indent
            // of 36 points and a first-line indent of 18. The sum is made in double because two
            // large int values could overflow.
            s.firstLineHeadIndent = (double(leftIndent) + firstIndent) / TwipsPerPoint;
            // A negative value counts inward from the right margin: \ri720 becomes -36 points.
            // Zero is handled apart because negating it would give -0.0.
            s.tailIndent = rightIndent ? -points(rightIndent) : 0.0;
            if (lineRule != 0) {
                // \sl360\slmult1 gives a multiple of 1.5. Without \slmult the value is a height
                // and its sign is dropped, so \sl480 and \sl-480 both give a minimum line height
                // of 24 points.
                if (lineRuleMultiple)
                    s.lineHeightMultiple = lineRule / 240.0;
                else
                    s.minimumLineHeight = points(lineRule < 0 ? -lineRule : lineRule);
            }
            // Comes after the \sl rule so that \slminimum wins when both set a minimum height.
            if (minimumLineHeight != 0)
                s.minimumLineHeight = points(minimumLineHeight);
            return s;
        }
    };

    // Everything that a pair of braces saves and restores. A change made here ends with the group,
    // so whatever has to outlive the group belongs in the parser's own members instead.
    struct GroupState {
        Destination destination = Destination::Body;
        // Set in the group whose word chose the destination and cleared in the copies made for
        // inner groups. Without that, {\title A {\b B} C} would store its title at the first
        // closing brace and lose the C.
        bool startsDestination = false; // the destination ends with this group
        CharacterFormat chars;
        ParagraphFormat paragraph;
        int unicodeSkip = 1; // \ucN
        // Inherited by the groups inside a field result, so differently formatted pieces of one
        // link all carry the address. An invalid QVariant means no link.
        QVariant link; // the address of the field result being read
        QString infoKey; // InfoText and InfoTime: the document attribute
        std::optional<Footnote> footnote; // the note whose text this is
        bool listText = false; // inside {\listtext ...}: a marker that lists make again
        // Set in just the group that opened the marker, so that the marker's range is recorded
        // once, when that group closes, and not at the end of each group inside it.
        bool startsListText = false;
    };

    struct FontEntry {
        QString name;
        QString alternate;
        int codePage = 0; // 0: the document's
        bool fixedPitch = false;
    };

    struct ColorEntry {
        std::optional<Color> color; // none: the automatic colour
        // Tells attributesFor that the colour brings its own alpha, so the separate opacity word
        // of a shadow must not replace it.
        bool precise = false; // from the expanded table (alpha included)
    };

    struct ListLevelDefinition {
        int numberFormat = 0; // \levelnfc
        int startAt = 1;
        // The length stays in the string as its first character, and RtfLists::levelFromRtf
        // receives the string in that form.
        QString text; // {\leveltext}: a length, then characters; 0 to 8 stand for level numbers
    };

    struct ListDefinition {
        // In order of level, the outermost first. listTableWord keeps at most ListLevels entries
        // here, but a list may define fewer, which listsFor makes up for.
        std::vector<ListLevelDefinition> levels;
    };

    // A paragraph as read: where it lies in the text and its style.
    struct ParagraphRecord {
        // Offsets into the builder's text; `end` is exclusive and takes in the line feed that
        // closes the paragraph. Each record starts where the one before it ended, because
        // finishParagraph moves the start to the end of the text each time.
        qsizetype start;
        qsizetype end;
        ParagraphStyle style;
    };

    // Collects text and attribute runs in order; paragraph styles are laid over the runs when
    // the text is built, since RTF decides them at the paragraph mark.
    class AttributedTextBuilder
    {
    public:
        // Also the offset that the next appended text will get. The parser compares it with its
        // paragraph start to tell whether the current paragraph has any text yet.
        qsizetype length() const { return m_text.size(); }

        void append(QStringView text, const Attributes &attributes)
        {
            if (text.isEmpty())
                return;
            // Text in the same formats lengthens the last run, so the number of runs grows with
            // changes of format and not with the number of tokens. Empty text returned earlier, so
            // no run of length 0 comes about, and the runs cover the text in order without gaps.
            if (!m_runs.empty() && m_runs.back().attributes == attributes)
                m_runs.back().length += text.size();
            else
                m_runs.push_back({ m_text.size(), text.size(), attributes });
            m_text.append(text);
        }

        // Takes out text near the end; nothing after `from` may have been recorded elsewhere.
        void remove(qsizetype from, qsizetype to)
        {
            // An empty or reversed range, or one that reaches past the text, changes nothing.
            if (from >= to || to > m_text.size())
                return;
            const qsizetype removed = to - from;
            m_text.remove(from, removed);
            // Only the runs at the end (those of the paragraph being read) change.
            size_t first = m_runs.size();
            // Walks back from the last run and stops at the first one that ends at or before
            // `from`. The work thus depends on how much text follows that point and not on the
            // length of the document.
            while (first > 0 && m_runs[first - 1].start + m_runs[first - 1].length > from)
                --first;
            const std::vector<Run> tail(m_runs.begin() + qsizetype(first), m_runs.end());
            m_runs.erase(m_runs.begin() + qsizetype(first), m_runs.end());
            for (const Run &run : tail) {
                // Example: taking out 5 to 8 from runs 0 to 6 and 6 to 10. The first run's end
                // becomes max(5, 6 - 3) = 5. The second run's start becomes max(5, 6 - 3) = 5 and
                // its end max(5, 10 - 3) = 7. The runs 0 to 5 and 5 to 7 again cover the 7
                // characters that are left.
                const qsizetype start
                    = run.start < from ? run.start : std::max(from, run.start - removed);
                const qsizetype runEnd = run.start + run.length;
                const qsizetype end = runEnd <= from ? runEnd : std::max(from, runEnd - removed);
                // A run that lay wholly inside the removed range shrinks to nothing and is
                // dropped.
                if (end <= start)
                    continue;
                // Two runs of equal formats may become neighbours once the text between them is
                // gone; they are joined as append would have joined them.
                if (!m_runs.empty() && m_runs.back().attributes == run.attributes
                    && m_runs.back().start + m_runs.back().length == start)
                    m_runs.back().length += end - start;
                else
                    m_runs.push_back({ start, end - start, run.attributes });
            }
        }

        // The text, with each paragraph's style laid over it (records are in text order and
        // do not overlap). The characters are shared, not copied: the attributes are laid over
        // them piece by piece in text order, so each piece only splits the last run. Pieces of
        // the same formats in paragraphs of the same style share one set of attributes.
        AttributedString build(const std::vector<ParagraphRecord> &paragraphs) const
        {
            AttributedString result(m_text);
            // One combination already made: the run's attributes and the paragraph style serve as
            // the key, and `attributes` is the result that later pieces with the same pair can
            // share.
            struct Styled {
                Attributes run;
                ParagraphStyle style;
                Attributes attributes;
            };
            RecentValues<Styled> styled;
            const auto withStyle = [&](const Attributes &run, const ParagraphStyle &style) {
                return styled
                    .find(
                        [&](const Styled &known) {
                            return known.run == run && known.style == style;
                        },
                        [&] {
                            Attributes attributes = run;
                            attributes.insert(
                                ParagraphStyleAttributeName, QVariant::fromValue(style));
                            return Styled { run, style, attributes };
                        })
                    .attributes;
            };
            // One index is enough for all the runs, because runs and paragraphs are both in text
            // order. It only moves forward, so the merge is a single pass over the two lists.
            size_t p = 0;
            for (const Run &run : m_runs) {
                qsizetype position = run.start;
                const qsizetype end = run.start + run.length;
                // Cuts a run wherever a paragraph begins or ends. A run from 0 to 10 over
                // paragraphs 0 to 4 and 4 to 10 gives the pieces 0 to 4 and 4 to 10, each with its
                // own paragraph style.
                while (position < end) {
                    while (p < paragraphs.size() && paragraphs[p].end <= position)
                        ++p;
                    const Attributes *attributes = &run.attributes;
                    Attributes withParagraph;
                    qsizetype pieceEnd = end;
                    // Inside a paragraph the piece ends with it at the latest; in front of one it
                    // ends where that paragraph starts; after the last one it takes the rest of
                    // the run. In each case pieceEnd lies beyond position, which is what makes the
                    // loop end.
                    if (p < paragraphs.size() && paragraphs[p].start <= position) {
                        pieceEnd = std::min(end, paragraphs[p].end);
                        // A default style says nothing, so the run's own attributes are used as
                        // they are and plain text gets no paragraph attribute.
                        if (paragraphs[p].style != ParagraphStyle()) {
                            withParagraph = withStyle(run.attributes, paragraphs[p].style);
                            attributes = &withParagraph;
                        }
                    } else if (p < paragraphs.size()) {
                        pieceEnd = std::min(end, paragraphs[p].start);
                    }
                    if (!attributes->isEmpty())
                        result.setAttributes(*attributes, Range::fromBounds(position, pieceEnd));
                    position = pieceEnd;
                }
            }
            return result;
        }

    private:
        struct Run {
            qsizetype start;
            qsizetype length;
            Attributes attributes;
        };
        QString m_text;
        std::vector<Run> m_runs;
    };

    // A HYPERLINK field instruction's address: HYPERLINK "url" or HYPERLINK \l "anchor", with
    // optional switches.
    QVariant linkFromFieldInstruction(const QString &instruction)
    {
        // Splits the instruction at white space. Quotes hold a token with spaces together and are
        // not part of it, and a backslash inside quotes makes the next character literal, so
        // "a\"b" is the token a"b. Outside quotes a backslash is an ordinary character, which
        // keeps switches such as \l whole.
        QStringList tokens;
        const QString text = instruction.trimmed();
        qsizetype i = 0;
        while (i < text.size()) {
            if (text[i].isSpace()) {
                ++i;
                continue;
            }
            QString token;
            if (text[i] == u'"') {
                ++i;
                while (i < text.size() && text[i] != u'"') {
                    if (text[i] == u'\\' && i + 1 < text.size())
                        ++i;
                    token.append(text[i++]);
                }
                // Steps over the closing quote. If the quote is missing, i ends up one past the
                // size, which the loop conditions allow for.
                ++i;
            } else {
                while (i < text.size() && !text[i].isSpace())
                    token.append(text[i++]);
            }
            tokens.append(token);
        }
        if (tokens.isEmpty() || tokens.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
            return {};
        QString address;
        QString anchor;
        for (qsizetype t = 1; t < tokens.size(); ++t) {
            const QString &token = tokens[t];
            // A backslash and one letter are a switch. Those with an argument must take the next
            // token along, or a tool tip would be read as the address. Example: HYPERLINK "a" \o
            // "tip" \l "b" gives the address a and the anchor b, joined below as a#b. Switches not
            // named here are passed over without an argument.
            if (token.size() == 2 && token[0] == u'\\') {
                const QChar option = token[1].toLower();
                if (option == u'l' && t + 1 < tokens.size())
                    anchor = tokens[++t];
                else if ((option == u'o' || option == u't') && t + 1 < tokens.size())
                    ++t; // tool tip or target frame: not part of the address
                continue;
            }
            // The first token that is neither a switch nor a switch's argument is the address;
            // further ones are ignored.
            if (address.isEmpty())
                address = token;
        }
        // With no address in front of it the anchor alone gives #b, a place in the same document.
        if (!anchor.isEmpty())
            address += u'#' + anchor;
        if (address.isEmpty())
            return {};
        // An address that is no URL stays a link by its text.
        const QUrl url(address);
        if (url.isValid() && !url.isEmpty())
            return QVariant(url);
        return QVariant(address);
    }

    class RtfParser
    {
    public:
        // The options are kept by reference and must outlive the parser; RtfReader::read passes
        // its own member. A sourceSize that is not negative takes the place of the size of the
        // data as the measure for the budget.
        RtfParser(QByteArrayView data, const RtfReadOptions &options)
            : m_tokens(data, options.maxBinaryLength)
            , m_options(options)
            , m_budget(options.sourceSize >= 0 ? options.sourceSize : data.size())
        {
        }

        // Good for one call on each parser: it uses up the tokens and does not reset the tables.
        // `error` must not be null, since a failure writes to it without a check.
        std::optional<RichTextDocument> run(QString *error);

    private:
        // Valid from the moment run has read the header, as the outermost group is finished by run
        // and not popped. The reference must not be kept across pushGroup or popGroup, which
        // change the vector it points into.
        GroupState &top() { return m_groups.back(); }
        bool fail(const QString &message, qsizetype offset);

        bool pushGroup(qsizetype offset);
        void popGroup();
        void finishDestination();
        // Ends the paragraph being read; `depth` is how deep in tables it lies.
        void finishParagraph(int depth);
        QList<TextList> listsFor(const ParagraphFormat &paragraph);

        void controlWord(QByteArrayView word, bool hasParameter, int parameter);
        // The word functions that return bool tell whether they took the word, so that controlWord
        // can offer it to the next one. Those that return void receive whatever words occur inside
        // their destination and ignore the ones they do not know.
        bool documentWord(QByteArrayView word, bool hasParameter, int parameter);
        bool characterWord(QByteArrayView word, bool hasParameter, int parameter);
        bool paragraphWord(QByteArrayView word, bool hasParameter, int parameter);
        bool specialCharacterWord(QByteArrayView word);
        bool destinationWord(QByteArrayView word, bool ignorable);
        void fontTableWord(QByteArrayView word, bool hasParameter, int parameter);
        void commitFontEntry();
        void colorTableWord(QByteArrayView word, bool hasParameter, int parameter);
        void listTableWord(QByteArrayView word, bool hasParameter, int parameter);
        void listOverrideWord(QByteArrayView word, int parameter);
        void infoTimeWord(QByteArrayView word, int parameter);
        void pictureWord(QByteArrayView word, bool hasParameter, int parameter);
        // The size a picture is shown at, from the picture's words and its data.
        void sizePicture(TextAttachment &attachment) const;
        void controlSymbol(char symbol);

        // Cells and rows end at \cell and \row (\nestcell and \nestrow inside other tables);
        // a table ends with the first paragraph outside it.
        void endCell(int level);
        void endRow(int level);
        int tableLevel() const;

        void addBytes(QByteArrayView bytes);
        void flushBytes();
        void emitText(const QString &text);
        void emitBodyText(QStringView text);
        void emitAttachment(const TextAttachment &attachment);
        void unicodeCharacter(int value);

        int currentCodePage() const;
        const Attributes &currentAttributes();
        Attributes attributesFor(const GroupState &state) const;
        std::optional<Color> colorAt(int index) const;
        void setDestination(Destination destination);

        RtfTokenizer m_tokens;
        const RtfReadOptions &m_options;
        RtfTextDecoder m_decoder;
        std::vector<GroupState> m_groups;

        AttributedTextBuilder m_text;
        // What the text and its pictures may cost; the reading stops once it is spent.
        ReadBudget m_budget;
        QStringList m_leftOutPictures;
        // The table reader knows these records by their index and sets cell blocks on them later
        // through the callback below, so records are added at the end and not removed or
        // reordered.
        std::vector<ParagraphRecord> m_paragraphs;
        QVariantMap m_documentAttributes;
        // Where the paragraph being read begins; equal to the length of the text while the
        // paragraph is still empty.
        qsizetype m_paragraphStart = 0;
        Attributes m_attributes;
        // Must be set when something changes that attributesFor reads: the top group, its
        // character format, link or note, or the colour table. Text that follows a change without
        // it would be recorded in the old formats.
        bool m_attributesDirty = true;
        RecentValues<Attributes> m_recentAttributes;

        int m_documentCodePage = RtfCodePage::Ansi;
        int m_defaultFont = -1;
        QHash<int, FontEntry> m_fonts;
        // \cfN and its relatives index this directly. Entry 0 is commonly the automatic colour,
        // written as a bare semicolon.
        std::vector<ColorEntry> m_colors;

        // Bytes not decoded yet, all of them in m_pendingCodePage. A double-byte character can
        // arrive as two \'xx tokens, or as one \'xx and a plain letter, so decoding token by token
        // would break it.
        QByteArray m_pendingBytes;
        int m_pendingCodePage = 0;
        int m_skipRemaining = 0; // characters still to skip after \uN
        // True from \* until the control word after it, which reads and clears it. Any other token
        // in between cancels it (see run).
        bool m_ignorableNext = false;
        int m_dropPlaceholderDepth
            = -1; // group depth whose next character may be the ¬ placeholder

        // Font table entry being read.
        int m_fontNumber = -1;
        FontEntry m_fontEntry;
        // Set by \fN and cleared by the entry's semicolon. While it is set, the end of the group
        // still has an entry to store.
        bool m_fontEntryOpen = false;

        // Colour table entry being read.
        int m_red = -1;
        int m_green = -1;
        int m_blue = -1;
        // The entry of m_colors that the next semicolon in the expanded table refines. It moves on
        // even when an entry gives no colour, so the two tables stay in step.
        int m_expandedIndex = 0;
        std::optional<Color> m_expandedColor;
        enum class ColorSpace { None, Rgb, DeviceRgb, Grey } m_expandedSpace = ColorSpace::None;
        std::vector<double> m_components;

        // Lists.
        std::vector<ListDefinition> m_lists;
        // A paragraph finds its list in three steps: \lsN gives a \listid through m_listOverrides,
        // the \listid gives an index through this hash, and the index gives the definition in
        // m_lists.
        QHash<qint64, size_t> m_listIndexes; // by \listid
        QHash<int, qint64> m_listOverrides; // \lsN -> \listid
        // The override being read. It is stored when the next \listoverride or the end of the
        // table comes, and not at \ls or \listid, because either of the two may come first.
        int m_overrideNumber = 0;
        qint64 m_overrideList = 0;
        bool m_overrideOpen = false;
        QHash<int, QList<TextList>> m_resolvedLists; // \lsN -> its levels
        qsizetype m_listTextStart = 0;
        // Markers in text order. They go into the text like anything else, because \ls may follow
        // the marker: only at the paragraph's end is it known whether a list replaces them.
        std::vector<std::pair<qsizetype, qsizetype>> m_listTexts; // in the current paragraph

        // Called with an index into m_paragraphs and a table level that counts from 1. Blocks lie
        // from the outermost table inwards, so level 1 is at index 0. The list grows as needed,
        // and an outer entry stays at its default until its own cell is reported.
        RtfTables::TableReader m_tables { [this](size_t paragraph, int level,
                                              const TextTableBlock &cell) {
            QList<TextTableBlock> &cells = m_paragraphs[paragraph].style.textBlocks;
            if (cells.size() < level)
                cells.resize(level);
            cells[level - 1] = cell;
        } };

        qint64 m_noteCount = 0;
        bool m_keepEmptyParagraph = false; // {\*\vxemptyparagraph} in the paragraph

        // Other destinations being read.
        QString m_destinationText;
        int m_time[6] = { 0, 0, 0, 0, 0, 0 }; // yr mo dy hr min sec
        enum class PictureKind { None, Png, Jpeg, Other } m_pictureKind = PictureKind::None;
        QByteArray m_pictureData;
        // The first hexadecimal digit of a byte whose second digit has not come yet, or -1. It
        // outlives a single call because a token may end between the two digits.
        int m_pictureNibble = -1;
        // The shown size of a picture or an RTFD file's picture: the goal in twips (\picwgoal,
        // \width), scaled in percent (\picscalex); -1 where the RTF does not say.
        struct PictureSize {
            int goalWidth = -1;
            int goalHeight = -1;
            int scaleX = -1;
            int scaleY = -1;
        } m_pictureSize;
        // The name ends at the first control word after it; from then on text in the group is no
        // longer added to the name.
        bool m_graphicNameComplete = false;
        // \field adds an entry, \fldinst fills the last one and \fldrslt reads it. In RTF the
        // instruction comes before the result, so the address is known before the linked text
        // arrives.
        std::vector<QString> m_fieldInstructions;

        // Width and height come as separate words and either may be missing, so the sizes are put
        // together at the end of the document. -1 means not given.
        qint64 m_paperWidth = -1;
        qint64 m_paperHeight = -1;
        qint64 m_viewWidth = -1;
        qint64 m_viewHeight = -1;

        QString m_error;
    };

    bool RtfParser::fail(const QString &message, qsizetype offset)
    {
        // The first message is kept, as it is the one nearest to the cause. The result is false in
        // every case, so a caller can fail and return in one statement.
        if (m_error.isEmpty())
            m_error = format("%@ (at byte %lld)", message, qint64(offset));
        return false;
    }

    std::optional<RichTextDocument> RtfParser::run(QString *error)
    {
        auto failed = [&]() -> std::optional<RichTextDocument> {
            *error = m_error;
            return std::nullopt;
        };

        // A file begins {\rtf1, which arrives as a group start and the word rtf with a parameter.
        // The parameter is not looked at.
        const RtfToken open = m_tokens.next();
        const RtfToken header = m_tokens.next();
        if (open.kind != RtfToken::Kind::GroupStart || header.kind != RtfToken::Kind::ControlWord
            || !isWord(header.word, "rtf")) {
            fail(QStringLiteral("The data does not begin with {\\rtf"), 0);
            return failed();
        }
        // Made by hand, since pushGroup copies the top of the stack and needs one to be there.
        m_groups.emplace_back();
        m_documentAttributes.insert(DocumentAttribute::DocumentType, QString(RtfDocumentType));

        for (;;) {
            const RtfToken token = m_tokens.next();
            // The tokenizer reports trouble through error() and not through the token, so it has
            // to be asked before the token is used.
            if (!m_tokens.error().isEmpty()) {
                m_error = m_tokens.error();
                return failed();
            }
            // Checked before the token is taken: the text made so far stays within the budget.
            if (m_budget.exceeded()) {
                fail(m_budget.reason(), token.offset);
                return failed();
            }
            // \* counts for the control word directly after it. A control word leaves the flag for
            // controlWord to read, and \* itself is about to set it; any other token, such as text
            // or a brace, ends its effect.
            if (token.kind != RtfToken::Kind::ControlSymbol || token.parameter != '*') {
                if (token.kind != RtfToken::Kind::ControlWord)
                    m_ignorableNext = false;
            }
            switch (token.kind) {
            // A complete document returns at its last closing brace, further down. Reaching the
            // end of the data here means that at least one group is still open.
            case RtfToken::Kind::End:
                fail(QStringLiteral("The RTF data ends before all its groups are closed"),
                    token.offset);
                return failed();
            case RtfToken::Kind::GroupStart:
                // The waiting bytes belong to the group they were read in. They have to be decoded
                // before the stack changes, or they would get the destination and formats of
                // another group.
                flushBytes();
                if (!pushGroup(token.offset))
                    return failed();
                break;
            case RtfToken::Kind::GroupEnd:
                flushBytes();
                // The brace that closes the first group ends the document, and nothing after it is
                // read. That group is not popped, because finishParagraph still takes the last
                // paragraph's format from it.
                if (m_groups.size() == 1) {
                    finishDestination();
                    // A last paragraph without its mark cannot end a table cell.
                    finishParagraph(0);
                    // Has to come before the text is built: build copies the paragraph styles, so
                    // a cell block set on a record afterwards would not reach the document.
                    m_tables.closeTablesDeeperThan(0);
                    RichTextDocument document { m_text.build(m_paragraphs), m_documentAttributes,
                        m_leftOutPictures };
                    // One side is enough, the other takes its default: \paperw11906 alone gives
                    // 595.3 by 792 points.
                    if (m_paperWidth >= 0 || m_paperHeight >= 0) {
                        document.documentAttributes.insert(DocumentAttribute::PaperSize,
                            QSizeF(m_paperWidth >= 0 ? points(m_paperWidth) : DefaultPaperWidth,
                                m_paperHeight >= 0 ? points(m_paperHeight) : DefaultPaperHeight));
                    }
                    // There is no default for the view, so a side that is missing or negative
                    // counts as 0.
                    if (m_viewWidth >= 0 || m_viewHeight >= 0) {
                        document.documentAttributes.insert(DocumentAttribute::ViewSize,
                            QSizeF(points(std::max<qint64>(m_viewWidth, 0)),
                                points(std::max<qint64>(m_viewHeight, 0))));
                    }
                    return document;
                }
                popGroup();
                break;
            case RtfToken::Kind::ControlWord:
                if (m_skipRemaining > 0) {
                    --m_skipRemaining;
                    break;
                }
                // Text in front of the word has to be recorded in the formats it was written in,
                // before the word can change them.
                flushBytes();
                controlWord(token.word, token.hasParameter, token.parameter);
                break;
            case RtfToken::Kind::ControlSymbol:
                if (m_skipRemaining > 0) {
                    --m_skipRemaining;
                    break;
                }
                flushBytes();
                controlSymbol(char(token.parameter));
                break;
            case RtfToken::Kind::HexByte: {
                if (m_skipRemaining > 0) {
                    --m_skipRemaining;
                    break;
                }
                const char byte = char(token.parameter);
                // Neither this case nor plain text flushes: bytes that follow one another must
                // stay together until the decoder can see whole characters.
                addBytes(QByteArrayView(&byte, 1));
                break;
            }
            case RtfToken::Kind::Text: {
                QByteArrayView bytes = token.word;
                // Text is skipped byte by byte. With one character left to skip, the token ?abc
                // leaves abc; a token that is shorter than the count is used up and the rest of
                // the count carries on to the next token.
                if (m_skipRemaining > 0) {
                    const qsizetype skipped = std::min<qsizetype>(m_skipRemaining, bytes.size());
                    m_skipRemaining -= int(skipped);
                    bytes = bytes.sliced(skipped);
                }
                addBytes(bytes);
                break;
            }
            case RtfToken::Kind::Binary:
                if (m_skipRemaining > 0) {
                    --m_skipRemaining;
                    break;
                }
                flushBytes();
                // Binary data is taken as it stands, without hexadecimal decoding. Outside a
                // picture it is dropped.
                if (top().destination == Destination::Picture)
                    m_pictureData.append(token.word);
                break;
            }
        }
    }

    bool RtfParser::pushGroup(qsizetype offset)
    {
        // The count includes the outermost group. The limit also bounds the memory of the stack,
        // as each level holds a full copy of the state.
        if (qsizetype(m_groups.size()) >= m_options.maxNestingDepth)
            return fail(
                format("RTF groups are nested deeper than %d levels", m_options.maxNestingDepth),
                offset);
        GroupState state = top();
        state.startsDestination = false;
        state.startsListText = false;
        m_groups.push_back(std::move(state));
        m_skipRemaining = 0;
        m_attributesDirty = true;
        return true;
    }

    void RtfParser::popGroup()
    {
        // True for a group inside the font table, but not for the table's own group, whose parent
        // has another destination. The second entry from the top exists because run finishes the
        // outermost group itself and calls this with at least two groups open.
        const bool entryGroup = top().destination == Destination::FontTable
            && m_groups[m_groups.size() - 2].destination == Destination::FontTable;
        // Has to happen while the group is still on the stack: finishDestination reads its state,
        // and emitAttachment searches from it down to the text around a picture.
        if (top().startsDestination)
            finishDestination();
        else if (entryGroup && m_fontEntryOpen)
            // A font entry written as its own group may leave out the closing semicolon.
            emitText(QStringLiteral(";"));
        // run has flushed the waiting bytes by now, so the length of the text takes in the
        // marker's last characters.
        if (top().startsListText)
            m_listTexts.emplace_back(m_listTextStart, m_text.length());
        if (m_dropPlaceholderDepth >= qsizetype(m_groups.size()))
            m_dropPlaceholderDepth = -1;
        m_groups.pop_back();
        m_skipRemaining = 0;
        m_attributesDirty = true;
    }

    void RtfParser::setDestination(Destination destination)
    {
        GroupState &state = top();
        // A destination opens its own group; a second one in the same group is not RTF and
        // would cut short the first one.
        if (state.startsDestination)
            return;
        // An inner group inherits the destination but not the flag, so it can still open one of
        // its own, as {\*\falt ...} does inside the font table.
        state.destination = destination;
        state.startsDestination = true;
        // Skipped groups may sit inside a destination that is still collecting its text.
        if (destination != Destination::Skip)
            m_destinationText.clear();
    }

    void RtfParser::finishDestination()
    {
        GroupState &state = top();
        // A group that merely inherited its destination has nothing to finish. The collected text
        // is taken as it is now, so callers flush the waiting bytes first.
        if (!state.startsDestination)
            return;
        switch (state.destination) {
        case Destination::FontTable:
            // The last font may lack its semicolon. Sending one through emitText stores the entry
            // in the same way as a written one.
            if (m_fontEntryOpen)
                emitText(QStringLiteral(";"));
            break;
        case Destination::FontAlternate:
            m_fontEntry.alternate = m_destinationText.trimmed();
            break;
        case Destination::ListLevelText:
            // The text belongs to the \listlevel read last; the checks cover a \leveltext that
            // comes before any list or level.
            if (!m_lists.empty() && !m_lists.back().levels.empty())
                m_lists.back().levels.back().text = m_destinationText;
            break;
        case Destination::ListOverrideTable:
            // No further \listoverride follows the last entry, so the end of the table has to
            // store it.
            if (m_overrideOpen)
                m_listOverrides.insert(m_overrideNumber, m_overrideList);
            m_overrideOpen = false;
            break;
        case Destination::InfoText: {
            const QString text = m_destinationText.trimmed();
            if (state.infoKey == QLatin1String(DocumentAttribute::Keywords)) {
                QStringList keywords;
                // Blank parts are dropped and the others trimmed: "a, b,,c" becomes the list a, b,
                // c. The other info texts are stored as one string.
                for (const QString &keyword : text.split(u',', Qt::SkipEmptyParts)) {
                    if (!keyword.trimmed().isEmpty())
                        keywords.append(keyword.trimmed());
                }
                m_documentAttributes.insert(state.infoKey, keywords);
            } else if (!state.infoKey.isEmpty()) {
                m_documentAttributes.insert(state.infoKey, text);
            }
            break;
        }
        case Destination::InfoTime: {
            // Parts that were not given are 0. A missing month or day therefore makes the date
            // invalid and no attribute is set, while a missing time of day is midnight.
            const QDate date(m_time[0], m_time[1], m_time[2]);
            const QTime time(m_time[3], m_time[4], m_time[5]);
            if (date.isValid() && time.isValid())
                m_documentAttributes.insert(state.infoKey, QDateTime(date, time));
            break;
        }
        case Destination::FieldInstruction:
            if (!m_fieldInstructions.empty())
                m_fieldInstructions.back() = m_destinationText;
            break;
        case Destination::Picture:
            // Pictures of any other kind add nothing to the text; their data is just dropped
            // below.
            if (m_pictureKind == PictureKind::Png || m_pictureKind == PictureKind::Jpeg) {
                // Only data that is what the picture says it is becomes an image.
                const bool valid = m_pictureKind == PictureKind::Png
                    ? m_pictureData.startsWith("\x89PNG\r\n\x1a\n")
                    : m_pictureData.startsWith("\xFF\xD8");
                if (valid) {
                    const bool png = m_pictureKind == PictureKind::Png;
                    TextAttachment attachment { png ? QStringLiteral("image.png")
                                                    : QStringLiteral("image.jpg"),
                        m_pictureData };
                    sizePicture(attachment);
                    emitAttachment(attachment);
                }
            }
            m_pictureData.clear();
            m_pictureKind = PictureKind::None;
            break;
        case Destination::NeXTGraphic: {
            const QString name = m_destinationText.trimmed();
            if (!name.isEmpty()) {
                std::optional<QByteArray> data;
                // Without a loader no reference can be resolved, so each name ends up among the
                // left-out pictures, once however often it is used.
                if (m_options.attachmentLoader)
                    data = m_options.attachmentLoader(name);
                // A reference whose file is not there is no picture: an attachment without
                // its data would be saved as an empty file of its name.
                if (data && !data->isEmpty()) {
                    TextAttachment attachment { name, *data };
                    sizePicture(attachment);
                    emitAttachment(attachment);
                } else if (!m_leftOutPictures.contains(name)) {
                    m_leftOutPictures.append(name);
                }
                m_dropPlaceholderDepth = qsizetype(m_groups.size()) - 1;
            }
            break;
        }
        default:
            break;
        }
        state.startsDestination = false;
    }

    void RtfParser::finishParagraph(int depth)
    {
        // The style comes from the group open at the mark and not from where the paragraph began.
        // Callers append the closing line feed first, so that it lies inside the paragraph.
        const ParagraphFormat &format = top().paragraph;
        QList<TextList> lists = listsFor(format);
        // A list makes its own markers; the ones written for other readers go.
        if (!lists.isEmpty()) {
            // Goes from the last marker back to the first: taking out a later range does not move
            // the offsets of the earlier ones still to be removed.
            for (auto it = m_listTexts.rbegin(); it != m_listTexts.rend(); ++it) {
                // A marker that began before this paragraph lies in text that is already recorded,
                // whose offsets must not move.
                if (it->first >= m_paragraphStart)
                    m_text.remove(it->first, it->second);
            }
        }
        m_listTexts.clear();
        // Checked after the markers are gone. With no characters left there is nothing to carry a
        // style, so no record is made.
        if (m_text.length() > m_paragraphStart) {
            ParagraphStyle style = format.resolved();
            style.textLists = std::move(lists);
            m_paragraphs.push_back({ m_paragraphStart, m_text.length(), std::move(style) });
            // Each record is reported with its index, because that index is how the table reader
            // names the paragraph when it hands back a cell's block.
            m_tables.addParagraph(m_paragraphs.size() - 1, depth);
        }
        m_paragraphStart = m_text.length();
        m_keepEmptyParagraph = false;
    }

    // The list levels of a paragraph with \lsN\ilvlM; none when N names no list.
    QList<TextList> RtfParser::listsFor(const ParagraphFormat &paragraph)
    {
        const int number = paragraph.listOverride;
        if (number <= 0 || !m_listOverrides.contains(number))
            return {};
        auto resolved = m_resolvedLists.constFind(number);
        if (resolved == m_resolvedLists.constEnd()) {
            // Looked up once for each \lsN, at its first use. A \listid without a definition gives
            // an empty list of levels, and that answer is remembered as well.
            const auto index = m_listIndexes.constFind(m_listOverrides.value(number));
            const ListDefinition *definition
                = index == m_listIndexes.constEnd() ? nullptr : &m_lists[*index];
            QList<TextList> levels;
            if (definition) {
                for (int level = 0; level < ListLevels; ++level) {
                    if (size_t(level) < definition->levels.size()) {
                        const ListLevelDefinition &known = definition->levels[size_t(level)];
                        levels.append(RtfLists::levelFromRtf(
                            known.numberFormat, known.startAt, known.text, level, number));
                    } else {
                        // A definition with fewer levels than RTF allows is filled up with copies
                        // of its last level, so any \ilvl within range finds one. A definition
                        // without levels is filled with default ones.
                        TextList list = levels.isEmpty() ? TextList() : levels.last();
                        list.identifier = number;
                        levels.append(list);
                    }
                }
            }
            resolved = m_resolvedLists.insert(number, levels);
        }
        if (resolved->isEmpty())
            return {};
        // A paragraph carries its own level and those above it: \ilvl0 gives one entry, \ilvl2 the
        // first three.
        return resolved->mid(0, std::clamp(paragraph.listLevel, 0, ListLevels - 1) + 1);
    }

    // The depth of the table whose row definition the words describe.
    int RtfParser::tableLevel() const
    {
        // Definition words in the text describe the outermost table, level 1. A nested table has
        // its own in {\*\nesttableprops ...}, which means level 2 at least, even if the paragraph
        // does not state its depth.
        const GroupState &state = m_groups.back();
        return state.destination == Destination::TableProperties
            ? std::max(2, state.paragraph.tableDepth())
            : 1;
    }

    void RtfParser::endCell(int level)
    {
        const bool empty = m_text.length() == m_paragraphStart;
        if (empty && m_tables.isCoveredCell(level)) {
            // The cell above reaches down here; this cell has no text of its own.
            m_tables.endCell(level, true);
            return;
        }
        // A cell that ends right after a table inside it has no paragraph of its own, unless
        // the paragraph says it is one.
        if (!(empty && !m_keepEmptyParagraph && m_tables.endsWithInnerTable(level))) {
            // Calls emitBodyText directly, because \nestrow can lead here from inside the table
            // properties, where emitText would drop the line feed. An empty cell thereby still
            // gets a paragraph of one character to hold its block.
            emitBodyText(u"\n");
            finishParagraph(level);
        }
        // The mark was meant for this cell and must not reach the next one, even when no paragraph
        // was made here.
        m_keepEmptyParagraph = false;
        m_tables.endCell(level, false);
    }

    void RtfParser::endRow(int level)
    {
        if (!m_tables.isOpen(level))
            return;
        // Text between the last cell mark and the row mark belongs to a cell whose mark is
        // missing; ending that cell first keeps the text in the row. The depth test leaves out a
        // paragraph that lies further out than this table.
        if (m_text.length() > m_paragraphStart && top().paragraph.tableDepth() >= level)
            endCell(level);
        m_tables.endRow(level);
    }

    int RtfParser::currentCodePage() const
    {
        // A font's name is written in the code page of its own entry, which is not in m_fonts yet.
        // Other text uses the page of its font, and the document's when the font is unknown or
        // names none.
        const GroupState &state = m_groups.back();
        if (state.destination == Destination::FontTable && m_fontEntry.codePage)
            return m_fontEntry.codePage;
        const auto font = m_fonts.constFind(state.chars.font);
        if (font != m_fonts.constEnd() && font->codePage)
            return font->codePage;
        return m_documentCodePage;
    }

    void RtfParser::addBytes(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        switch (top().destination) {
        // These destinations are described by words alone, so their text is dropped before any
        // decoding.
        case Destination::Skip:
        case Destination::Info:
        case Destination::InfoTime:
        case Destination::ListTable:
        case Destination::ListOverrideTable:
        case Destination::TableProperties:
            return;
        case Destination::Picture:
            // Picture data is hexadecimal text; anything else in it is layout.
            for (char c : bytes) {
                const int value = hexDigitValue(uchar(c));
                if (value < 0)
                    continue;
                // Two digits make a byte: for 4F, the 4 waits here until F arrives, and 4 * 16 +
                // 15 gives 79.
                if (m_pictureNibble < 0) {
                    m_pictureNibble = value;
                } else {
                    m_pictureData.append(char(m_pictureNibble * 16 + value));
                    m_pictureNibble = -1;
                }
            }
            return;
        default:
            break;
        }
        // Both being empty marks the first byte of the level text. For \'02\'00.; the string
        // begins with the character 2, the length; the 0 for the level number, the full stop and
        // the semicolon then follow as ordinary bytes.
        if (top().destination == Destination::ListLevelText && m_destinationText.isEmpty()
            && m_pendingBytes.isEmpty()) {
            // A level text begins with its length: a number, not a character of the code page.
            m_destinationText.append(QChar(char16_t(quint8(bytes[0]))));
            bytes = bytes.sliced(1);
            if (bytes.isEmpty())
                return;
        }
        const int codePage = currentCodePage();
        // The buffer is decoded in one go with one code page, so bytes of another page must not
        // join it.
        if (!m_pendingBytes.isEmpty() && codePage != m_pendingCodePage)
            flushBytes();
        m_pendingCodePage = codePage;
        m_pendingBytes.append(bytes);
    }

    void RtfParser::flushBytes()
    {
        if (m_pendingBytes.isEmpty())
            return;
        QString text;
        m_decoder.decode(m_pendingCodePage, m_pendingBytes, text);
        m_pendingBytes.clear();
        emitText(text);
    }

    void RtfParser::emitText(const QString &text)
    {
        GroupState &state = top();
        switch (state.destination) {
        case Destination::Body:
            emitBodyText(text);
            break;
        case Destination::FontTable:
            for (QChar c : text) {
                // A name may arrive in several pieces and is collected until its semicolon. In
                // {\f0\fswiss Helvetica;} the semicolon stores Helvetica as font 0. Text collected
                // without a \fN before it is thrown away at the semicolon.
                if (c != u';') {
                    m_fontEntry.name.append(c);
                    continue;
                }
                if (m_fontEntryOpen)
                    commitFontEntry();
                m_fontEntryOpen = false;
                m_fontEntry = FontEntry();
            }
            break;
        case Destination::ColorTable:
            for (QChar c : text) {
                if (c != u';')
                    continue;
                ColorEntry entry;
                // -1 in all three means that no component was written: the entry is the automatic
                // colour and not black. Once one is given, the others count as 0 through the
                // clamp, so \red255; is pure red.
                if (m_red >= 0 || m_green >= 0 || m_blue >= 0) {
                    entry.color = Color::calibratedRgb(std::clamp(m_red, 0, 255) / 255.0,
                        std::clamp(m_green, 0, 255) / 255.0, std::clamp(m_blue, 0, 255) / 255.0);
                }
                // Added even without a colour, because \cfN counts each entry of the table.
                m_colors.push_back(entry);
                m_red = m_green = m_blue = -1;
                m_attributesDirty = true;
            }
            break;
        case Destination::ExpandedColorTable:
            for (QChar c : text) {
                if (c != u';')
                    continue;
                const auto component = [&](size_t i, double fallback) {
                    // Components are limited to 0 to 1, and a missing one takes the fallback: 0
                    // for a colour part and 1 for alpha. Three values in an RGB space thus give an
                    // opaque colour.
                    return i < m_components.size() ? std::clamp(m_components[i], 0.0, 1.0)
                                                   : fallback;
                };
                std::optional<Color> color;
                switch (m_expandedSpace) {
                case ColorSpace::Rgb:
                    color = Color::calibratedRgb(
                        component(0, 0), component(1, 0), component(2, 0), component(3, 1));
                    break;
                case ColorSpace::DeviceRgb:
                    color = Color::deviceRgb(
                        component(0, 0), component(1, 0), component(2, 0), component(3, 1));
                    break;
                case ColorSpace::Grey:
                    color = Color::calibratedWhite(component(0, 0), component(1, 1));
                    break;
                case ColorSpace::None:
                    break;
                }
                // The expanded table refines entries that \colortbl has already made. An entry
                // without a colour space, or one past the end of the table, changes nothing, but
                // the index still moves on.
                if (color && m_expandedIndex >= 0 && size_t(m_expandedIndex) < m_colors.size())
                    m_colors[size_t(m_expandedIndex)] = { color, true };
                ++m_expandedIndex;
                m_expandedSpace = ColorSpace::None;
                m_components.clear();
                m_attributesDirty = true;
            }
            break;
        case Destination::NeXTGraphic:
            // Only the text before the first control word is the file's name.
            if (!m_graphicNameComplete)
                m_destinationText += text;
            break;
        case Destination::FontAlternate:
        case Destination::InfoText:
        case Destination::FieldInstruction:
        case Destination::ListLevelText:
            // These destinations share m_destinationText. setDestination empties it when one of
            // them opens, and finishDestination takes the result when that one closes.
            m_destinationText += text;
            break;
        default:
            break;
        }
    }

    void RtfParser::emitBodyText(QStringView text)
    {
        if (m_dropPlaceholderDepth >= 0) {
            // A file reference is followed by a stand-in character for readers that do not
            // know it; the attachment is already in the text.
            if (m_dropPlaceholderDepth == qsizetype(m_groups.size()) && !text.isEmpty()
                && (text[0] == u'\u00AC' || text[0] == AttachmentCharacter))
                text = text.sliced(1);
            m_dropPlaceholderDepth = -1;
        }
        // Text that the budget refuses is not appended; run checks the budget at each token and
        // fails once it is exceeded.
        if (m_budget.spendText(text.size()))
            m_text.append(text, currentAttributes());
    }

    void RtfParser::emitAttachment(const TextAttachment &attachment)
    {
        // The attachment belongs to the text around the picture or reference group.
        const GroupState *owner = &m_groups.back();
        // Goes outwards from the picture's own group to the nearest one that holds document text,
        // whose formats, link and note the picture takes. Meeting a skipped group on the way means
        // that the picture is not shown.
        for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
            if (it->destination == Destination::Body) {
                owner = &*it;
                break;
            }
            if (it->destination == Destination::Skip)
                return;
        }
        // The search starts out with the innermost group as the owner, so this catches the case in
        // which it found no text group.
        if (owner->destination != Destination::Body)
            return;
        // A picture used many times costs each time: it is written and shown each time.
        if (!m_budget.spend(attachment.data.size() + ReadBudget::RunCost))
            return;
        // currentAttributes cannot be used here, since it works out and caches the formats of the
        // top group, which is the picture's and not the owner's.
        Attributes attributes = attributesFor(*owner);
        attributes.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
        m_text.append(QStringView(&AttachmentCharacter, 1), attributes);
    }

    void RtfParser::unicodeCharacter(int value)
    {
        if (value < 0)
            value += 65536;
        // What is still out of range after that becomes U+FFFD, the replacement character.
        if (value < 0 || value > 0xFFFF)
            value = 0xFFFD;
        emitText(QString(QChar(char16_t(value))));
        // The tokens that follow are counted off against this in run, so the fallback does not
        // appear beside the character itself.
        m_skipRemaining = top().unicodeSkip;
    }

    std::optional<Color> RtfParser::colorAt(int index) const
    {
        // An index outside the table and an automatic colour both give none. Callers then leave
        // the attribute out, so neither turns into black.
        if (index < 0 || size_t(index) >= m_colors.size())
            return std::nullopt;
        return m_colors[size_t(index)].color;
    }

    const Attributes &RtfParser::currentAttributes()
    {
        // The cached set is valid until the flag is raised, so text in unchanged formats costs no
        // new attributes. The returned reference is to a member that a later call may overwrite.
        if (m_attributesDirty) {
            m_attributes = m_recentAttributes.shared(attributesFor(top()));
            m_attributesDirty = false;
        }
        return m_attributes;
    }

    Attributes RtfParser::attributesFor(const GroupState &state) const
    {
        const CharacterFormat &c = state.chars;
        Attributes attributes;
        const auto entry = m_fonts.constFind(c.font);
        const bool bold = c.shownBold();
        const bool italic = c.shownItalic();
        // Bold or italic text keeps its style even when it names no font.
        if (entry != m_fonts.constEnd() || c.fontSizeSet || bold || italic) {
            Font font;
            if (entry != m_fonts.constEnd()) {
                font.postScriptName = entry->name;
                // The name from the table serves as the PostScript name, and as the family too
                // unless {\*\falt ...} gave one.
                font.family = entry->alternate.isEmpty() ? entry->name : entry->alternate;
                font.fixedPitch = entry->fixedPitch;
            }
            // RTF sizes are in half-points: \fs24 is 12 points.
            font.pointSize = c.halfPoints / 2.0;
            font.bold = bold;
            font.italic = italic;
            attributes.insert(FontAttributeName, QVariant::fromValue(font));
        }
        if (const auto color = colorAt(c.foreground))
            attributes.insert(ForegroundColorAttributeName, QVariant::fromValue(*color));
        if (const auto color = colorAt(c.background))
            attributes.insert(BackgroundColorAttributeName, QVariant::fromValue(*color));
        if (c.underline != UnderlineStyleNone)
            attributes.insert(UnderlineStyleAttributeName, c.underline);
        if (const auto color = colorAt(c.underlineColor))
            attributes.insert(UnderlineColorAttributeName, QVariant::fromValue(*color));
        if (c.strike != RtfCharacterFormat::NoStrike)
            attributes.insert(StrikethroughStyleAttributeName,
                int(c.strike == RtfCharacterFormat::DoubleStrike ? UnderlineStyleDouble
                                                                 : UnderlineStyleSingle));
        if (const auto color = colorAt(c.strikeColor))
            attributes.insert(StrikethroughColorAttributeName, QVariant::fromValue(*color));
        if (c.superscript != 0)
            attributes.insert(SuperscriptAttributeName, c.superscript);
        if (c.baselineHalfPoints != 0)
            attributes.insert(RtfBaselineOffsetAttributeName, c.baselineHalfPoints / 2.0);
        if (c.shadow) {
            Shadow shadow;
            shadow.offsetWidth = points(c.shadowX);
            shadow.offsetHeight = points(c.shadowY);
            shadow.blurRadius = points(c.shadowBlur);
            if (c.shadowColor >= 0 && size_t(c.shadowColor) < m_colors.size()) {
                const ColorEntry &colorEntry = m_colors[size_t(c.shadowColor)];
                if (colorEntry.color) {
                    Color color = *colorEntry.color;
                    // A colour from the plain table has no alpha of its own, so the shadow's
                    // opacity word supplies it on a scale of 0 to 255: \shado127 gives about 0.5.
                    // A precise colour keeps the alpha it came with, and a negative opacity means
                    // none was given.
                    if (!colorEntry.precise && c.shadowOpacity >= 0)
                        color = Color::calibratedRgb(color.red(), color.green(), color.blue(),
                            std::clamp(c.shadowOpacity, 0, 255) / 255.0);
                    shadow.color = color;
                }
            }
            attributes.insert(ShadowAttributeName, QVariant::fromValue(shadow));
        }
        if (state.link.isValid())
            attributes.insert(LinkAttributeName, state.link);
        if (state.footnote)
            attributes.insert(FootnoteAttributeName, QVariant::fromValue(*state.footnote));
        return attributes;
    }

    void RtfParser::controlWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        // Read and cleared at once, so that \* affects this word and no later one.
        const bool ignorable = m_ignorableNext;
        m_ignorableNext = false;
        GroupState &state = top();

        if (state.destination == Destination::Skip)
            return;
        // Tried in every destination but Skip, because some destinations open inside others.
        // destinationWord checks for itself where a word is allowed.
        if (destinationWord(word, ignorable))
            return;
        if (ignorable) {
            // An ignorable destination we do not know: its whole group is left out.
            setDestination(Destination::Skip);
            return;
        }
        if (isWord(word, "u")) {
            unicodeCharacter(parameter);
            return;
        }
        if (isWord(word, "uc")) {
            state.unicodeSkip = std::clamp(hasParameter ? parameter : 1, 0, 16);
            return;
        }

        switch (state.destination) {
        case Destination::FontTable:
            fontTableWord(word, hasParameter, parameter);
            return;
        case Destination::ColorTable:
        case Destination::ExpandedColorTable:
            colorTableWord(word, hasParameter, parameter);
            return;
        case Destination::ListTable:
            listTableWord(word, hasParameter, parameter);
            return;
        case Destination::ListOverrideTable:
            listOverrideWord(word, parameter);
            return;
        case Destination::TableProperties:
            // Such a row has no table of its own. Since tableDepth() stops at MaxTableDepth, its
            // words would otherwise change the definition of the table that holds it.
            if (state.paragraph.beyondDeepestTable())
                return;
            // In RTF the words that define the row stand in front of \nestrow in this group, so
            // the definition is complete when the row ends.
            if (isWord(word, "nestrow"))
                endRow(std::max(2, state.paragraph.tableDepth()));
            else
                m_tables.definitionWord(word, hasParameter, parameter, tableLevel());
            return;
        case Destination::InfoTime:
            infoTimeWord(word, parameter);
            return;
        case Destination::Picture:
            pictureWord(word, hasParameter, parameter);
            return;
        case Destination::NeXTGraphic:
            m_graphicNameComplete = true;
            if (hasParameter && isWord(word, "width"))
                m_pictureSize.goalWidth = parameter;
            else if (hasParameter && isWord(word, "height"))
                m_pictureSize.goalHeight = parameter;
            return;
        case Destination::Body:
            break;
        default:
            return;
        }

        // Evaluation stops at the first function that takes the word. A word that none of them
        // knows, down to paragraphWord, has no effect, which is how RTF expects unknown words to
        // be treated.
        if (documentWord(word, hasParameter, parameter) || specialCharacterWord(word)
            || m_tables.definitionWord(word, hasParameter, parameter, tableLevel()))
            return;
        // Only a character word calls for new attributes; paragraph words are looked at when the
        // paragraph ends.
        if (characterWord(word, hasParameter, parameter)) {
            m_attributesDirty = true;
            return;
        }
        paragraphWord(word, hasParameter, parameter);
    }

    bool RtfParser::destinationWord(QByteArrayView word, bool ignorable)
    {
        // Returning true means that the word is dealt with. Not each word here opens a
        // destination: \field, \fldrslt, \footnote and \listtext only mark the group or the parser
        // and leave the text going to the document.
        GroupState &state = top();
        const Destination current = state.destination;

        // Destinations whose text the reader does not show.
        static const QByteArrayView skippedNames[] = { "stylesheet", "revtbl", "rsidtbl", "header",
            "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
            "annotation", "pntxta", "pntxtb", "objdata", "objclass", "nonshppict", "xe", "tc",
            "txe", "bkmkstart", "bkmkend", "generator", "xmlnstbl", "themedata", "datastore",
            "latentstyles", "colorschememapping", "pgdsctbl", "panose", "fname", "template",
            "docvar", "mmathPr", "private", "atnid", "atnauthor", "atrfstart", "atrfend", "fldtype",
            "operator", "manager", "category", "hlinkbase", "userprops", "nonesttables", "ftnsep",
            "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn" };
        // Every control word is looked up here, so the names are searched by halves.
        const auto shorterOrBefore = [](QByteArrayView a, QByteArrayView b) {
            // Shorter names come first and names of equal length are ordered by their bytes, so
            // many comparisons are settled by size alone. Sorting and searching must use this same
            // order, or the search would miss names.
            return a.size() != b.size() ? a.size() < b.size() : a.compare(b) < 0;
        };
        // Sorted once, the first time the function runs. The views point at string literals, which
        // last as long as the program.
        static const std::vector<QByteArrayView> skipped = [&] {
            std::vector<QByteArrayView> names(std::begin(skippedNames), std::end(skippedNames));
            std::sort(names.begin(), names.end(), shorterOrBefore);
            return names;
        }();
        if (std::binary_search(skipped.begin(), skipped.end(), word, shorterOrBefore)) {
            setDestination(Destination::Skip);
            return true;
        }

        if (isWord(word, "fonttbl")) {
            setDestination(Destination::FontTable);
            m_fontEntryOpen = false;
            m_fontEntry = FontEntry();
            return true;
        }
        if (isWord(word, "falt") && current == Destination::FontTable) {
            setDestination(Destination::FontAlternate);
            return true;
        }
        if (isWord(word, "colortbl")) {
            setDestination(Destination::ColorTable);
            // A new table replaces the old one, because colours are numbered by position. \fonttbl
            // empties nothing, since fonts are stored under the number they give.
            m_colors.clear();
            m_red = m_green = m_blue = -1;
            return true;
        }
        if (isWord(word, "expandedcolortbl")) {
            setDestination(Destination::ExpandedColorTable);
            m_expandedIndex = 0;
            m_expandedSpace = ColorSpace::None;
            m_components.clear();
            return true;
        }
        if (isWord(word, "listtable")) {
            setDestination(Destination::ListTable);
            return true;
        }
        // These words open groups only within the list table. Levels and lists themselves need no
        // destination of their own; listTableWord reads them from their words.
        if (current == Destination::ListTable) {
            if (isWord(word, "leveltext")) {
                setDestination(Destination::ListLevelText);
                return true;
            }
            if (isWord(word, "levelnumbers") || isWord(word, "listname")
                || isWord(word, "liststylename")) {
                setDestination(Destination::Skip);
                return true;
            }
        }
        if (isWord(word, "listoverridetable")) {
            setDestination(Destination::ListOverrideTable);
            m_overrideOpen = false;
            return true;
        }
        if (isWord(word, "nesttableprops") && current == Destination::Body) {
            setDestination(Destination::TableProperties);
            return true;
        }
        if (isWord(word, "info")) {
            setDestination(Destination::Info);
            return true;
        }
        if (current == Destination::Info) {
            static const std::pair<QByteArrayView, const char *> infoTexts[]
                = { { "title", DocumentAttribute::Title },
                      { "subject", DocumentAttribute::Subject },
                      { "author", DocumentAttribute::Author },
                      { "keywords", DocumentAttribute::Keywords },
                      { "doccomm", DocumentAttribute::Comment },
                      { "company", DocumentAttribute::Company },
                      { "copyright", DocumentAttribute::Copyright } };
            for (const auto &[name, key] : infoTexts) {
                if (word == name) {
                    setDestination(Destination::InfoText);
                    state.infoKey = QString::fromLatin1(key);
                    return true;
                }
            }
            if (isWord(word, "creatim") || isWord(word, "revtim")) {
                setDestination(Destination::InfoTime);
                state.infoKey = QString::fromLatin1(isWord(word, "creatim")
                        ? DocumentAttribute::CreationTime
                        : DocumentAttribute::ModificationTime);
                // Parts that this time leaves out must read as 0 and not keep the values of the
                // time read before it.
                std::fill(std::begin(m_time), std::end(m_time), 0);
                return true;
            }
            // A plain word we do not know is handed back and then has no effect, as text inside
            // \info is dropped anyway. One marked with \* has its whole group skipped.
            if (!ignorable)
                return false;
            setDestination(Destination::Skip);
            return true;
        }
        // The words below mean something only in document text. An ignorable word met in another
        // destination is also handed back here, and controlWord then skips its group.
        if (current != Destination::Body)
            return false;

        if (isWord(word, "field")) {
            m_fieldInstructions.emplace_back();
            return true;
        }
        if (isWord(word, "fldinst")) {
            setDestination(Destination::FieldInstruction);
            // An instruction without a \field around it still needs an entry to be stored in.
            if (m_fieldInstructions.empty())
                m_fieldInstructions.emplace_back();
            return true;
        }
        if (isWord(word, "fldrslt")) {
            if (!m_fieldInstructions.empty()) {
                // The instruction's group has closed by now, so its text is complete. A field of
                // another kind gives no link, and its result is read as ordinary text.
                const QVariant link = linkFromFieldInstruction(m_fieldInstructions.back());
                if (link.isValid()) {
                    state.link = link;
                    m_attributesDirty = true;
                }
            }
            return true;
        }
        if (isWord(word, "pict")) {
            setDestination(Destination::Picture);
            // Stays so until a word names PNG or JPEG, so a picture that does not say what it is
            // gets dropped at its end.
            m_pictureKind = PictureKind::Other;
            m_pictureData.clear();
            m_pictureNibble = -1;
            m_pictureSize = {};
            return true;
        }
        if (isWord(word, "NeXTGraphic")) {
            setDestination(Destination::NeXTGraphic);
            m_graphicNameComplete = false;
            m_pictureSize = {};
            return true;
        }
        if (isWord(word, "footnote")) {
            // The note's text stays in the text where its mark stands.
            state.footnote = Footnote { ++m_noteCount, false };
            m_attributesDirty = true;
            return true;
        }
        if (isWord(word, "vxemptyparagraph")) {
            // The empty paragraph this stands in is text (see endCell).
            m_keepEmptyParagraph = true;
            setDestination(Destination::Skip);
            return true;
        }
        if (isWord(word, "ftnalt")) {
            // \ftnalt stands after \footnote in the same group, so the note is already in the
            // state and only its kind changes. Without a note the word does nothing.
            if (state.footnote) {
                state.footnote->endnote = true;
                m_attributesDirty = true;
            }
            return true;
        }
        if (isWord(word, "listtext")) {
            // A marker inside a marker must not move the start, or the front part of the outer one
            // would stay in the text when a list replaces it.
            if (!state.listText) {
                state.listText = true;
                state.startsListText = true;
                // Correct because run flushed the waiting bytes before this word; text still in
                // the buffer would otherwise be counted into the marker.
                m_listTextStart = m_text.length();
            }
            return true;
        }
        // Ignorable containers whose content is ordinary document content.
        if (isWord(word, "shppict") || isWord(word, "shprslt") || isWord(word, "result")
            || isWord(word, "pntext"))
            return true;
        return false;
    }

    bool RtfParser::documentWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        // Document words are accepted anywhere in the body, and a later one overrides an earlier
        // one. Lengths are converted here from twips: \margl1440 is stored as 72 points.
        const auto setLength
            = [&](const char *key) { m_documentAttributes.insert(key, points(parameter)); };
        if (isWord(word, "ansi"))
            m_documentCodePage = RtfCodePage::Ansi;
        else if (isWord(word, "mac"))
            m_documentCodePage = RtfCodePage::Mac;
        else if (isWord(word, "pc"))
            m_documentCodePage = RtfCodePage::Pc;
        else if (isWord(word, "pca"))
            m_documentCodePage = RtfCodePage::Pca;
        else if (isWord(word, "ansicpg")) {
            // Without a usable number the code page chosen by \ansi, \mac, \pc or \pca stays in
            // force.
            if (hasParameter && parameter > 0)
                m_documentCodePage = parameter;
        } else if (isWord(word, "deff")) {
            m_defaultFont = parameter;
            // Groups already open that have no font yet take the default as well; groups opened
            // later get it by copying them. A font chosen before \deff is kept.
            for (GroupState &group : m_groups) {
                if (group.chars.font < 0)
                    group.chars.font = parameter;
            }
            m_attributesDirty = true;
        } else if (isWord(word, "cocoartf"))
            m_documentAttributes.insert(DocumentAttribute::CocoaVersion, qint64(parameter));
        else if (isWord(word, "paperw"))
            m_paperWidth = parameter;
        else if (isWord(word, "paperh"))
            m_paperHeight = parameter;
        else if (isWord(word, "margl"))
            setLength(DocumentAttribute::LeftMargin);
        else if (isWord(word, "margr"))
            setLength(DocumentAttribute::RightMargin);
        else if (isWord(word, "margt"))
            setLength(DocumentAttribute::TopMargin);
        else if (isWord(word, "margb"))
            setLength(DocumentAttribute::BottomMargin);
        else if (isWord(word, "vieww"))
            m_viewWidth = parameter;
        else if (isWord(word, "viewh"))
            m_viewHeight = parameter;
        else if (isWord(word, "viewkind"))
            m_documentAttributes.insert(DocumentAttribute::ViewMode, qint64(parameter));
        else if (isWord(word, "viewscale"))
            m_documentAttributes.insert(DocumentAttribute::ViewZoom, double(parameter));
        else if (isWord(word, "deftab"))
            setLength(DocumentAttribute::DefaultTabInterval);
        else if (isWord(word, "hyphfactor"))
            m_documentAttributes.insert(DocumentAttribute::HyphenationFactor, parameter / 100.0);
        else
            return false;
        return true;
    }

    bool RtfParser::characterWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        CharacterFormat &c = top().chars;
        // An on-off word counts as on when it stands alone: \b and \b1 begin bold text, \b0 ends
        // it.
        const bool on = !hasParameter || parameter != 0;
        const int index = hasParameter ? parameter : 0;

        static const std::pair<QByteArrayView, int> underlines[] = {
            { "ul", UnderlineStyleSingle },
            { "ulw", UnderlineStyleSingle | 0x8000 },
            { "uldb", UnderlineStyleDouble },
            { "ulth", UnderlineStyleThick },
            { "uld", UnderlineStyleSingle | 0x100 },
            { "ulthd", UnderlineStyleThick | 0x100 },
            { "uldash", UnderlineStyleSingle | 0x200 },
            { "ulldash", UnderlineStyleSingle | 0x200 },
            { "ulthdash", UnderlineStyleThick | 0x200 },
            { "ulthldash", UnderlineStyleThick | 0x200 },
            { "uldashd", UnderlineStyleSingle | 0x300 },
            { "ulthdashd", UnderlineStyleThick | 0x300 },
            { "uldashdd", UnderlineStyleSingle | 0x400 },
            { "ulthdashdd", UnderlineStyleThick | 0x400 },
            { "ulwave", UnderlineStyleSingle },
            { "ulhwave", UnderlineStyleThick },
            { "ululdbwave", UnderlineStyleDouble },
        };
        for (const auto &[name, style] : underlines) {
            if (word == name) {
                // With the parameter 0 each of these words ends underlining, whichever style was
                // in force.
                c.underline = on ? style : UnderlineStyleNone;
                return true;
            }
        }

        if (isWord(word, "plain")) {
            // Also ends right-to-left and double-byte runs, colours and shadow. The font is set
            // separately because a fresh format does not know what \deff said.
            c = CharacterFormat();
            c.font = m_defaultFont;
        } else if (isWord(word, "f"))
            c.font = index;
        else if (isWord(word, "fs")) {
            // A missing, zero or negative size becomes 24 half-points, or 12 points, which is
            // RTF's default. The size counts as given in that case too.
            c.halfPoints = hasParameter && parameter > 0 ? parameter : 24;
            c.fontSizeSet = true;
        } else if (isWord(word, "b"))
            c.bold = on;
        else if (isWord(word, "i"))
            c.italic = on;
        else if (isWord(word, "ab"))
            c.associatedBold = on;
        else if (isWord(word, "ai"))
            c.associatedItalic = on;
        else if (isWord(word, "rtlch"))
            c.rightToLeftRun = true;
        else if (isWord(word, "ltrch"))
            c.rightToLeftRun = false;
        else if (isWord(word, "dbch"))
            c.doubleByteRun = true;
        else if (isWord(word, "loch") || isWord(word, "hich"))
            c.doubleByteRun = false;
        else if (isWord(word, "ulnone"))
            c.underline = UnderlineStyleNone;
        else if (isWord(word, "ulc"))
            c.underlineColor = index;
        else if (isWord(word, "strike"))
            // A single strike over a double one leaves it double; turning either off ends both.
            c.strike = on ? std::max<int>(c.strike, RtfCharacterFormat::SingleStrike)
                          : RtfCharacterFormat::NoStrike;
        else if (isWord(word, "striked"))
            c.strike = on ? RtfCharacterFormat::DoubleStrike : RtfCharacterFormat::NoStrike;
        else if (isWord(word, "strikec"))
            c.strikeColor = index;
        else if (isWord(word, "cf"))
            c.foreground = index;
        else if (isWord(word, "cb") || isWord(word, "highlight") || isWord(word, "chcbpat"))
            c.background = index;
        else if (isWord(word, "super"))
            c.superscript = 1;
        else if (isWord(word, "sub"))
            c.superscript = -1;
        else if (isWord(word, "nosupersub"))
            c.superscript = 0;
        else if (isWord(word, "up"))
            c.baselineHalfPoints = hasParameter ? parameter : 6;
        else if (isWord(word, "dn"))
            c.baselineHalfPoints = -(hasParameter ? parameter : 6);
        else if (isWord(word, "shad"))
            c.shadow = on;
        else if (isWord(word, "shadx"))
            c.shadowX = parameter;
        else if (isWord(word, "shady"))
            c.shadowY = parameter;
        else if (isWord(word, "shadr"))
            c.shadowBlur = parameter;
        else if (isWord(word, "shado"))
            c.shadowOpacity = parameter;
        else if (isWord(word, "shadc"))
            c.shadowColor = index;
        else
            return false;
        return true;
    }

    bool RtfParser::paragraphWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        // These words only change the format and record nothing. Since finishParagraph reads it at
        // the mark, a word that comes after some of the paragraph's text still holds for the whole
        // paragraph. \pard goes back to the defaults, which also ends table and list membership.
        ParagraphFormat &p = top().paragraph;
        if (isWord(word, "pard"))
            p = ParagraphFormat();
        else if (isWord(word, "ql"))
            p.style.alignment = TextAlignment::Left;
        else if (isWord(word, "qr"))
            p.style.alignment = TextAlignment::Right;
        else if (isWord(word, "qc"))
            p.style.alignment = TextAlignment::Center;
        else if (isWord(word, "qj"))
            p.style.alignment = TextAlignment::Justified;
        else if (isWord(word, "qn"))
            p.style.alignment = TextAlignment::Natural;
        else if (isWord(word, "li") || isWord(word, "lin"))
            p.leftIndent = parameter;
        else if (isWord(word, "ri") || isWord(word, "rin"))
            // Text reaching into the right margin is more than a paragraph style can say.
            p.rightIndent = std::max(parameter, 0);
        else if (isWord(word, "fi"))
            p.firstIndent = parameter;
        else if (isWord(word, "sb"))
            p.style.paragraphSpacingBefore = points(parameter);
        else if (isWord(word, "sa"))
            p.style.paragraphSpacing = points(parameter);
        else if (isWord(word, "sl"))
            p.lineRule = hasParameter ? parameter : 0;
        else if (isWord(word, "slmult"))
            p.lineRuleMultiple = !hasParameter || parameter != 0;
        else if (isWord(word, "slleading"))
            p.style.lineSpacing = points(parameter);
        else if (isWord(word, "slminimum"))
            p.minimumLineHeight = std::max(parameter, 0);
        else if (isWord(word, "tqr"))
            p.nextTabAlignment = TextAlignment::Right;
        else if (isWord(word, "tqc"))
            p.nextTabAlignment = TextAlignment::Center;
        else if (isWord(word, "tqdec"))
            p.nextTabAlignment = TextAlignment::Right;
        else if (isWord(word, "tx") || isWord(word, "tb")) {
            // Example: \tqr\tx2880\tx4320 gives a right-aligned stop at 144 points and a
            // left-aligned one at 216. A decimal tab set by \tqdec is kept as a right-aligned one.
            p.style.tabStops.append(TextTab { p.nextTabAlignment, points(parameter) });
            p.nextTabAlignment = TextAlignment::Left;
        } else if (isWord(word, "rtlpar"))
            p.style.baseWritingDirection = WritingDirection::RightToLeft;
        else if (isWord(word, "ltrpar"))
            p.style.baseWritingDirection = WritingDirection::LeftToRight;
        else if (isWord(word, "intbl"))
            p.inTable = true;
        else if (isWord(word, "itap"))
            p.tableNesting = std::clamp(parameter, 0, MaxTableDepth + 1);
        else if (isWord(word, "ls"))
            p.listOverride = parameter;
        else if (isWord(word, "ilvl"))
            p.listLevel = std::clamp(parameter, 0, ListLevels - 1);
        else
            return false;
        return true;
    }

    bool RtfParser::specialCharacterWord(QByteArrayView word)
    {
        // None of these ends a paragraph. \line in particular gives U+2028 and not a line feed, so
        // the text after it keeps the same paragraph record.
        static const std::pair<QByteArrayView, char16_t> characters[] = {
            { "line", u'\u2028' },
            { "tab", u'\t' },
            { "page", u'\f' },
            { "emdash", u'\u2014' },
            { "endash", u'\u2013' },
            { "emspace", u'\u2003' },
            { "enspace", u'\u2002' },
            { "qmspace", u'\u2005' },
            { "bullet", u'\u2022' },
            { "lquote", u'\u2018' },
            { "rquote", u'\u2019' },
            { "ldblquote", u'\u201C' },
            { "rdblquote", u'\u201D' },
            { "zwj", u'\u200D' },
            { "zwnj", u'\u200C' },
            { "ltrmark", u'\u200E' },
            { "rtlmark", u'\u200F' },
        };
        for (const auto &[name, character] : characters) {
            if (word == name) {
                emitText(QString(QChar(character)));
                return true;
            }
        }
        // A section break ends the paragraph just as \par does; the section itself leaves no other
        // trace in the text.
        const bool paragraphMark = isWord(word, "par") || isWord(word, "sect");
        const bool cellMark = isWord(word, "cell") || isWord(word, "nestcell");
        const bool rowMark = isWord(word, "row") || isWord(word, "nestrow");
        // The words for a note's number and separators are taken without adding any text; the rest
        // are left for other functions to try.
        if (!paragraphMark && !cellMark && !rowMark)
            return isWord(word, "chftn") || isWord(word, "chftnsep") || isWord(word, "chftnsepc");
        // A list marker may be taken out again at the end of the paragraph, so a mark inside it
        // must not end a paragraph, cell or row.
        if (top().listText)
            return true;
        if (top().footnote) {
            // A note's paragraphs end with line feeds that carry the note, inside the
            // paragraph that holds the note.
            if (!rowMark)
                emitText(QStringLiteral("\n"));
            return true;
        }
        // Taken from the format in force at the mark, since that decides which table the ending
        // paragraph belongs to.
        const int depth = top().paragraph.tableDepth();
        // A cell of a table nested deeper than tables are kept ends a paragraph of the cell
        // that holds it.
        if (paragraphMark || (isWord(word, "nestcell") && top().paragraph.beyondDeepestTable())) {
            emitText(QStringLiteral("\n"));
            finishParagraph(depth);
        } else if (isWord(word, "cell")) {
            endCell(1);
        } else if (isWord(word, "nestcell")) {
            // A nested cell lies at level 2 at least, so a missing \itap does not end a cell of
            // the outermost table.
            endCell(std::max(2, depth));
        } else if (isWord(word, "row")) {
            endRow(1);
        }
        // \nestrow ends a row only inside the nested table's properties.
        return true;
    }

    void RtfParser::commitFontEntry()
    {
        // An entry whose number is missing or negative cannot be referred to and is dropped. One
        // that repeats a number replaces the earlier font. Callers reset m_fontEntry afterwards.
        if (m_fontNumber < 0)
            return;
        m_fontEntry.name = m_fontEntry.name.trimmed();
        m_fonts.insert(m_fontNumber, m_fontEntry);
    }

    void RtfParser::fontTableWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        if (isWord(word, "f")) {
            // A new \fN while an entry is open means that the previous one had no semicolon. It is
            // stored if it has a name; otherwise the \fN simply starts over.
            if (m_fontEntryOpen && !m_fontEntry.name.trimmed().isEmpty())
                commitFontEntry();
            m_fontEntry = FontEntry();
            m_fontNumber = hasParameter ? parameter : 0;
            m_fontEntryOpen = true;
        } else if (isWord(word, "fcharset")) {
            // A result of 0 leaves the entry's code page as it is. Unless \cpg gives one, text in
            // this font then uses the document's.
            const int codePage = RtfCodePage::forCharset(parameter, 0);
            if (codePage)
                m_fontEntry.codePage = codePage;
        } else if (isWord(word, "cpg")) {
            if (parameter > 0)
                m_fontEntry.codePage = parameter;
        } else if (isWord(word, "fmodern")) {
            m_fontEntry.fixedPitch = true;
        } else if (isWord(word, "fprq")) {
            // A pitch of 1 means fixed. Other values do not clear the flag, so \fmodern stays in
            // effect next to them.
            if (parameter == 1)
                m_fontEntry.fixedPitch = true;
        }
    }

    void RtfParser::listTableWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        // Lists beyond any real document's count are a hostile file's.
        if (isWord(word, "list")) {
            if (m_lists.size() < 4096)
                m_lists.emplace_back();
            return;
        }
        // The words below describe the \list or \listlevel that came last. Those that come before
        // any list or level have nothing to describe and are ignored.
        if (m_lists.empty())
            return;
        ListDefinition &list = m_lists.back();
        // The hash holds an index and not a pointer, since m_lists moves its elements when it
        // grows.
        if (isWord(word, "listid")) {
            // A later definition of the same list replaces an earlier one.
            m_listIndexes.insert(parameter, m_lists.size() - 1);
            return;
        }
        if (isWord(word, "listlevel")) {
            if (list.levels.size() < size_t(ListLevels))
                list.levels.emplace_back();
            else
                // Extra levels change nothing: their words land on a level nobody reads.
                list.levels.back() = ListLevelDefinition();
            return;
        }
        if (list.levels.empty())
            return;
        ListLevelDefinition &level = list.levels.back();
        if (isWord(word, "levelnfc") || isWord(word, "levelnfcn"))
            level.numberFormat = parameter;
        else if (isWord(word, "levelstartat"))
            level.startAt = hasParameter ? parameter : 1;
    }

    void RtfParser::listOverrideWord(QByteArrayView word, int parameter)
    {
        // Example: \listoverride\listid7\ls1 leads to the entry 1 -> 7 once the next \listoverride
        // or the end of the table comes. A number or list that is not given stays 0.
        if (isWord(word, "listoverride")) {
            if (m_overrideOpen)
                m_listOverrides.insert(m_overrideNumber, m_overrideList);
            m_overrideOpen = true;
            m_overrideNumber = 0;
            m_overrideList = 0;
        } else if (isWord(word, "listid")) {
            m_overrideList = parameter;
        } else if (isWord(word, "ls")) {
            m_overrideNumber = parameter;
        }
    }

    void RtfParser::colorTableWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        const int value = hasParameter ? parameter : 0;
        // The parts are only noted here; emitText makes the entry when its semicolon arrives, and
        // then sets them back to -1.
        if (top().destination == Destination::ColorTable) {
            if (isWord(word, "red"))
                m_red = value;
            else if (isWord(word, "green"))
                m_green = value;
            else if (isWord(word, "blue"))
                m_blue = value;
            return;
        }
        // Naming a colour space empties the components, so values left from earlier words do not
        // mix with those that follow.
        if (isWord(word, "csgenericrgb")) {
            m_expandedSpace = ColorSpace::Rgb;
            m_components.clear();
        } else if (isWord(word, "cssrgb")) {
            m_expandedSpace = ColorSpace::DeviceRgb;
            m_components.clear();
        } else if (isWord(word, "csgray") || isWord(word, "csgenericgray")) {
            m_expandedSpace = ColorSpace::Grey;
            m_components.clear();
        } else if (isWord(word, "c")) {
            // Components are in 100000ths: \c100000\c50000\c0 gives 1.0, 0.5 and 0.0. The fourth
            // is the alpha of an RGB colour, and any beyond that are ignored.
            if (m_components.size() < 4)
                m_components.push_back(value / 100000.0);
        }
    }

    void RtfParser::infoTimeWord(QByteArrayView word, int parameter)
    {
        static const QByteArrayView parts[] = { "yr", "mo", "dy", "hr", "min", "sec" };
        // The order of the names fixes the layout of m_time: finishDestination makes the date from
        // indexes 0 to 2 and the time from 3 to 5.
        for (int i = 0; i < 6; ++i) {
            if (word == parts[i])
                m_time[i] = parameter;
        }
    }

    void RtfParser::pictureWord(QByteArrayView word, bool hasParameter, int parameter)
    {
        // Words with a parameter give sizes and words without one give the kind. \wmetafile8
        // therefore changes nothing here, and the kind stays what it was, Other from the start.
        if (hasParameter) {
            if (isWord(word, "picwgoal"))
                m_pictureSize.goalWidth = parameter;
            else if (isWord(word, "pichgoal"))
                m_pictureSize.goalHeight = parameter;
            else if (isWord(word, "picscalex"))
                m_pictureSize.scaleX = parameter;
            else if (isWord(word, "picscaley"))
                m_pictureSize.scaleY = parameter;
            return;
        }
        if (isWord(word, "pngblip"))
            m_pictureKind = PictureKind::Png;
        else if (isWord(word, "jpegblip"))
            m_pictureKind = PictureKind::Jpeg;
        else if (isWord(word, "emfblip") || isWord(word, "wmetafile") || isWord(word, "macpict")
            || isWord(word, "pmmetafile") || isWord(word, "dibitmap") || isWord(word, "wbitmap"))
            m_pictureKind = PictureKind::Other;
    }

    void RtfParser::sizePicture(TextAttachment &attachment) const
    {
        const PictureSize &given = m_pictureSize;
        // A goal counts only when both sides are given and positive. With neither a goal nor a
        // scale the attachment is left without a stated size.
        const bool goal = given.goalWidth > 0 && given.goalHeight > 0;
        if (!goal && given.scaleX <= 0 && given.scaleY <= 0)
            return;
        // Without a goal the picture's own size is scaled.
        std::optional<QSizeF> size = goal ? QSizeF(double(given.goalWidth) / TwipsPerPoint,
                                         double(given.goalHeight) / TwipsPerPoint)
                                          : shownPictureSize(attachment);
        // Without a goal the size has to come from the picture itself; when none can be found
        // there is nothing to scale.
        if (!size)
            return;
        // Each side is scaled on its own. A goal of 2880 by 1440 twips is 144 by 72 points, and
        // \picscalex50 makes that 72 by 72. A scale that is missing or not positive leaves its
        // side alone.
        if (given.scaleX > 0)
            size->setWidth(size->width() * given.scaleX / 100.0);
        if (given.scaleY > 0)
            size->setHeight(size->height() * given.scaleY / 100.0);
        setShownPictureSize(attachment, *size);
    }

    void RtfParser::controlSymbol(char symbol)
    {
        // The characters go through emitText, so they also reach titles, font names and other
        // collected text, whereas specialCharacterWord is called for the body alone. Symbols not
        // listed are dropped.
        switch (symbol) {
        case '*':
            m_ignorableNext = true;
            return;
        case '~':
            emitText(QStringLiteral("\u00A0"));
            return;
        case '-':
            emitText(QStringLiteral("\u00AD"));
            return;
        case '_':
            emitText(QStringLiteral("\u2011"));
            return;
        case '\t':
            emitText(QStringLiteral("\t"));
            return;
        default:
            return;
        }
    }

} // namespace

// The options are all a reader holds, so one reader can read any number of documents with them.
RtfReader::RtfReader(RtfReadOptions options)
    : m_options(std::move(options))
{
}

// `error` may be null; it is written only on failure and left as it was on success. A failure
// returns no document at all, not even the part that was read.
std::optional<RichTextDocument> RtfReader::read(QByteArrayView data, Error *error) const
{
    RtfParser parser(data, m_options);
    // run writes its message without checking the pointer, so it gets a string of its own here
    // even when the caller does not want the error.
    QString message;
    std::optional<RichTextDocument> document = parser.run(&message);
    if (!document && error) {
        *error = Error(RtfErrorDomain, RtfReadCorruptError,
            format("The RTF data could not be read: %@.", message));
    }
    return document;
}

} // namespace vx
