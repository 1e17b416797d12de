#include "src/documents/wordexport/worddocumentwriter.h"

#include "src/documents/wordexport/bytewriter.h"
#include "src/documents/wordexport/compoundfile.h"
#include "src/documents/wordexport/formattedpages.h"
#include "src/documents/wordexport/inlinepicture.h"
#include "src/documents/wordexport/properties.h"
#include "src/documents/wordexport/stylesheet.h"
#include "src/documents/wordexport/wordstory.h"

#include <array>

namespace WordExport
{

namespace
{

    constexpr quint16 WordIdentifier = 0xA5EC;
    constexpr quint16 Word97Version = 0x00C1;
    constexpr quint16 BackVersion = 0x00BF;
    constexpr quint16 EnglishUS = 0x0409;
    // Flags: the table stream is "1Table", characters may be Unicode, pictures inside.
    constexpr quint16 TableStreamOne = 0x0200;
    constexpr quint16 ExtendedCharacters = 0x1000;
    constexpr quint16 HasPictures = 0x0008;
    // The counts of the information block's three arrays for Word 97.
    constexpr int ShortCount = 14;
    constexpr int LongCount = 22;
    constexpr int PairCount = 93;
    // Places in the array of offset and size pairs.
    enum Pair {
        StyleSheetOriginal = 0,
        StyleSheet = 1,
        SectionTable = 6,
        CharacterBins = 12,
        ParagraphBins = 13,
        FontTableAt = 15,
        DocumentProperties = 31,
        PieceTable = 33,
    };
    // Places in the array of longs.
    enum Long { DocumentStreamEnd = 0, MainTextLength = 3 };
    // Document properties of Word 97 (500 bytes): widow control, footnotes numbered from 1,
    // default tab stops every half inch, hyphenation zone of a quarter inch.
    constexpr int DocumentPropertiesSize = 500;
    constexpr quint16 WidowControl = 0x0002;
    constexpr quint16 FootnotesFromOne = 1 << 2;
    constexpr quint16 DefaultTabTwips = 720;
    constexpr quint16 HyphenationZoneTwips = 360;
    // Largest text: its bytes and formatting must stay inside 32-bit stream offsets.
    constexpr qsizetype LongestText = 0x3FFFFFFF;
    // Shape identifiers of inline pictures start here.
    constexpr quint32 FirstShapeId = 1025;
    // The class identifier of a Word 97 document.
    const QByteArray WordClassId = QByteArray::fromHex("0609020000000000C000000000000046");

    QByteArray documentProperties()
    {
        ByteWriter out;
        out.u16(WidowControl);
        out.u16(FootnotesFromOne);
        out.zeros(6);
        out.u16(DefaultTabTwips);
        out.u16(0);
        out.u16(HyphenationZoneTwips);
        out.zeros(DocumentPropertiesSize - out.size());
        return out.take();
    }

    // One section over the whole text: US Letter with one-inch margins.
    QByteArray sectionProperties()
    {
        PropertyList list;
        list.add16(0xB01F, 12240); // page width
        list.add16(0xB020, 15840); // page height
        list.add16(0xB021, 1440); // left margin
        list.add16(0xB022, 1440); // right margin
        list.add16(0x9023, 1440); // top margin
        list.add16(0x9024, 1440); // bottom margin
        ByteWriter out;
        out.u16(quint32(list.bytes().size()));
        out.bytes(list.bytes());
        return out.take();
    }

    // The first font of the text, else Word's own default.
    QString defaultFamily(const WordStory &story)
    {
        for (const WordStory::CharacterRun &run : story.runs) {
            const QVariant value = run.attributes.value(QString::fromLatin1(vx::FontAttributeName));
            if (value.canConvert<vx::Font>() && !value.isNull()) {
                const vx::Font font = value.value<vx::Font>();
                if (!font.family.isEmpty())
                    return font.family;
                if (!font.postScriptName.isEmpty())
                    return font.postScriptName;
            }
        }
        return QStringLiteral("Times New Roman");
    }

    class TableStream
    {
    public:
        // Appends a structure and records where it lies.
        void add(Pair pair, const QByteArray &bytes)
        {
            places[pair] = { quint32(out.size()), quint32(bytes.size()) };
            out.bytes(bytes);
        }

        ByteWriter out;
        std::array<std::pair<quint32, quint32>, PairCount> places {};
    };

    QByteArray informationBlock(
        const TableStream &table, quint32 textLength, quint32 streamEnd, bool pictures)
    {
        ByteWriter out;
        out.u16(WordIdentifier);
        out.u16(Word97Version);
        out.u16(0);
        out.u16(EnglishUS);
        out.u16(0); // no next page
        out.u16(TableStreamOne | ExtendedCharacters | (pictures ? HasPictures : 0));
        out.u16(BackVersion);
        out.u32(0); // no key
        out.u8(0); // made on Windows
        out.u8(0);
        out.u16(0);
        out.u16(0);
        // Where the text lies, for readers of the older block.
        out.u32(WordDocumentWriter::TextStart);
        out.u32(WordDocumentWriter::TextStart + textLength * 2);
        out.u16(ShortCount);
        for (int i = 0; i < ShortCount; ++i)
            out.u16(i == ShortCount - 1 ? EnglishUS : 0);
        out.u16(LongCount);
        for (int i = 0; i < LongCount; ++i)
            out.u32(i == DocumentStreamEnd ? streamEnd : (i == MainTextLength ? textLength : 0));
        out.u16(PairCount);
        for (const auto &[offset, size] : table.places) {
            out.u32(offset);
            out.u32(size);
        }
        out.u16(0); // no newer counts
        return out.take();
    }

} // namespace

std::optional<QByteArray> WordDocumentWriter::write(const vx::AttributedString &text)
{
    if (text.length() > LongestText)
        return std::nullopt;
    const WordStory story = WordStory::from(text);
    const quint32 length = quint32(story.text.size());
    auto fcOf = [](qsizetype cp) { return quint32(TextStart + cp * 2); };

    FontTable fonts(defaultFamily(story));
    ByteWriter data; // the data stream, for pictures
    FormattedPages characters(FormattedPages::Kind::Character);
    for (const WordStory::CharacterRun &run : story.runs) {
        QByteArray properties = characterProperties(run.attributes, fonts);
        if (run.picture >= 0) {
            const std::optional<QByteArray> picture = inlinePicture(
                story.pictures[size_t(run.picture)], FirstShapeId + quint32(run.picture));
            if (picture) {
                PropertyList list;
                list.add8(Sprm::CFSpec, 1);
                list.add32(Sprm::CPicLocation, quint32(data.size()));
                properties += list.bytes();
                data.bytes(*picture);
            }
        }
        characters.add(fcOf(run.start), fcOf(run.end), properties);
    }
    characters.finish();
    FormattedPages paragraphs(FormattedPages::Kind::Paragraph);
    qsizetype paragraphStart = 0;
    for (const WordStory::Paragraph &paragraph : story.paragraphs) {
        // Every paragraph takes the style "Normal" (index 0) and its own properties.
        paragraphs.add(fcOf(paragraphStart), fcOf(paragraph.end),
            QByteArray(2, '\0') + paragraphProperties(paragraph.style));
        paragraphStart = paragraph.end;
    }
    paragraphs.finish();

    // The document stream: the information block (written last), the text, the pages.
    ByteWriter document;
    document.zeros(TextStart);
    for (QChar c : story.text)
        document.u16(c.unicode());
    document.padTo(FormattedPages::PageSize);
    const quint32 characterPage = quint32(document.size() / FormattedPages::PageSize);
    for (const QByteArray &page : characters.pages())
        document.bytes(page);
    const quint32 paragraphPage = quint32(document.size() / FormattedPages::PageSize);
    for (const QByteArray &page : paragraphs.pages())
        document.bytes(page);
    const quint32 sectionAt = quint32(document.size());
    document.bytes(sectionProperties());
    // Some readers look for the document stream among the large streams only, never in the
    // mini stream, as Word's own files never put it there.
    if (document.size() < CompoundFileWriter::MiniStreamCutoff)
        document.zeros(CompoundFileWriter::MiniStreamCutoff - document.size());
    if (document.size() > 0x7FFFFFFF)
        return std::nullopt;

    TableStream table;
    const QByteArray styles = styleSheet(0);
    table.add(StyleSheetOriginal, styles);
    table.places[StyleSheet] = table.places[StyleSheetOriginal];
    {
        // One section: from the start to the end of the text, its properties in the
        // document stream.
        ByteWriter sections;
        sections.u32(0);
        sections.u32(length);
        sections.u16(0);
        sections.u32(sectionAt);
        sections.u16(0);
        sections.u32(0xFFFFFFFF);
        table.add(SectionTable, sections.data());
    }
    {
        // The piece table: the whole text is one piece of Unicode characters.
        ByteWriter pieces;
        pieces.u8(0x02);
        pieces.u32(16);
        pieces.u32(0);
        pieces.u32(length);
        pieces.u16(0);
        pieces.u32(TextStart);
        pieces.u16(0);
        table.add(PieceTable, pieces.data());
    }
    table.add(CharacterBins, characters.binTable(characterPage));
    table.add(ParagraphBins, paragraphs.binTable(paragraphPage));
    table.add(FontTableAt, fonts.bytes());
    table.add(DocumentProperties, documentProperties());

    QByteArray documentStream = document.take();
    const QByteArray block
        = informationBlock(table, length, quint32(documentStream.size()), !story.pictures.empty());
    documentStream.replace(0, block.size(), block);

    CompoundFileWriter file;
    file.setRootClassId(WordClassId);
    file.addStream(QStringLiteral("WordDocument"), documentStream);
    file.addStream(QStringLiteral("1Table"), table.out.data());
    if (data.size() > 0)
        file.addStream(QStringLiteral("Data"), data.data());
    return file.write();
}

} // namespace WordExport
