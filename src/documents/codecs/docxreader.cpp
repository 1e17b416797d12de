#include "src/documents/codecs/docxreader.h"

#include "src/documents/codecs/wordcodec.h"
#include "src/documents/codecs/ziparchive.h"

#include "platform/core/attributedstringtables.h"
#include "platform/core/attributes.h"
#include "platform/core/color.h"
#include "platform/core/imagesize.h"
#include "platform/core/readbudget.h"
#include "platform/core/rtfdocument.h"
#include "platform/gui/pictureattachment.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace DocxReader
{

namespace
{

    const QString MainDocument = QStringLiteral("word/document.xml");
    const QString StylesPart = QStringLiteral("word/styles.xml");
    const QString FootnotesPart = QStringLiteral("word/footnotes.xml");
    const QString EndnotesPart = QStringLiteral("word/endnotes.xml");

    // DrawingML sizes are in English Metric Units.
    constexpr double EmusPerPoint = 12700.0;
    const QLatin1StringView DrawingNamespace(
        "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
    const QLatin1StringView MainDrawingNamespace(
        "http://schemas.openxmlformats.org/drawingml/2006/main");
    const QLatin1StringView RelationshipsNamespace(
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships");

    // The pictures a part refers to: its relationships, read from the part's relationships
    // part, and the archive's members they name. Links to outside the archive are never
    // followed.
    class PartPictures
    {
    public:
        PartPictures(const ZipArchive &archive, const QString &part)
            : m_archive(archive)
        {
            const qsizetype slash = part.lastIndexOf(u'/');
            m_folder = part.left(slash + 1);
            const std::optional<QByteArray> data = archive.member(m_folder
                + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels"));
            if (!data)
                return;
            QXmlStreamReader xml(*data);
            while (!xml.atEnd() && !xml.hasError()) {
                if (xml.readNext() != QXmlStreamReader::StartElement
                    || xml.name() != QLatin1String("Relationship"))
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External")) {
                    m_external.insert(attributes.value(QLatin1String("Id")).toString(),
                        attributes.value(QLatin1String("Target")).toString());
                    continue;
                }
                m_targets.insert(attributes.value(QLatin1String("Id")).toString(),
                    attributes.value(QLatin1String("Target")).toString());
            }
        }

        // Notes the target of a relationship whose picture is left out, once.
        void noteLeftOut(const QString &id, QStringList *leftOut) const
        {
            leaveOut(m_external.value(id, m_targets.value(id)), leftOut);
        }

        // The picture the relationship names; none when it names no image in the archive,
        // its target then noted in *leftOut (once) when there is one.
        std::optional<vx::TextAttachment> picture(const QString &id, QStringList *leftOut) const
        {
            const auto leave = [leftOut](const QString &name) -> std::optional<vx::TextAttachment> {
                leaveOut(name, leftOut);
                return std::nullopt;
            };
            if (m_external.contains(id))
                return leave(m_external.value(id));
            const QString target = m_targets.value(id);
            if (target.isEmpty())
                return std::nullopt;
            // Relative to the part's folder, or from the archive's root.
            QStringList path = target.startsWith(u'/') ? QStringList()
                                                       : m_folder.split(u'/', Qt::SkipEmptyParts);
            for (const QString &step : target.split(u'/', Qt::SkipEmptyParts)) {
                if (step == QLatin1String("..")) {
                    if (path.isEmpty())
                        return leave(target);
                    path.removeLast();
                } else if (step != QLatin1String(".")) {
                    path.append(step);
                }
            }
            const QString name = path.join(u'/');
            const std::optional<QByteArray> data = m_archive.member(name);
            if (!data || data->size() > vx::LargestPictureFile)
                return leave(name);
            std::optional<vx::TextAttachment> picture = vx::pictureAttachment(*data, name);
            return picture ? picture : leave(name);
        }

    private:
        static void leaveOut(const QString &name, QStringList *leftOut)
        {
            if (!name.isEmpty() && !leftOut->contains(name))
                leftOut->append(name);
        }

        const ZipArchive &m_archive;
        QString m_folder;
        QHash<QString, QString> m_targets;
        QHash<QString, QString> m_external; // never followed
    };

    // The page a saved Word file has: US Letter with one-inch margins, in twips.
    constexpr int SavedPageWidth = 12240;
    constexpr int SavedPageHeight = 15840;
    constexpr int SavedMargin = 1440;

    // What a run property element may set; unset members leave the inherited value.
    struct RunProperties {
        std::optional<QString> family;
        std::optional<double> halfPoints;
        std::optional<bool> bold;
        std::optional<bool> italic;
        std::optional<int> underline;
        std::optional<bool> strike;
        std::optional<std::optional<vx::Color>> color; // inner nothing: "auto"
        std::optional<int> superscript;

        // Values of `over` replace those of this.
        void overlay(const RunProperties &over)
        {
            auto take = [](auto &mine, const auto &theirs) {
                if (theirs)
                    mine = theirs;
            };
            take(family, over.family);
            take(halfPoints, over.halfPoints);
            take(bold, over.bold);
            take(italic, over.italic);
            take(underline, over.underline);
            take(strike, over.strike);
            take(color, over.color);
            take(superscript, over.superscript);
        }
    };

    struct Style {
        QString basedOn;
        RunProperties run;
        std::optional<vx::TextAlignment> alignment;
    };

    // An element of the word-processing namespace (transitional or strict), whatever prefix
    // the document gives it.
    bool isWord(const QXmlStreamReader &xml, QLatin1StringView name)
    {
        const QStringView uri = xml.namespaceUri();
        return xml.name() == name
            && (uri == QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main")
                || uri == QLatin1String("http://purl.oclc.org/ooxml/wordprocessingml/main"));
    }

    QString wordAttribute(const QXmlStreamReader &xml, const char *name)
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            if (attribute.name() == QLatin1String(name))
                return attribute.value().toString();
        return {};
    }

    bool hasAttribute(const QXmlStreamReader &xml, const char *name)
    {
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : attributes)
            if (attribute.name() == QLatin1String(name))
                return true;
        return false;
    }

    // An on/off property: present means on unless its value says otherwise.
    bool toggleValue(const QXmlStreamReader &xml)
    {
        if (!hasAttribute(xml, "val"))
            return true;
        const QString value = wordAttribute(xml, "val");
        return value != QLatin1String("0") && value != QLatin1String("false")
            && value != QLatin1String("off") && value != QLatin1String("none");
    }

    int underlineValue(const QString &value)
    {
        if (value.isEmpty() || value == QLatin1String("single") || value == QLatin1String("words"))
            return vx::UnderlineStyleSingle;
        if (value == QLatin1String("none"))
            return vx::UnderlineStyleNone;
        if (value == QLatin1String("double"))
            return vx::UnderlineStyleDouble;
        if (value == QLatin1String("thick"))
            return vx::UnderlineStyleThick;
        return vx::UnderlineStyleSingle;
    }

    std::optional<vx::Color> colorValue(const QString &value)
    {
        bool ok = false;
        const uint rgb = value.toUInt(&ok, 16);
        if (value == QLatin1String("auto") || value.size() != 6 || !ok)
            return std::nullopt;
        return vx::Color::deviceRgb(
            ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    }

    std::optional<vx::TextAlignment> alignmentValue(const QString &value)
    {
        if (value == QLatin1String("center"))
            return vx::TextAlignment::Center;
        if (value == QLatin1String("right") || value == QLatin1String("end"))
            return vx::TextAlignment::Right;
        if (value == QLatin1String("both") || value == QLatin1String("distribute"))
            return vx::TextAlignment::Justified;
        if (value == QLatin1String("left") || value == QLatin1String("start"))
            return vx::TextAlignment::Left;
        return std::nullopt;
    }

    // Reads the children of a w:rPr element, and the character style it names into *style;
    // the reader ends on its end element.
    RunProperties readRunProperties(QXmlStreamReader &xml, QString *style = nullptr)
    {
        RunProperties properties;
        while (xml.readNextStartElement()) {
            if (isWord(xml, QLatin1String("rStyle"))) {
                if (style)
                    *style = wordAttribute(xml, "val");
            } else if (isWord(xml, QLatin1String("rFonts"))) {
                QString family = wordAttribute(xml, "ascii");
                if (family.isEmpty())
                    family = wordAttribute(xml, "hAnsi");
                if (!family.isEmpty())
                    properties.family = family;
            } else if (isWord(xml, QLatin1String("sz"))) {
                bool ok = false;
                const double halfPoints = wordAttribute(xml, "val").toDouble(&ok);
                if (ok && halfPoints > 0)
                    properties.halfPoints = halfPoints;
            } else if (isWord(xml, QLatin1String("b"))) {
                properties.bold = toggleValue(xml);
            } else if (isWord(xml, QLatin1String("i"))) {
                properties.italic = toggleValue(xml);
            } else if (isWord(xml, QLatin1String("strike"))) {
                properties.strike = toggleValue(xml);
            } else if (isWord(xml, QLatin1String("u"))) {
                properties.underline = underlineValue(wordAttribute(xml, "val"));
            } else if (isWord(xml, QLatin1String("color"))) {
                properties.color = colorValue(wordAttribute(xml, "val"));
            } else if (isWord(xml, QLatin1String("vertAlign"))) {
                const QString value = wordAttribute(xml, "val");
                properties.superscript = value == QLatin1String("superscript") ? 1
                    : value == QLatin1String("subscript")                      ? -1
                                                                               : 0;
            }
            xml.skipCurrentElement();
        }
        return properties;
    }

    class StyleSheet
    {
    public:
        void read(const QByteArray &data)
        {
            QXmlStreamReader xml(data);
            while (!xml.atEnd()) {
                xml.readNext();
                if (!xml.isStartElement())
                    continue;
                if (isWord(xml, QLatin1String("rPrDefault"))) {
                    while (xml.readNextStartElement()) {
                        if (isWord(xml, QLatin1String("rPr")))
                            m_defaults = readRunProperties(xml);
                        else
                            xml.skipCurrentElement();
                    }
                } else if (isWord(xml, QLatin1String("style"))) {
                    const QString id = wordAttribute(xml, "styleId");
                    const bool paragraphDefault
                        = wordAttribute(xml, "type") == QLatin1String("paragraph")
                        && wordAttribute(xml, "default") == QLatin1String("1");
                    Style style = readStyle(xml);
                    if (paragraphDefault)
                        m_defaultParagraphStyle = id;
                    m_styles.insert(id, std::move(style));
                }
            }
        }

        const RunProperties &defaults() const { return m_defaults; }
        QString defaultParagraphStyle() const { return m_defaultParagraphStyle; }

        // The style's properties over those of the styles it is based on.
        Style resolved(const QString &id) const
        {
            QList<const Style *> chain;
            QString next = id;
            while (!next.isEmpty() && chain.size() < 32) {
                const auto it = m_styles.constFind(next);
                if (it == m_styles.constEnd())
                    break;
                chain.prepend(&*it);
                next = it->basedOn;
            }
            Style result;
            for (const Style *style : chain) {
                result.run.overlay(style->run);
                if (style->alignment)
                    result.alignment = style->alignment;
            }
            return result;
        }

    private:
        static Style readStyle(QXmlStreamReader &xml)
        {
            Style style;
            while (xml.readNextStartElement()) {
                if (isWord(xml, QLatin1String("basedOn"))) {
                    style.basedOn = wordAttribute(xml, "val");
                    xml.skipCurrentElement();
                } else if (isWord(xml, QLatin1String("rPr"))) {
                    style.run = readRunProperties(xml);
                } else if (isWord(xml, QLatin1String("pPr"))) {
                    while (xml.readNextStartElement()) {
                        if (isWord(xml, QLatin1String("jc")))
                            style.alignment = alignmentValue(wordAttribute(xml, "val"));
                        xml.skipCurrentElement();
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
            return style;
        }

        RunProperties m_defaults;
        QString m_defaultParagraphStyle;
        QHash<QString, Style> m_styles;
    };

    vx::Attributes attributesOf(const RunProperties &properties)
    {
        vx::Font font;
        font.family = properties.family.value_or(QStringLiteral("Times New Roman"));
        // Word's own default size is 10 points.
        font.pointSize = properties.halfPoints.value_or(20.0) / 2.0;
        font.bold = properties.bold.value_or(false);
        font.italic = properties.italic.value_or(false);
        vx::Attributes attributes { { QString::fromLatin1(vx::FontAttributeName),
            QVariant::fromValue(font) } };
        if (properties.underline.value_or(0) != vx::UnderlineStyleNone)
            attributes.insert(
                QString::fromLatin1(vx::UnderlineStyleAttributeName), *properties.underline);
        if (properties.strike.value_or(false))
            attributes.insert(QString::fromLatin1(vx::StrikethroughStyleAttributeName),
                int(vx::UnderlineStyleSingle));
        if (properties.color && *properties.color)
            attributes.insert(QString::fromLatin1(vx::ForegroundColorAttributeName),
                QVariant::fromValue(**properties.color));
        if (properties.superscript.value_or(0) != 0)
            attributes.insert(
                QString::fromLatin1(vx::SuperscriptAttributeName), *properties.superscript);
        return attributes;
    }

    // The text of each footnote or endnote of a notes part, by the note's identifier: its
    // paragraphs joined by line feeds, without paragraph styles (a note's text stands inside
    // the paragraph that refers to it).
    using Notes = QHash<QString, vx::AttributedString>;

    class BodyReader
    {
    public:
        BodyReader(QXmlStreamReader &xml, const StyleSheet &styles, const PartPictures &pictures,
            vx::ReadBudget &budget, QStringList &picturesLeftOut, const Notes *footnotes = nullptr,
            const Notes *endnotes = nullptr)
            : m_xml(xml)
            , m_styles(styles)
            , m_pictures(pictures)
            , m_budget(budget)
            , m_picturesLeftOut(picturesLeftOut)
            , m_footnotes(footnotes)
            , m_endnotes(endnotes)
        {
        }

        // What the text read so far keeps of the document, and what not.
        int picturesKept() const { return m_picturesKept; }
        bool usesStyles() const { return m_usesStyles; }
        bool hasPageLayout() const { return m_sections > 1 || m_otherPage; }

        vx::AttributedString read()
        {
            while (!m_xml.atEnd()) {
                m_xml.readNext();
                if (!m_xml.isStartElement())
                    continue;
                if (isWord(m_xml, QLatin1String("p")))
                    readParagraph();
                else if (isWord(m_xml, QLatin1String("tbl")))
                    readTable();
                else if (isWord(m_xml, QLatin1String("sectPr")))
                    readSection();
            }
            // Every paragraph ends with a break, the last one included; a document's text
            // does not.
            if (m_text.string().endsWith(u'\n'))
                m_text.deleteCharacters({ m_text.length() - 1, 1 });
            return m_text;
        }

        // The notes of a notes part, whose note elements are named `noteElement`; separators
        // are not notes.
        Notes readNotes(QLatin1StringView noteElement)
        {
            Notes notes;
            while (!m_xml.atEnd()) {
                m_xml.readNext();
                if (!m_xml.isStartElement() || !isWord(m_xml, noteElement))
                    continue;
                const QString id = wordAttribute(m_xml, "id");
                const QString type = wordAttribute(m_xml, "type");
                if (!type.isEmpty() && type != QLatin1String("normal")) {
                    m_xml.skipCurrentElement();
                    continue;
                }
                m_text = vx::AttributedString();
                while (m_xml.readNextStartElement()) {
                    if (isWord(m_xml, QLatin1String("p")))
                        readParagraph();
                    else if (isWord(m_xml, QLatin1String("tbl")))
                        readTable();
                    else
                        m_xml.skipCurrentElement();
                }
                if (m_text.string().endsWith(u'\n'))
                    m_text.deleteCharacters({ m_text.length() - 1, 1 });
                if (!m_text.isEmpty())
                    m_text.removeAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName),
                        { 0, m_text.length() });
                notes.insert(id, m_text);
            }
            return notes;
        }

    private:
        // A cell of a table as read: where it stands, how far it spans and where its text lies.
        struct Cell {
            vx::TextTableBlock block;
            qsizetype start = 0;
            qsizetype end = 0;
            bool continuesAbove = false; // covered by the cell above it (a vertical merge)
        };

        struct Borders {
            std::optional<double> top, left, bottom, right, insideHorizontal, insideVertical;
        };

        // Border widths in points from a w:tblBorders or w:tcBorders element; "nil" and
        // "none" are no border. The reader ends on its end element.
        Borders readBorders()
        {
            Borders borders;
            while (m_xml.readNextStartElement()) {
                const QString value = wordAttribute(m_xml, "val");
                bool ok = false;
                const double eighths = wordAttribute(m_xml, "sz").toDouble(&ok);
                const double width = value == QLatin1String("nil") || value == QLatin1String("none")
                    ? 0.0
                    : (ok ? eighths / 8.0 : 0.5);
                const QStringView name = m_xml.name();
                if (name == QLatin1String("top"))
                    borders.top = width;
                else if (name == QLatin1String("left") || name == QLatin1String("start"))
                    borders.left = width;
                else if (name == QLatin1String("bottom"))
                    borders.bottom = width;
                else if (name == QLatin1String("right") || name == QLatin1String("end"))
                    borders.right = width;
                else if (name == QLatin1String("insideH"))
                    borders.insideHorizontal = width;
                else if (name == QLatin1String("insideV"))
                    borders.insideVertical = width;
                m_xml.skipCurrentElement();
            }
            return borders;
        }

        // Reads a w:tbl element: every paragraph of a cell knows its cell, as RTF's tables
        // do, with the cells of tables around it first; cells covered by a vertical merge add
        // no text and make the cell above them taller. A table nested deeper than tables are
        // kept is flattened.
        void readTable()
        {
            if (m_tableDepth >= vx::MaxTableNesting) {
                readFlattenedTable();
                return;
            }
            ++m_tableDepth;
            readTableAtDepth();
            --m_tableDepth;
        }

        // Moves to the next start element inside the element being read, which `depth` open
        // elements (itself included) enclose; false once that element has ended (or the XML
        // is damaged). A caller that enters the element found, rather than reading or skipping
        // it whole, counts it in `depth`.
        bool nextStartInside(int &depth)
        {
            while (depth > 0 && !m_xml.atEnd() && !m_xml.hasError()) {
                m_xml.readNext();
                if (m_xml.isEndElement())
                    --depth;
                else if (m_xml.isStartElement())
                    return true;
            }
            return false;
        }

        // Reads a w:tbl element nested deeper than tables are kept, and every table inside it,
        // without recursion however deep they go: the paragraphs of their cells become
        // paragraphs of the cell that holds the table.
        void readFlattenedTable()
        {
            int depth = 1; // the elements open since the table's start, itself included
            while (nextStartInside(depth)) {
                if (isWord(m_xml, QLatin1String("p"))) {
                    readParagraph();
                } else if (isWord(m_xml, QLatin1String("tbl")) || isWord(m_xml, QLatin1String("tr"))
                    || isWord(m_xml, QLatin1String("tc"))) {
                    ++depth;
                } else if (isWord(m_xml, QLatin1String("tcPr"))) {
                    bool covered = false;
                    while (m_xml.readNextStartElement()) {
                        if (isWord(m_xml, QLatin1String("vMerge")))
                            covered = wordAttribute(m_xml, "val") != QLatin1String("restart");
                        m_xml.skipCurrentElement();
                    }
                    // A covered cell's own paragraph is not text of the table: the rest of
                    // the cell goes, its end included.
                    if (covered) {
                        while (m_xml.readNextStartElement())
                            m_xml.skipCurrentElement();
                        --depth;
                    }
                } else {
                    m_xml.skipCurrentElement();
                }
            }
        }

        void readTableAtDepth()
        {
            const qint64 table = ++m_tableCount;
            Borders tableBorders;
            QList<Cell> cells;
            int row = -1;
            int rows = 0;
            int columns = 0;
            while (m_xml.readNextStartElement()) {
                if (isWord(m_xml, QLatin1String("tblPr"))) {
                    while (m_xml.readNextStartElement()) {
                        if (isWord(m_xml, QLatin1String("tblBorders")))
                            tableBorders = readBorders();
                        else
                            m_xml.skipCurrentElement();
                    }
                } else if (isWord(m_xml, QLatin1String("tr"))) {
                    ++row;
                    rows = row + 1;
                    int column = 0;
                    while (m_xml.readNextStartElement()) {
                        if (!isWord(m_xml, QLatin1String("tc"))) {
                            m_xml.skipCurrentElement();
                            continue;
                        }
                        Cell cell = readCell(table, row, column);
                        column += cell.block.columnSpan;
                        columns = std::max(columns, column);
                        cells.append(cell);
                    }
                } else {
                    m_xml.skipCurrentElement();
                }
            }
            // Vertical merges: a covered cell makes the nearest cell above it in its column
            // one row taller.
            for (qsizetype i = 0; i < cells.size(); ++i) {
                if (!cells[i].continuesAbove)
                    continue;
                for (qsizetype j = i - 1; j >= 0; --j) {
                    Cell &above = cells[j];
                    if (above.block.column == cells[i].block.column && !above.continuesAbove
                        && above.block.row < cells[i].block.row) {
                        above.block.rowSpan = cells[i].block.row - above.block.row + 1;
                        break;
                    }
                }
            }
            // Edges without a border of their own take the table's, inner edges its inside ones.
            for (Cell &cell : cells) {
                vx::TextTableBlock &block = cell.block;
                const auto edge = [](double &width, std::optional<double> outer,
                                      std::optional<double> inside, bool isOuter) {
                    if (width < 0)
                        width = (isOuter ? outer : inside).value_or(0.0);
                };
                edge(block.borderTop, tableBorders.top, tableBorders.insideHorizontal,
                    block.row == 0);
                edge(block.borderBottom, tableBorders.bottom, tableBorders.insideHorizontal,
                    block.row + block.rowSpan >= rows);
                edge(block.borderLeft, tableBorders.left, tableBorders.insideVertical,
                    block.column == 0);
                edge(block.borderRight, tableBorders.right, tableBorders.insideVertical,
                    block.column + block.columnSpan >= columns);
            }
            const QString key = QString::fromLatin1(vx::ParagraphStyleAttributeName);
            for (const Cell &cell : std::as_const(cells)) {
                if (cell.continuesAbove || cell.end <= cell.start)
                    continue;
                // The cell's paragraphs (tables inside it included) get it as their outermost
                // cell so far.
                m_text.enumerateAttribute(key, { cell.start, cell.end - cell.start },
                    [&](const QVariant &value, vx::Range range, bool *) {
                        vx::ParagraphStyle style = value.value<vx::ParagraphStyle>();
                        style.textBlocks.prepend(cell.block);
                        m_text.addAttribute(key, QVariant::fromValue(style), range);
                    });
            }
        }

        Cell readCell(qint64 table, int row, int column)
        {
            Cell cell;
            cell.block.table = table;
            cell.block.row = row;
            cell.block.column = column;
            // Not set yet: the table's borders decide (see readTable).
            cell.block.borderTop = cell.block.borderLeft = cell.block.borderBottom
                = cell.block.borderRight = -1;
            cell.start = m_text.length();
            while (m_xml.readNextStartElement()) {
                if (isWord(m_xml, QLatin1String("tcPr"))) {
                    while (m_xml.readNextStartElement()) {
                        if (isWord(m_xml, QLatin1String("gridSpan"))) {
                            cell.block.columnSpan
                                = std::max(1, wordAttribute(m_xml, "val").toInt());
                            m_xml.skipCurrentElement();
                        } else if (isWord(m_xml, QLatin1String("vMerge"))) {
                            cell.continuesAbove
                                = wordAttribute(m_xml, "val") != QLatin1String("restart");
                            m_xml.skipCurrentElement();
                        } else if (isWord(m_xml, QLatin1String("tcW"))) {
                            bool ok = false;
                            const double twips = wordAttribute(m_xml, "w").toDouble(&ok);
                            if (ok && twips > 0
                                && wordAttribute(m_xml, "type") == QLatin1String("dxa"))
                                cell.block.width = twips / 20.0;
                            m_xml.skipCurrentElement();
                        } else if (isWord(m_xml, QLatin1String("tcBorders"))) {
                            const Borders own = readBorders();
                            cell.block.borderTop = own.top.value_or(-1);
                            cell.block.borderLeft = own.left.value_or(-1);
                            cell.block.borderBottom = own.bottom.value_or(-1);
                            cell.block.borderRight = own.right.value_or(-1);
                        } else {
                            m_xml.skipCurrentElement();
                        }
                    }
                } else if (cell.continuesAbove) {
                    // A covered cell's own paragraph is not text of the table.
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("p"))) {
                    readParagraph();
                } else if (isWord(m_xml, QLatin1String("tbl"))) {
                    readTable();
                } else {
                    m_xml.skipCurrentElement();
                }
            }
            cell.end = m_text.length();
            // Every cell holds a paragraph, an empty one at least.
            if (!cell.continuesAbove && cell.end == cell.start) {
                add(vx::AttributedString(QStringLiteral("\n"), attributesOf(m_styles.defaults())));
                cell.end = m_text.length();
            }
            if (!cell.continuesAbove) {
                // Each paragraph of the cell carries a paragraph style for the cell to go in.
                const QString key = QString::fromLatin1(vx::ParagraphStyleAttributeName);
                m_text.enumerateAttribute(key, { cell.start, cell.end - cell.start },
                    [&](const QVariant &value, vx::Range range, bool *) {
                        if (!value.isValid())
                            m_text.addAttribute(
                                key, QVariant::fromValue(vx::ParagraphStyle()), range);
                    });
            }
            return cell;
        }

        void readParagraph()
        {
            QString styleId = m_styles.defaultParagraphStyle();
            std::optional<vx::TextAlignment> alignment;
            RunProperties paragraphMark;
            const qsizetype start = m_text.length();
            // Walks the paragraph's descendants: runs may sit inside hyperlinks, fields,
            // content controls and insertions.
            int depth = 1;
            while (nextStartInside(depth)) {
                if (isWord(m_xml, QLatin1String("pPr"))) {
                    readParagraphProperties(styleId, alignment, paragraphMark);
                } else if (isWord(m_xml, QLatin1String("r"))) {
                    readRun(styleId);
                } else if (isWord(m_xml, QLatin1String("del"))
                    || isWord(m_xml, QLatin1String("instrText"))
                    || isWord(m_xml, QLatin1String("drawing"))
                    || isWord(m_xml, QLatin1String("pict")) || isWord(m_xml, QLatin1String("p"))) {
                    // Deleted text, field codes and the text boxes of drawings are not the
                    // paragraph's text.
                    m_xml.skipCurrentElement();
                } else {
                    ++depth;
                }
            }
            const Style style = m_styles.resolved(styleId);
            RunProperties breakProperties = m_styles.defaults();
            breakProperties.overlay(style.run);
            breakProperties.overlay(paragraphMark);
            add(vx::AttributedString(QStringLiteral("\n"), attributesOf(breakProperties)));
            if (!alignment)
                alignment = style.alignment;
            if (alignment) {
                vx::ParagraphStyle paragraphStyle;
                paragraphStyle.alignment = *alignment;
                m_text.addAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName),
                    QVariant::fromValue(paragraphStyle), { start, m_text.length() - start });
            }
        }

        void readParagraphProperties(QString &styleId, std::optional<vx::TextAlignment> &alignment,
            RunProperties &paragraphMark)
        {
            while (m_xml.readNextStartElement()) {
                if (isWord(m_xml, QLatin1String("pStyle"))) {
                    styleId = wordAttribute(m_xml, "val");
                    // Writers name the default "Normal" without always saying it is one.
                    if (styleId != m_styles.defaultParagraphStyle()
                        && styleId != QLatin1String("Normal"))
                        m_usesStyles = true;
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("sectPr"))) {
                    // A section that ends at this paragraph.
                    readSection();
                } else if (isWord(m_xml, QLatin1String("jc"))) {
                    alignment = alignmentValue(wordAttribute(m_xml, "val"));
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("rPr"))) {
                    paragraphMark = readRunProperties(m_xml);
                } else {
                    m_xml.skipCurrentElement();
                }
            }
        }

        void readRun(const QString &paragraphStyle)
        {
            RunProperties properties = m_styles.defaults();
            properties.overlay(m_styles.resolved(paragraphStyle).run);
            RunProperties direct;
            QString runStyle;
            // The run's text and notes in order; properties come first in a run, so the text
            // before a note can be added when the note comes.
            QString text;
            bool noteMark = false;
            const auto flush = [&] {
                if (text.isEmpty())
                    return;
                RunProperties resolved = properties;
                if (!runStyle.isEmpty())
                    resolved.overlay(m_styles.resolved(runStyle).run);
                resolved.overlay(direct);
                add(vx::AttributedString(text, attributesOf(resolved)));
                text.clear();
            };
            while (m_xml.readNextStartElement()) {
                if (isWord(m_xml, QLatin1String("rPr"))) {
                    direct = readRunProperties(m_xml, &runStyle);
                } else if (isWord(m_xml, QLatin1String("t"))) {
                    text += m_xml.readElementText();
                } else if (isWord(m_xml, QLatin1String("tab"))) {
                    text += u'\t';
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("br"))
                    || isWord(m_xml, QLatin1String("cr"))) {
                    text += wordAttribute(m_xml, "type") == QLatin1String("page") ? QChar(u'\f')
                                                                                  : QChar(0x2028);
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("noBreakHyphen"))) {
                    text += QChar(0x2011);
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("footnoteReference"))
                    || isWord(m_xml, QLatin1String("endnoteReference"))) {
                    flush();
                    noteMark = true;
                    const bool endnote = m_xml.name() == QLatin1String("endnoteReference");
                    addNote(wordAttribute(m_xml, "id"), endnote);
                    m_xml.skipCurrentElement();
                } else if (isWord(m_xml, QLatin1String("drawing"))) {
                    flush();
                    if (std::optional<vx::TextAttachment> picture = readDrawing()) {
                        RunProperties resolved = properties;
                        if (!runStyle.isEmpty())
                            resolved.overlay(m_styles.resolved(runStyle).run);
                        resolved.overlay(direct);
                        vx::Attributes attributes = attributesOf(resolved);
                        attributes.insert(QString::fromLatin1(vx::AttachmentAttributeName),
                            QVariant::fromValue(*picture));
                        if (add(vx::AttributedString(
                                QString(QChar(vx::AttachmentCharacter)), attributes)))
                            ++m_picturesKept;
                    }
                } else {
                    m_xml.skipCurrentElement();
                }
            }
            // The style of a note's mark goes with the mark, which the note's text replaces.
            if (!runStyle.isEmpty() && !noteMark)
                m_usesStyles = true;
            flush();
        }

        // Reads a w:drawing element: a picture of the archive, inline or anchored, at the size
        // its extent gives. Nothing for a drawing that is no single such picture (shapes, text
        // boxes, groups, linked pictures). The reader ends on its end element.
        std::optional<vx::TextAttachment> readDrawing()
        {
            QString embedded;
            QString linked;
            int blips = 0;
            double width = 0;
            double height = 0;
            int depth = 1;
            while (nextStartInside(depth)) {
                ++depth;
                const QStringView uri = m_xml.namespaceUri();
                if (m_xml.name() == QLatin1String("extent") && uri == DrawingNamespace
                    && width == 0) {
                    const QXmlStreamAttributes attributes = m_xml.attributes();
                    width = attributes.value(QLatin1String("cx")).toDouble() / EmusPerPoint;
                    height = attributes.value(QLatin1String("cy")).toDouble() / EmusPerPoint;
                } else if (m_xml.name() == QLatin1String("blip") && uri == MainDrawingNamespace) {
                    ++blips;
                    const QXmlStreamAttributes attributes = m_xml.attributes();
                    embedded = attributes.value(RelationshipsNamespace, QLatin1String("embed"))
                                   .toString();
                    linked = attributes.value(RelationshipsNamespace, QLatin1String("link"))
                                 .toString();
                }
            }
            if (blips != 1)
                return std::nullopt;
            // A picture linked from outside is never fetched: only its name is noted.
            if (embedded.isEmpty()) {
                if (!linked.isEmpty())
                    m_pictures.noteLeftOut(linked, &m_picturesLeftOut);
                return std::nullopt;
            }
            std::optional<vx::TextAttachment> picture
                = m_pictures.picture(embedded, &m_picturesLeftOut);
            if (picture && width > 0 && height > 0)
                vx::setShownPictureSize(*picture, QSizeF(width, height));
            return picture;
        }

        // Reads a w:sectPr element: a page other than a saved file's is a layout the text
        // does not keep. The reader ends on its end element.
        void readSection()
        {
            ++m_sections;
            const auto differs = [&](const char *name, int saved) {
                if (!hasAttribute(m_xml, name))
                    return false;
                bool ok = false;
                const int value = wordAttribute(m_xml, name).toInt(&ok);
                return !ok || value != saved;
            };
            while (m_xml.readNextStartElement()) {
                if (isWord(m_xml, QLatin1String("pgSz"))) {
                    m_otherPage = m_otherPage || differs("w", SavedPageWidth)
                        || differs("h", SavedPageHeight)
                        || wordAttribute(m_xml, "orient") == QLatin1String("landscape");
                } else if (isWord(m_xml, QLatin1String("pgMar"))) {
                    m_otherPage = m_otherPage || differs("top", SavedMargin)
                        || differs("bottom", SavedMargin) || differs("left", SavedMargin)
                        || differs("right", SavedMargin);
                } else if (isWord(m_xml, QLatin1String("cols"))) {
                    m_otherPage = m_otherPage || wordAttribute(m_xml, "num").toInt() > 1;
                }
                m_xml.skipCurrentElement();
            }
        }

        // A note's text stands where its mark is, every character of it carrying the note. A
        // note referred to many times is text that many times: the budget counts each.
        void addNote(const QString &id, bool endnote)
        {
            const Notes *notes = endnote ? m_endnotes : m_footnotes;
            if (!notes || !notes->contains(id))
                return;
            vx::AttributedString note = notes->value(id);
            if (note.isEmpty() || !spend(vx::ReadBudget::costOf(note)))
                return;
            note.addAttribute(QString::fromLatin1(vx::FootnoteAttributeName),
                QVariant::fromValue(vx::Footnote { ++m_noteCount, endnote }), { 0, note.length() });
            m_text.append(note);
        }

        // Spends the budget of what the document makes; once it is spent, the reading stops
        // (the caller refuses the document).
        bool spend(qint64 cost)
        {
            if (m_budget.spend(cost))
                return true;
            if (!m_xml.hasError())
                m_xml.raiseError(m_budget.reason());
            return false;
        }

        // Appends a piece of the text within the budget; false when it is spent.
        bool add(const vx::AttributedString &piece)
        {
            if (!spend(vx::ReadBudget::costOf(piece)))
                return false;
            m_text.append(piece);
            return true;
        }

        QXmlStreamReader &m_xml;
        const StyleSheet &m_styles;
        const PartPictures &m_pictures;
        vx::ReadBudget &m_budget;
        // The pictures left out by name: links outside the archive, missing members, no image.
        QStringList &m_picturesLeftOut;
        const Notes *m_footnotes;
        const Notes *m_endnotes;
        vx::AttributedString m_text;
        qint64 m_tableCount = 0;
        int m_tableDepth = 0; // of the table being read; 0 outside tables
        qint64 m_noteCount = 0;
        int m_picturesKept = 0;
        bool m_usesStyles = false;
        int m_sections = 0;
        bool m_otherPage = false;
    };

    // Whether any header or footer part of the archive has text or a drawing.
    bool hasHeadersOrFooters(const ZipArchive &archive)
    {
        static const QRegularExpression part(QStringLiteral("^word/(header|footer)[^/]*\\.xml$"));
        for (const QString &name : archive.memberNames()) {
            if (!part.match(name).hasMatch())
                continue;
            const std::optional<QByteArray> data = archive.member(name);
            if (!data)
                continue;
            QXmlStreamReader xml(*data);
            while (!xml.atEnd() && !xml.hasError()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (isWord(xml, QLatin1String("drawing"))
                    || (isWord(xml, QLatin1String("t"))
                        && !xml.readElementText().trimmed().isEmpty()))
                    return true;
            }
        }
        return false;
    }

    // The pictures, drawings and embedded objects of the main text, and whether it refers to
    // comments.
    struct DrawnContent {
        int pictures = 0;
        bool comments = false;
    };
    DrawnContent drawnContent(const QByteArray &body)
    {
        DrawnContent found;
        QXmlStreamReader xml(body);
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (isWord(xml, QLatin1String("drawing")) || isWord(xml, QLatin1String("pict"))
                || isWord(xml, QLatin1String("object")))
                ++found.pictures;
            else if (isWord(xml, QLatin1String("commentReference")))
                found.comments = true;
        }
        return found;
    }

    void setError(vx::Error *error, const QString &reason)
    {
        if (error)
            *error = vx::Error(QString::fromLatin1(WordCodec::ErrorDomain), WordCodec::ReadError,
                QStringLiteral("The Word document could not be read: %1.").arg(reason));
    }

} // namespace

std::optional<vx::AttributedString> read(
    const QByteArray &data, vx::Error *error, QStringList *leftOut)
{
    if (error)
        *error = vx::Error();
    if (leftOut)
        leftOut->clear();
    const std::optional<ZipArchive> archive = ZipArchive::fromData(data);
    if (!archive) {
        setError(error, QStringLiteral("it is not a zip archive"));
        return std::nullopt;
    }
    bool tooLarge = false;
    const std::optional<QByteArray> body = archive->member(MainDocument, &tooLarge);
    if (!body) {
        setError(error,
            tooLarge ? QStringLiteral("%1 expands to more than %2 MiB, far more than a file of "
                                      "this size holds")
                           .arg(MainDocument)
                           .arg(archive->expansionBudget() / (1024 * 1024))
                     : QStringLiteral("it has no readable %1").arg(MainDocument));
        return std::nullopt;
    }
    StyleSheet styles;
    if (const std::optional<QByteArray> stylesData = archive->member(StylesPart))
        styles.read(*stylesData);
    // Everything the document makes, notes as often as they are referred to included, shares
    // one budget.
    vx::ReadBudget budget(data.size());
    QStringList picturesLeftOut;
    // Notes are read first: their text goes in where the body refers to them.
    const auto readNotes = [&](const QString &part, QLatin1StringView element) {
        Notes notes;
        if (const std::optional<QByteArray> data = archive->member(part)) {
            QXmlStreamReader xml(*data);
            const PartPictures pictures(*archive, part);
            notes = BodyReader(xml, styles, pictures, budget, picturesLeftOut).readNotes(element);
        }
        return notes;
    };
    const Notes footnotes = readNotes(FootnotesPart, QLatin1String("footnote"));
    const Notes endnotes = readNotes(EndnotesPart, QLatin1String("endnote"));
    QXmlStreamReader xml(*body);
    const PartPictures pictures(*archive, MainDocument);
    BodyReader reader(xml, styles, pictures, budget, picturesLeftOut, &footnotes, &endnotes);
    vx::AttributedString text = reader.read();
    if (budget.exceeded()) {
        setError(error, budget.reason());
        return std::nullopt;
    }
    if (xml.hasError()) {
        setError(error, QStringLiteral("%1 is damaged (%2)").arg(MainDocument, xml.errorString()));
        return std::nullopt;
    }
    if (leftOut) {
        const DrawnContent drawn = drawnContent(*body);
        if (!picturesLeftOut.isEmpty())
            leftOut->append(vx::picturesLeftOutText(picturesLeftOut));
        else if (drawn.pictures > reader.picturesKept()) {
            leftOut->append(QStringLiteral("pictures"));
        }
        if (drawn.comments)
            leftOut->append(QStringLiteral("comments"));
        if (hasHeadersOrFooters(*archive))
            leftOut->append(QStringLiteral("headers and footers"));
        if (reader.hasPageLayout())
            leftOut->append(QStringLiteral("page layout"));
        if (reader.usesStyles())
            leftOut->append(QStringLiteral("styles"));
    }
    return text;
}

} // namespace DocxReader
