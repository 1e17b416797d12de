#include "platform/gui/textdocumentbridge.h"

#include "platform/core/attributedstringtables.h"
#include "platform/core/imagesize.h"
#include "platform/core/recentvalues.h"

#include <QBrush>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <optional>
#include <utility>

namespace vx::TextDocumentBridge
{

namespace
{

    // Where the bridge keeps attachment images among the document's resources.
    constexpr const char *AttachmentScheme = "vxattachment";

    // Qt's character sizes of HTML's relative font sizes (FontSizeAdjustment -2 to 4).
    constexpr double SizeAdjustmentFactors[] = { 0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4 };

    // Characters a QTextDocument turns into block breaks: the paragraph breaks, and the two
    // noncharacters Qt reserves for frame boundaries. The bridge writes each as a block
    // break that remembers the character.
    bool isParagraphBreak(QChar c)
    {
        return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == u'\uFDD0'
            || c == u'\uFDD1';
    }

    Color fromQColor(const QColor &color)
    {
        const QColor rgb = color.toRgb();
        return Color::calibratedRgb(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    }

    std::optional<Color> colorValue(const Attributes &attributes, const char *key)
    {
        const QVariant value = attributes.value(key);
        if (!value.isValid() || !value.canConvert<Color>())
            return std::nullopt;
        return value.value<Color>();
    }

    QTextCharFormat::UnderlineStyle qtUnderline(int style)
    {
        switch (style & 0x700) {
        case 0x100:
            return QTextCharFormat::DotLine;
        case 0x200:
            return QTextCharFormat::DashUnderline;
        case 0x300:
            return QTextCharFormat::DashDotLine;
        case 0x400:
            return QTextCharFormat::DashDotDotLine;
        default:
            return QTextCharFormat::SingleUnderline;
        }
    }

    int underlineFromQt(QTextCharFormat::UnderlineStyle style)
    {
        switch (style) {
        case QTextCharFormat::DotLine:
            return UnderlineStyleSingle | 0x100;
        case QTextCharFormat::DashUnderline:
            return UnderlineStyleSingle | 0x200;
        case QTextCharFormat::DashDotLine:
            return UnderlineStyleSingle | 0x300;
        case QTextCharFormat::DashDotDotLine:
            return UnderlineStyleSingle | 0x400;
        case QTextCharFormat::SingleUnderline:
        case QTextCharFormat::WaveUnderline:
            return UnderlineStyleSingle;
        default:
            return UnderlineStyleNone;
        }
    }

    QString linkAddress(const QVariant &link)
    {
        if (link.typeId() == QMetaType::QUrl)
            return link.toUrl().toString();
        return link.typeId() == QMetaType::QString ? link.toString() : QString();
    }

    // The Qt properties through which a view shows an attribute. An attribute without any is
    // invisible to the view and can only ride along.
    QList<int> visibleProperties(const QString &key)
    {
        if (key == QLatin1String(FontAttributeName))
            return { QTextFormat::FontFamilies, QTextFormat::FontPointSize, QTextFormat::FontWeight,
                QTextFormat::FontItalic, QTextFormat::FontFixedPitch };
        if (key == QLatin1String(ForegroundColorAttributeName))
            return { QTextFormat::ForegroundBrush };
        if (key == QLatin1String(BackgroundColorAttributeName))
            return { QTextFormat::BackgroundBrush };
        if (key == QLatin1String(UnderlineStyleAttributeName))
            return { QTextFormat::TextUnderlineStyle, QTextFormat::FontUnderline };
        if (key == QLatin1String(UnderlineColorAttributeName))
            return { QTextFormat::TextUnderlineColor };
        if (key == QLatin1String(StrikethroughStyleAttributeName))
            return { QTextFormat::FontStrikeOut };
        if (key == QLatin1String(SuperscriptAttributeName))
            return { QTextFormat::TextVerticalAlignment };
        if (key == QLatin1String(LinkAttributeName))
            return { QTextFormat::IsAnchor, QTextFormat::AnchorHref };
        return {};
    }

    const QList<int> &visibleBlockProperties()
    {
        static const QList<int> ids { QTextFormat::BlockAlignment, QTextFormat::BlockLeftMargin,
            QTextFormat::BlockRightMargin, QTextFormat::TextIndent, QTextFormat::BlockTopMargin,
            QTextFormat::BlockBottomMargin, QTextFormat::LineHeight, QTextFormat::LineHeightType,
            QTextFormat::TabPositions, QTextFormat::LayoutDirection };
        return ids;
    }

    bool sameProperties(const QTextFormat &a, const QTextFormat &b, const QList<int> &ids)
    {
        for (int id : ids) {
            if (a.property(id) != b.property(id))
                return false;
        }
        return true;
    }

    // The Qt properties of the attributes, without the exact values.
    QTextCharFormat visibleFormat(const Attributes &attributes)
    {
        QTextCharFormat format;
        const QVariant fontValue = attributes.value(FontAttributeName);
        if (fontValue.isValid() && fontValue.canConvert<Font>()) {
            const Font font = fontValue.value<Font>();
            if (!font.family.isEmpty())
                format.setFontFamilies(QStringList { font.family });
            if (font.pointSize > 0)
                format.setFontPointSize(font.pointSize);
            format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(font.italic);
            format.setFontFixedPitch(font.fixedPitch);
        }
        if (const auto color = colorValue(attributes, ForegroundColorAttributeName))
            format.setForeground(toQColor(*color));
        if (const auto color = colorValue(attributes, BackgroundColorAttributeName))
            format.setBackground(toQColor(*color));
        if (const int underline = attributes.value(UnderlineStyleAttributeName).toInt())
            format.setUnderlineStyle(qtUnderline(underline));
        if (const auto color = colorValue(attributes, UnderlineColorAttributeName))
            format.setUnderlineColor(toQColor(*color));
        if (attributes.value(StrikethroughStyleAttributeName).toInt() != 0)
            format.setFontStrikeOut(true);
        if (const int superscript = attributes.value(SuperscriptAttributeName).toInt())
            format.setVerticalAlignment(superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                        : QTextCharFormat::AlignSubScript);
        const QString address = linkAddress(attributes.value(LinkAttributeName));
        if (!address.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(address);
        }
        return format;
    }

    // The attributes a format shows, read from Qt's properties alone.
    Attributes visibleAttributes(const QTextCharFormat &format, const QTextDocument &document)
    {
        Attributes attributes;
        const bool hasFont = format.hasProperty(QTextFormat::FontFamilies)
            || format.hasProperty(QTextFormat::FontFamily)
            || format.hasProperty(QTextFormat::FontPointSize)
            || format.hasProperty(QTextFormat::FontSizeAdjustment)
            || format.hasProperty(QTextFormat::FontWeight)
            || format.hasProperty(QTextFormat::FontItalic)
            || format.hasProperty(QTextFormat::FontFixedPitch);
        if (hasFont) {
            const QFont defaultFont = document.defaultFont();
            Font font;
            QStringList families = format.fontFamilies().toStringList();
            if (families.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
                families.append(format.stringProperty(QTextFormat::FontFamily));
            font.family = families.isEmpty() ? defaultFont.family() : families.first();
            if (format.hasProperty(QTextFormat::FontPointSize)) {
                font.pointSize = format.fontPointSize();
            } else {
                const double base = defaultFont.pointSizeF() > 0 ? defaultFont.pointSizeF() : 12.0;
                const int adjustment
                    = std::clamp(format.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6);
                font.pointSize = base * SizeAdjustmentFactors[adjustment];
            }
            font.bold = format.hasProperty(QTextFormat::FontWeight)
                ? format.fontWeight() >= QFont::DemiBold
                : defaultFont.weight() >= QFont::DemiBold;
            font.italic = format.fontItalic();
            font.fixedPitch = format.fontFixedPitch();
            attributes.insert(FontAttributeName, QVariant::fromValue(font));
        }
        if (format.hasProperty(QTextFormat::ForegroundBrush)
            && format.foreground().style() != Qt::NoBrush)
            attributes.insert(ForegroundColorAttributeName,
                QVariant::fromValue(fromQColor(format.foreground().color())));
        if (format.hasProperty(QTextFormat::BackgroundBrush)
            && format.background().style() != Qt::NoBrush)
            attributes.insert(BackgroundColorAttributeName,
                QVariant::fromValue(fromQColor(format.background().color())));
        const int underline = underlineFromQt(format.underlineStyle());
        if (underline != UnderlineStyleNone)
            attributes.insert(UnderlineStyleAttributeName, underline);
        if (format.hasProperty(QTextFormat::TextUnderlineColor)
            && format.underlineColor().isValid())
            attributes.insert(UnderlineColorAttributeName,
                QVariant::fromValue(fromQColor(format.underlineColor())));
        if (format.fontStrikeOut())
            attributes.insert(StrikethroughStyleAttributeName, int(UnderlineStyleSingle));
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            attributes.insert(SuperscriptAttributeName, 1);
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            attributes.insert(SuperscriptAttributeName, -1);
        if (format.isAnchor() && !format.anchorHref().isEmpty()) {
            const QUrl url(format.anchorHref());
            attributes.insert(
                LinkAttributeName, url.isValid() ? QVariant(url) : QVariant(format.anchorHref()));
        }
        return attributes;
    }

    // An image the document holds for an image character: the bridge's own resources and
    // inline data URLs. Nothing is fetched from files or the network.
    std::optional<TextAttachment> heldImage(
        const QTextImageFormat &format, const QTextDocument &document)
    {
        const QUrl name(format.name());
        if (name.scheme() == QLatin1String(AttachmentScheme)) {
            const QVariant resource = document.resource(QTextDocument::ImageResource, name);
            if (resource.typeId() == QMetaType::QByteArray) {
                const QByteArray fileName
                    = name.toString(QUrl::FullyEncoded).section(u'/', -1).toLatin1();
                return TextAttachment { QUrl::fromPercentEncoding(fileName),
                    resource.toByteArray() };
            }
            return std::nullopt;
        }
        if (name.scheme() == QLatin1String("data")) {
            const QString path = name.path();
            const qsizetype comma = path.indexOf(u',');
            if (comma < 0 || !path.left(comma).endsWith(QLatin1String(";base64")))
                return std::nullopt;
            const QString mediaType = path.left(comma).section(u';', 0, 0);
            const QByteArray data = QByteArray::fromBase64(path.mid(comma + 1).toLatin1());
            if (data.isEmpty())
                return std::nullopt;
            const QString extension = mediaType.section(u'/', 1);
            return TextAttachment { QStringLiteral("image.")
                    + (extension == QLatin1String("jpeg") ? QStringLiteral("jpg") : extension),
                data };
        }
        return std::nullopt;
    }

    // The size in points an image format shows the attachment's picture at: its width and
    // height, one of them with the picture's proportions, or neither and the picture's pixels.
    // None for a picture whose pixels are not known.
    std::optional<QSizeF> shownSize(const QTextImageFormat &format, const TextAttachment &picture)
    {
        const bool width = format.hasProperty(QTextFormat::ImageWidth) && format.width() > 0;
        const bool height = format.hasProperty(QTextFormat::ImageHeight) && format.height() > 0;
        if (width && height)
            return QSizeF(format.width(), format.height()) / PixelsPerPoint;
        std::optional<QSize> pixels = imageHeaderSize(picture.data);
        if (!pixels) {
            const QImage image = QImage::fromData(picture.data);
            if (image.isNull())
                return std::nullopt;
            pixels = image.size();
        }
        if (pixels->isEmpty())
            return std::nullopt;
        QSizeF shown(*pixels);
        if (width)
            shown = QSizeF(format.width(), format.width() * pixels->height() / pixels->width());
        else if (height)
            shown = QSizeF(format.height() * pixels->width() / pixels->height(), format.height());
        return shown / PixelsPerPoint;
    }

    // What the bridge writes into an image format for the attachment's size: the size it is
    // shown at, where that is known.
    void setImageSize(QTextImageFormat &format, const TextAttachment &picture)
    {
        if (const std::optional<QSizeF> size = shownPictureSize(picture)) {
            format.setWidth(size->width() * PixelsPerPoint);
            format.setHeight(size->height() * PixelsPerPoint);
        }
    }

    // The picture of an image character as an attachment, at the size the format shows it:
    // `exact`, the attachment the bridge wrote, while the format shows it as written; otherwise
    // the image the document holds.
    std::optional<TextAttachment> imageAttachment(const QTextImageFormat &format,
        const QTextDocument &document, std::optional<TextAttachment> exact)
    {
        if (exact) {
            QTextImageFormat written;
            setImageSize(written, *exact);
            if (sameProperties(
                    format, written, { QTextFormat::ImageWidth, QTextFormat::ImageHeight }))
                return exact;
        }
        std::optional<TextAttachment> attachment = exact ? exact : heldImage(format, document);
        if (attachment) {
            if (const std::optional<QSizeF> size = shownSize(format, *attachment))
                setShownPictureSize(*attachment, *size);
        }
        return attachment;
    }

    QVariant paragraphStyleAt(const AttributedString &text, qsizetype index)
    {
        if (index >= text.length())
            return {};
        const QVariant value = text.attributeAt(ParagraphStyleAttributeName, index);
        return value.isValid() && value.canConvert<ParagraphStyle>() ? value : QVariant();
    }

    // Tables nested deeper than this are written at this depth: Qt's layout of nested tables
    // costs twice as much for each level, and every text that a view shows passes here.
    constexpr int MaxTableDepth = MaxTableNesting;

    enum class BlockState {
        Free, // the cursor is at the start of a block no paragraph has taken yet
        Joined, // the cursor is inside a paragraph of the document that the text continues
        Taken, // the cursor ends a paragraph of the text
    };

    struct Paragraph {
        qsizetype start = 0;
        qsizetype end = 0; // where its break is, or the end of the text
        bool hasBreak = false;
        ParagraphStyle style;
        int depth = 0; // how deep in tables it is written
    };

    QTextListFormat::Style listStyle(const TextList &list)
    {
        static const std::pair<const char *, QTextListFormat::Style> styles[] = {
            { "decimal", QTextListFormat::ListDecimal },
            { "lower-alpha", QTextListFormat::ListLowerAlpha },
            { "upper-alpha", QTextListFormat::ListUpperAlpha },
            { "lower-roman", QTextListFormat::ListLowerRoman },
            { "upper-roman", QTextListFormat::ListUpperRoman },
            { "circle", QTextListFormat::ListCircle },
            { "square", QTextListFormat::ListSquare },
        };
        const QString name = list.placeholder();
        for (const auto &[placeholder, style] : styles) {
            if (name == QLatin1String(placeholder))
                return style;
        }
        // Qt draws no other bullets; the exact marker rides along with the paragraph style.
        return QTextListFormat::ListDisc;
    }

    QTextListFormat listFormat(const TextList &list, int level)
    {
        QTextListFormat format;
        format.setStyle(listStyle(list));
        format.setIndent(level + 1);
        if (!list.isBullet()) {
            const qsizetype open = list.markerFormat.indexOf(u'{');
            const qsizetype close = list.markerFormat.indexOf(u'}', open);
            format.setNumberPrefix(list.markerFormat.left(open));
            format.setNumberSuffix(list.markerFormat.mid(close + 1));
        }
        return format;
    }

    TextList listFromFormat(const QTextListFormat &format)
    {
        TextList list;
        switch (format.style()) {
        case QTextListFormat::ListDecimal:
            list.markerFormat = QStringLiteral("{decimal}");
            break;
        case QTextListFormat::ListLowerAlpha:
            list.markerFormat = QStringLiteral("{lower-alpha}");
            break;
        case QTextListFormat::ListUpperAlpha:
            list.markerFormat = QStringLiteral("{upper-alpha}");
            break;
        case QTextListFormat::ListLowerRoman:
            list.markerFormat = QStringLiteral("{lower-roman}");
            break;
        case QTextListFormat::ListUpperRoman:
            list.markerFormat = QStringLiteral("{upper-roman}");
            break;
        case QTextListFormat::ListCircle:
            return TextList { 0, QStringLiteral("{circle}") };
        case QTextListFormat::ListSquare:
            return TextList { 0, QStringLiteral("{square}") };
        default:
            return TextList { 0, QStringLiteral("{disc}") };
        }
        // Qt ends numbers with a full stop unless told otherwise.
        const QString suffix = format.hasProperty(QTextFormat::ListNumberSuffix)
            ? format.numberSuffix()
            : QStringLiteral(".");
        list.markerFormat = format.numberPrefix() + list.markerFormat + suffix;
        return list;
    }

    class DocumentWriter
    {
    public:
        DocumentWriter(const AttributedString &text, QTextCursor &cursor)
            : m_text(text)
            , m_document(cursor.document())
            , m_cursor(cursor)
        {
        }

        void write()
        {
            split();
            m_cursor.beginEditBlock();
            if (m_cursor.hasSelection())
                m_cursor.removeSelectedText();
            m_enclosingFormat = m_cursor.blockFormat();
            // Text that starts a paragraph brings its paragraph style; text put into the middle
            // of one takes that paragraph's.
            m_block = m_cursor.atBlockStart() ? BlockState::Free : BlockState::Joined;
            writeSequence(0, m_paragraphs.size(), 0, false);
            m_cursor.endEditBlock();
        }

    private:
        void split()
        {
            const QString &string = m_text.string();
            qsizetype start = 0;
            for (;;) {
                Paragraph p;
                p.start = start;
                p.end = start;
                while (p.end < string.size() && !isParagraphBreak(string[p.end]))
                    ++p.end;
                p.hasBreak = p.end < string.size();
                const QVariant style = paragraphStyleAt(m_text, p.start);
                if (style.isValid())
                    p.style = style.value<ParagraphStyle>();
                // A paragraph of a table deeper than those written is one of the cell that
                // holds the table, in what the document shows and in the style it keeps.
                if (p.style.textBlocks.size() > MaxTableDepth)
                    p.style.textBlocks.resize(MaxTableDepth);
                // A cell's paragraph ends with a line feed; others are written outside tables.
                if (p.hasBreak && string[p.end] == u'\n')
                    p.depth = int(p.style.textBlocks.size());
                m_paragraphs.push_back(p);
                if (!p.hasBreak)
                    break;
                start = p.end + 1;
            }
            fitTablesToLayoutBudget();
        }

        // Each outermost table is shown only as deep as its paragraphs lay out within the
        // budget (shownTableDepth); the paragraphs of deeper tables are the cell's at that
        // depth that holds them, as for tables deeper than any shown.
        void fitTablesToLayoutBudget()
        {
            size_t i = 0;
            while (i < m_paragraphs.size()) {
                if (m_paragraphs[i].depth == 0) {
                    ++i;
                    continue;
                }
                const size_t first = i;
                const size_t last = tableEnd(m_paragraphs, first, m_paragraphs.size(), 0);
                std::array<qint64, MaxTableDepth + 1> atDepth {};
                for (i = first; i < last; ++i)
                    ++atDepth[size_t(m_paragraphs[i].depth)];
                const int shown = shownTableDepth(atDepth);
                for (i = first; i < last; ++i) {
                    Paragraph &p = m_paragraphs[i];
                    if (p.depth > shown) {
                        p.depth = shown;
                        p.style.textBlocks.resize(shown);
                    }
                }
            }
        }

        // Writes paragraphs [first, last), all at least `depth` deep in tables; in a cell the
        // last one's break is the end of the cell.
        void writeSequence(size_t first, size_t last, int depth, bool cell)
        {
            walkTablesAndParagraphs(
                m_paragraphs, first, last, depth,
                [&](size_t tableFirst, size_t tableLast) {
                    writeTable(tableFirst, tableLast, depth + 1);
                },
                [&](size_t i) {
                    // The next paragraph's block carries this one's break, unless a table or
                    // the end of the cell comes first.
                    const bool breakInNextBlock = i + 1 < last && m_paragraphs[i + 1].depth <= depth
                        && !(cell && i + 1 == last);
                    writeParagraph(i, breakInNextBlock);
                });
            // A table that ends a cell leaves Qt's block after it untaken.
            if (cell && m_block == BlockState::Free)
                markWithoutText();
        }

        QTextCharFormat breakFormat(const Paragraph &p)
        {
            QTextCharFormat format = knownCharFormat(m_text.attributesAt(p.end));
            if (m_text.string()[p.end] != u'\n')
                format.setProperty(ParagraphSeparatorProperty, QString(m_text.string()[p.end]));
            return format;
        }

        void writeParagraph(size_t index, bool breakInNextBlock)
        {
            const Paragraph &p = m_paragraphs[index];
            const bool joined = m_block == BlockState::Joined;
            // After a final break the rest of the enclosing paragraph follows in its own style.
            const bool restOfEnclosing
                = index > 0 && index + 1 == m_paragraphs.size() && p.start == m_text.length();
            QTextBlockFormat format;
            if (joined)
                format = m_cursor.blockFormat();
            else if (restOfEnclosing)
                format = m_enclosingFormat;
            else if (p.style != ParagraphStyle())
                format = knownBlockFormat(p.style);
            if (p.hasBreak) {
                format.clearProperty(BlockBreakProperty);
                format.clearProperty(BlockBreakAttributesProperty);
                if (!breakInNextBlock) {
                    format.setProperty(BlockBreakProperty, QString(m_text.string()[p.end]));
                    Attributes attributes = m_text.attributesAt(p.end);
                    attributes.remove(ParagraphStyleAttributeName);
                    format.setProperty(BlockBreakAttributesProperty, QVariant(attributes));
                }
            }
            if (m_block == BlockState::Taken)
                m_cursor.insertBlock(format, m_previousBreak);
            else if (!joined || format != m_cursor.blockFormat())
                m_cursor.setBlockFormat(format);
            m_block = BlockState::Taken;
            if (p.end > p.start) {
                m_text.enumerateAttributes(Range::fromBounds(p.start, p.end),
                    [this](const Attributes &a, Range r, bool *) { insertRun(a, r); });
            }
            // Text put into the middle of a paragraph is part of it, list item or not.
            if (!joined && !p.style.textLists.isEmpty())
                addToList(p.style.textLists);
            if (p.hasBreak)
                m_previousBreak = breakFormat(p);
        }

        // Marks the block the cursor is in as one of the blocks Qt keeps around a table.
        void markWithoutText()
        {
            QTextBlockFormat format;
            format.setProperty(BlockWithoutTextProperty, true);
            m_cursor.setBlockFormat(format);
        }

        // Lists as Qt has them: one QTextList per list and level, begun again below each new
        // item of the level above.
        void addToList(const QList<TextList> &lists)
        {
            std::vector<std::pair<TextList, QTextList *>> &levels
                = m_lists[lists.first().identifier];
            const size_t depth = size_t(lists.size());
            if (levels.size() > depth)
                levels.resize(depth);
            if (levels.size() == depth && levels.back().first == lists.last()
                && levels.back().second) {
                levels.back().second->add(m_cursor.block());
                return;
            }
            if (levels.size() == depth)
                levels.pop_back();
            for (size_t k = levels.size(); k + 1 < depth; ++k)
                levels.emplace_back(lists[qsizetype(k)], nullptr);
            QTextList *list = m_cursor.createList(listFormat(lists.last(), int(depth) - 1));
            levels.emplace_back(lists.last(), list);
        }

        void writeTable(size_t first, size_t last, int level)
        {
            const std::vector<std::vector<TableCellLayout>> rows = layOutTable(
                first, last,
                [&](size_t i) -> const TextTableBlock & {
                    return m_paragraphs[i].style.textBlocks[level - 1];
                },
                true);
            const int rowCount = int(rows.size());
            int columns = 1;
            for (const auto &row : rows) {
                for (const TableCellLayout &cell : row)
                    columns = std::max(columns, cell.column + cell.columnSpan);
            }

            QTextTableFormat format;
            format.setCellSpacing(0);
            format.setCellPadding(4);
            format.setBorderCollapse(true);
            double border = 0;
            QList<QTextLength> widths(columns, QTextLength());
            for (const auto &row : rows) {
                for (const TableCellLayout &cell : row) {
                    border = std::max({ border, cell.block.borderTop, cell.block.borderLeft,
                        cell.block.borderBottom, cell.block.borderRight });
                    if (!cell.covered && cell.columnSpan == 1 && cell.block.width > 0
                        && widths[cell.column].type() == QTextLength::VariableLength)
                        widths[cell.column]
                            = QTextLength(QTextLength::FixedLength, cell.block.width);
                }
            }
            format.setBorder(border);
            if (border > 0) {
                format.setBorderBrush(QBrush(Qt::black));
                format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            }
            format.setColumnWidthConstraints(widths);

            // Qt ends the block the cursor is in with the table and moves what follows the
            // cursor after it. A block no paragraph has taken is left empty before the table.
            if (m_block == BlockState::Free)
                markWithoutText();
            QTextTable *table = m_cursor.insertTable(rowCount, columns, format);
            for (int r = 0; r < rowCount; ++r) {
                for (const TableCellLayout &cell : rows[size_t(r)]) {
                    if (!cell.covered && (cell.rowSpan > 1 || cell.columnSpan > 1))
                        table->mergeCells(r, cell.column, cell.rowSpan, cell.columnSpan);
                }
            }
            for (int r = 0; r < rowCount; ++r) {
                for (const TableCellLayout &cell : rows[size_t(r)]) {
                    if (cell.covered)
                        continue;
                    QTextTableCell qtCell = table->cellAt(r, cell.column);
                    QTextTableCellFormat cellFormat = qtCell.format().toTableCellFormat();
                    cellFormat.setTopBorder(cell.block.borderTop);
                    cellFormat.setLeftBorder(cell.block.borderLeft);
                    cellFormat.setBottomBorder(cell.block.borderBottom);
                    cellFormat.setRightBorder(cell.block.borderRight);
                    // Qt draws a cell's borders only with a brush and a style of their own.
                    if (std::max({ cell.block.borderTop, cell.block.borderLeft,
                            cell.block.borderBottom, cell.block.borderRight })
                        > 0) {
                        cellFormat.setBorderBrush(QBrush(Qt::black));
                        cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                    }
                    qtCell.setFormat(cellFormat);
                    m_cursor = qtCell.firstCursorPosition();
                    m_block = BlockState::Free;
                    writeSequence(cell.first, cell.last, level, true);
                }
            }
            m_cursor = table->lastCursorPosition();
            m_cursor.movePosition(QTextCursor::NextBlock);
            m_block = BlockState::Free;
        }

        void insertRun(const Attributes &attributes, Range range)
        {
            const QTextCharFormat format = knownCharFormat(attributes);
            const QString piece = m_text.string().mid(range.location, range.length);
            const QVariant attachment = attributes.value(AttachmentAttributeName);
            if (!attachment.isValid() || !attachment.canConvert<TextAttachment>()) {
                m_cursor.insertText(piece, format);
                return;
            }
            const TextAttachment file = attachment.value<TextAttachment>();
            const bool image
                = imageKind(file.data) != ImageKind::None || !QImage::fromData(file.data).isNull();
            qsizetype start = 0;
            for (qsizetype i = 0; i < piece.size(); ++i) {
                if (piece[i] != AttachmentCharacter || !image)
                    continue;
                if (i > start)
                    m_cursor.insertText(piece.mid(start, i - start), format);
                QTextImageFormat imageFormat;
                imageFormat.merge(format);
                imageFormat.setName(holdPicture(m_document, file));
                setImageSize(imageFormat, file);
                m_cursor.insertImage(imageFormat);
                start = i + 1;
            }
            if (start < piece.size())
                m_cursor.insertText(piece.mid(start), format);
        }

        const AttributedString &m_text;
        QTextDocument *m_document;
        // Where the text is written; it ends after the text.
        QTextCursor &m_cursor;
        QTextBlockFormat m_enclosingFormat;
        std::vector<Paragraph> m_paragraphs;
        BlockState m_block = BlockState::Free;
        // A long text goes in with a handful of formats: each is made once.
        QTextCharFormat knownCharFormat(const Attributes &attributes)
        {
            return m_charFormats
                .find([&](const auto &known) { return known.first == attributes; },
                    [&] { return std::pair(attributes, charFormat(attributes)); })
                .second;
        }
        QTextBlockFormat knownBlockFormat(const ParagraphStyle &style)
        {
            return m_blockFormats
                .find([&](const auto &known) { return known.first == style; },
                    [&] { return std::pair(style, blockFormat(style)); })
                .second;
        }

        QTextCharFormat m_previousBreak;
        RecentValues<std::pair<Attributes, QTextCharFormat>> m_charFormats;
        RecentValues<std::pair<ParagraphStyle, QTextBlockFormat>> m_blockFormats;
        QHash<qint64, std::vector<std::pair<TextList, QTextList *>>> m_lists;
    };

    // Reads the tables and lists around each block of a document, in document order.
    class StructureReader
    {
    public:
        QList<TextTableBlock> cells(const QTextBlock &block)
        {
            QList<TextTableBlock> cells;
            for (QTextFrame *frame = QTextCursor(block).currentFrame(); frame;
                 frame = frame->parentFrame()) {
                auto *table = qobject_cast<QTextTable *>(frame);
                if (!table)
                    continue;
                const QTextTableCell cell = table->cellAt(block.position());
                TextTableBlock b;
                auto id = m_tables.constFind(table);
                if (id == m_tables.constEnd())
                    id = m_tables.insert(table, ++m_tableCount);
                b.table = *id;
                b.row = cell.row();
                b.column = cell.column();
                b.rowSpan = cell.rowSpan();
                b.columnSpan = cell.columnSpan();
                const QTextTableFormat format = table->format();
                const QList<QTextLength> widths = format.columnWidthConstraints();
                for (int c = b.column; c < b.column + b.columnSpan; ++c) {
                    if (c >= widths.size() || widths[c].type() != QTextLength::FixedLength) {
                        b.width = 0;
                        break;
                    }
                    b.width += widths[c].rawValue();
                }
                const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                const auto edge = [&](int property) {
                    return cellFormat.hasProperty(property) ? cellFormat.doubleProperty(property)
                                                            : format.border();
                };
                b.borderTop = edge(QTextFormat::TableCellTopBorder);
                b.borderLeft = edge(QTextFormat::TableCellLeftBorder);
                b.borderBottom = edge(QTextFormat::TableCellBottomBorder);
                b.borderRight = edge(QTextFormat::TableCellRightBorder);
                cells.prepend(b);
            }
            return cells;
        }

        QList<TextList> lists(const QTextBlock &block)
        {
            QTextList *list = block.textList();
            if (!list)
                return {};
            const int indent = list->format().indent();
            while (!m_path.empty() && m_path.back().first != list && m_path.back().second >= indent)
                m_path.pop_back();
            if (m_path.empty() || m_path.back().first != list)
                m_path.emplace_back(list, indent);
            auto id = m_listIds.constFind(m_path.front().first);
            if (id == m_listIds.constEnd())
                id = m_listIds.insert(m_path.front().first, ++m_listCount);
            QList<TextList> lists;
            for (const auto &[level, levelIndent] : m_path) {
                TextList textList = listFromFormat(level->format());
                textList.identifier = *id;
                lists.append(textList);
            }
            return lists;
        }

    private:
        QHash<const QTextTable *, qint64> m_tables;
        qint64 m_tableCount = 0;
        QHash<const QTextList *, qint64> m_listIds;
        qint64 m_listCount = 0;
        std::vector<std::pair<QTextList *, int>> m_path;
    };

    // The empty blocks the bridge left around a table stand for no text; once the user has
    // moved them away from the table or typed into them, they do.
    bool standsForText(const QTextBlock &block)
    {
        if (!block.blockFormat().hasProperty(BlockWithoutTextProperty) || block.length() > 1)
            return true;
        const QTextTable *table = QTextCursor(block).currentTable();
        const QTextBlock previous = block.previous();
        const QTextBlock next = block.next();
        return (!previous.isValid() || QTextCursor(previous).currentTable() == table)
            && (!next.isValid() || QTextCursor(next).currentTable() == table);
    }

    bool sameCell(const QTextBlock &a, const QTextBlock &b)
    {
        QTextTable *table = QTextCursor(a).currentTable();
        return table && table == QTextCursor(b).currentTable()
            && table->cellAt(a.position()) == table->cellAt(b.position());
    }

    // The cell or list structure the view has, with the exact values the text had where the
    // view still shows the same structure.
    QList<TextTableBlock> mergedCells(
        const QList<TextTableBlock> &shown, const QList<TextTableBlock> &exact)
    {
        if (shown.size() != exact.size())
            return shown;
        QList<TextTableBlock> cells = shown;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const TextTableBlock &e = exact[i];
            const TextTableBlock &s = shown[i];
            if (e.row == s.row && e.column == s.column && e.rowSpan == s.rowSpan
                && e.columnSpan == s.columnSpan)
                cells[i] = e;
        }
        return cells;
    }

    QList<TextList> mergedLists(const QList<TextList> &shown, const QList<TextList> &exact)
    {
        if (shown.size() != exact.size())
            return shown;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            if (listStyle(shown[i]) != listStyle(exact[i]))
                return shown;
        }
        return exact;
    }

} // namespace

QString holdPicture(QTextDocument *document, const TextAttachment &picture)
{
    // Numbered through the document's life: a picture put in later never takes the name, and
    // so the place, of one already there.
    constexpr const char *CountProperty = "vxHeldPictures";
    const int number = document->property(CountProperty).toInt() + 1;
    document->setProperty(CountProperty, number);
    // Percent-encoded, so the name survives HTML and URL parsing unchanged.
    const QUrl name(QLatin1String(AttachmentScheme) + u':' + QString::number(number) + u'/'
        + QString::fromLatin1(QUrl::toPercentEncoding(picture.fileName)));
    document->addResource(QTextDocument::ImageResource, name, picture.data);
    return name.toString(QUrl::FullyEncoded);
}

QColor toQColor(const Color &color)
{
    const Color rgb = color.toCalibratedRgb();
    return QColor::fromRgbF(
        float(rgb.red()), float(rgb.green()), float(rgb.blue()), float(rgb.alpha()));
}

QTextCharFormat charFormat(const Attributes &attributes)
{
    QTextCharFormat format = visibleFormat(attributes);
    Attributes exact = attributes;
    exact.remove(ParagraphStyleAttributeName);
    if (!exact.isEmpty())
        format.setProperty(ExactAttributesProperty, QVariant(exact));
    return format;
}

QTextBlockFormat blockFormat(const ParagraphStyle &style)
{
    QTextBlockFormat format;
    switch (style.alignment) {
    case TextAlignment::Left:
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case TextAlignment::Right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case TextAlignment::Center:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case TextAlignment::Justified:
        format.setAlignment(Qt::AlignJustify);
        break;
    case TextAlignment::Natural:
        break;
    }
    if (style.headIndent != 0.0)
        format.setLeftMargin(style.headIndent);
    if (style.firstLineHeadIndent != style.headIndent)
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    if (style.tailIndent < 0.0)
        format.setRightMargin(-style.tailIndent);
    if (style.paragraphSpacingBefore != 0.0)
        format.setTopMargin(style.paragraphSpacingBefore);
    if (style.paragraphSpacing != 0.0)
        format.setBottomMargin(style.paragraphSpacing);
    if (style.lineHeightMultiple != 0.0)
        format.setLineHeight(
            style.lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
    else if (style.minimumLineHeight != 0.0)
        format.setLineHeight(style.minimumLineHeight, QTextBlockFormat::MinimumHeight);
    else if (style.lineSpacing != 0.0)
        format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    if (!style.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (const TextTab &tab : style.tabStops) {
            const QTextOption::TabType type = tab.alignment == TextAlignment::Right
                ? QTextOption::RightTab
                : (tab.alignment == TextAlignment::Center ? QTextOption::CenterTab
                                                          : QTextOption::LeftTab);
            tabs.append(QTextOption::Tab(tab.location, type));
        }
        format.setTabPositions(tabs);
    }
    if (style.baseWritingDirection == WritingDirection::RightToLeft)
        format.setLayoutDirection(Qt::RightToLeft);
    else if (style.baseWritingDirection == WritingDirection::LeftToRight)
        format.setLayoutDirection(Qt::LeftToRight);
    if (style != ParagraphStyle())
        format.setProperty(ExactParagraphStyleProperty, QVariant::fromValue(style));
    return format;
}

Attributes attributes(const QTextCharFormat &format, const QTextDocument &document)
{
    Attributes result = visibleAttributes(format, document);
    const QVariantMap exact = format.property(ExactAttributesProperty).toMap();
    if (exact.isEmpty())
        return result;
    // An exact value holds while what the view shows of it is unchanged.
    const QTextCharFormat expected = visibleFormat(exact);
    for (auto it = exact.begin(); it != exact.end(); ++it) {
        if (sameProperties(format, expected, visibleProperties(it.key())))
            result.insert(it.key(), it.value());
    }
    return result;
}

ParagraphStyle paragraphStyle(const QTextBlockFormat &format)
{
    const QVariant exact = format.property(ExactParagraphStyleProperty);
    if (exact.isValid() && exact.canConvert<ParagraphStyle>()) {
        const ParagraphStyle style = exact.value<ParagraphStyle>();
        if (sameProperties(format, blockFormat(style), visibleBlockProperties()))
            return style;
    }
    ParagraphStyle style;
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            style.alignment = TextAlignment::Center;
        else if (alignment & Qt::AlignJustify)
            style.alignment = TextAlignment::Justified;
        else if (alignment & Qt::AlignRight)
            style.alignment = TextAlignment::Right;
        else if (alignment & Qt::AlignLeft)
            style.alignment = TextAlignment::Left;
    }
    style.headIndent = format.leftMargin();
    style.firstLineHeadIndent = format.leftMargin() + format.textIndent();
    style.tailIndent = -format.rightMargin();
    style.paragraphSpacingBefore = format.topMargin();
    style.paragraphSpacing = format.bottomMargin();
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        style.lineHeightMultiple = format.lineHeight() / 100.0;
        break;
    case QTextBlockFormat::MinimumHeight:
    case QTextBlockFormat::FixedHeight:
        style.minimumLineHeight = format.lineHeight();
        break;
    case QTextBlockFormat::LineDistanceHeight:
        style.lineSpacing = format.lineHeight();
        break;
    default:
        break;
    }
    for (const QTextOption::Tab &tab : format.tabPositions()) {
        const TextAlignment alignment
            = tab.type == QTextOption::RightTab || tab.type == QTextOption::DelimiterTab
            ? TextAlignment::Right
            : (tab.type == QTextOption::CenterTab ? TextAlignment::Center : TextAlignment::Left);
        style.tabStops.append(TextTab { alignment, tab.position });
    }
    if (format.hasProperty(QTextFormat::LayoutDirection)) {
        style.baseWritingDirection = format.layoutDirection() == Qt::RightToLeft
            ? WritingDirection::RightToLeft
            : WritingDirection::LeftToRight;
    }
    return style;
}

namespace
{

    // Text of one run, without paragraph styles or pictures and with no break but line feeds
    // (plain text, however long), goes into the document in one insertion that Qt splits into
    // paragraphs itself: the same document the writer makes paragraph by paragraph, without a
    // copy of each paragraph and an edit per paragraph. False, and nothing written, for any other.
    bool insertPlainRun(const AttributedString &text, QTextCursor &cursor)
    {
        if (text.isEmpty())
            return false;
        Range run;
        const Attributes attributes = text.attributesAt(0, &run);
        if (run.length != text.length() || attributes.contains(ParagraphStyleAttributeName)
            || attributes.contains(AttachmentAttributeName))
            return false;
        for (const QChar c : text.string()) {
            if (c != u'\n' && isParagraphBreak(c))
                return false;
        }
        cursor.insertText(text.string(), charFormat(attributes));
        return true;
    }

} // namespace

void toDocument(const AttributedString &text, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    if (!insertPlainRun(text, cursor))
        DocumentWriter(text, cursor).write();
}

void insert(const AttributedString &text, QTextCursor &cursor)
{
    DocumentWriter(text, cursor).write();
}

struct DocumentTextReader::Private {
    explicit Private(const QTextDocument &document)
        : document(document)
        , hasTables(containsTable(document.rootFrame()))
        , next(textBlockFrom(document.begin()))
    {
        // Grown as it is read, a long text would be copied whole each time it outgrows its
        // room, at a cost of tens of milliseconds at once.
        text.reserve(document.characterCount());
    }

    static bool containsTable(const QTextFrame *frame)
    {
        const QList<QTextFrame *> children = frame->childFrames();
        return std::any_of(children.cbegin(), children.cend(), [](const QTextFrame *child) {
            return qobject_cast<const QTextTable *>(child) || containsTable(child);
        });
    }

    // The first block from `block` on that stands for text.
    static QTextBlock textBlockFrom(QTextBlock block)
    {
        while (block.isValid() && !standsForText(block))
            block = block.next();
        return block;
    }

    // What a format of the document stands for, worked out once per format: a long text has
    // a handful of them over many thousands of fragments. Qt never gives a format's index to
    // another format, so an index names one format while the document lives.

    // The attributes of a fragment's format; none for an image the document does not hold.
    const std::optional<Attributes> &fragmentAttributes(const QTextFragment &fragment)
    {
        const int index = fragment.charFormatIndex();
        auto found = fragmentFormats.constFind(index);
        if (found != fragmentFormats.constEnd())
            return *found;
        const QTextCharFormat format = fragment.charFormat();
        std::optional<Attributes> result = attributes(format, document);
        if (format.isImageFormat()) {
            // An image the bridge did not put there is taken if the document holds it,
            // otherwise its stand-in character is left out.
            const QVariant exact = result->value(AttachmentAttributeName);
            const std::optional<TextAttachment> image = imageAttachment(format.toImageFormat(),
                document,
                exact.canConvert<TextAttachment>() ? std::optional(exact.value<TextAttachment>())
                                                   : std::nullopt);
            if (image)
                result->insert(AttachmentAttributeName, QVariant::fromValue(*image));
            else
                result.reset();
        }
        return *fragmentFormats.insert(index, std::move(result));
    }

    // The attributes of a block's own character format, which its paragraph break carries,
    // and the break character it names.
    struct BreakFormat {
        Attributes attributes;
        QString character;
        // The break is only shown: no character of the text.
        bool shownOnly = false;
    };
    const BreakFormat &breakFormat(const QTextBlock &block)
    {
        const int index = block.charFormatIndex();
        auto found = breakFormats.constFind(index);
        if (found != breakFormats.constEnd())
            return *found;
        const QTextCharFormat format = block.charFormat();
        return *breakFormats.insert(index,
            { attributes(format, document), format.property(ParagraphSeparatorProperty).toString(),
                format.hasProperty(DisplayBreakProperty) });
    }

    // A block format's paragraph style as the view shows it, the exact style the text had,
    // and the style of a paragraph in no table or list, as a value to put on its text.
    struct BlockStyle {
        ParagraphStyle shown;
        ParagraphStyle exact;
        QVariant outsideStructure;
        // The break a block keeps itself, where no block of its own follows it.
        bool hasOwnBreak = false;
        QString ownBreak;
        Attributes ownBreakAttributes;
        // In a paragraph in no table or list: the attributes of each fragment format, and of
        // each break format, by format index.
        QHash<int, std::optional<Attributes>> fragmentAttributes;
        QHash<int, Attributes> breakAttributes;
    };
    BlockStyle &blockStyle(const QTextBlock &block)
    {
        const int index = block.blockFormatIndex();
        auto found = blockStyles.find(index);
        if (found != blockStyles.end())
            return *found;
        const QTextBlockFormat format = block.blockFormat();
        BlockStyle style;
        style.shown = paragraphStyle(format);
        const QVariant exact = format.property(ExactParagraphStyleProperty);
        if (exact.canConvert<ParagraphStyle>())
            style.exact = exact.value<ParagraphStyle>();
        ParagraphStyle outside = style.shown;
        outside.textBlocks.clear();
        outside.textLists.clear();
        if (outside != ParagraphStyle())
            style.outsideStructure = QVariant::fromValue(outside);
        style.hasOwnBreak = format.hasProperty(BlockBreakProperty);
        if (style.hasOwnBreak) {
            const QString character = format.stringProperty(BlockBreakProperty);
            style.ownBreak = character.size() == 1 ? character : QStringLiteral("\n");
            style.ownBreakAttributes = format.property(BlockBreakAttributesProperty).toMap();
        }
        return *blockStyles.insert(index, std::move(style));
    }

    void readBlock()
    {
        const QTextBlock block = next;
        next = textBlockFrom(block.next());
        BlockStyle &blockStyle = this->blockStyle(block);
        const QList<TextTableBlock> cells
            = hasTables ? structure.cells(block) : QList<TextTableBlock>();
        const QList<TextList> lists = structure.lists(block);
        // In no table or list, the paragraph's style is its format's alone, and so are the
        // attributes of its text.
        const bool outsideStructure = cells.isEmpty() && lists.isEmpty();
        QVariant styleValue = blockStyle.outsideStructure;
        if (!outsideStructure) {
            ParagraphStyle style = blockStyle.shown;
            style.textBlocks = mergedCells(cells, blockStyle.exact.textBlocks);
            style.textLists = mergedLists(lists, blockStyle.exact.textLists);
            styleValue = style == ParagraphStyle() ? QVariant() : QVariant::fromValue(style);
        }
        const auto styled = [&](Attributes attributes) {
            if (styleValue.isValid())
                attributes.insert(ParagraphStyleAttributeName, styleValue);
            return attributes;
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!outsideStructure) {
                if (const std::optional<Attributes> &found = fragmentAttributes(fragment))
                    append(fragment.text(), styled(*found));
                continue;
            }
            const int index = fragment.charFormatIndex();
            auto known = blockStyle.fragmentAttributes.constFind(index);
            if (known == blockStyle.fragmentAttributes.constEnd()) {
                const std::optional<Attributes> &found = fragmentAttributes(fragment);
                known = blockStyle.fragmentAttributes.insert(
                    index, found ? std::optional(styled(*found)) : std::nullopt);
            }
            if (*known)
                append(fragment.text(), **known);
        }

        // The break after the block: kept on the block where no block of its own follows it,
        // otherwise on the next block; a cell's last block always has one.
        const auto breakAttributes = [&](const QTextBlock &from) -> Attributes {
            if (!outsideStructure)
                return styled(breakFormat(from).attributes);
            const int index = from.charFormatIndex();
            auto known = blockStyle.breakAttributes.constFind(index);
            if (known == blockStyle.breakAttributes.constEnd())
                known = blockStyle.breakAttributes.insert(
                    index, styled(breakFormat(from).attributes));
            return *known;
        };
        const bool cellEnd = hasTables && QTextCursor(block).currentTable()
            && (!next.isValid() || !sameCell(block, next));
        if (blockStyle.hasOwnBreak) {
            append(blockStyle.ownBreak, styled(blockStyle.ownBreakAttributes));
        } else if (cellEnd) {
            append(QStringLiteral("\n"), breakAttributes(block));
        } else if (next.isValid() && !breakFormat(next).shownOnly) {
            // A copy: the lookups of the attributes may add to the table it is kept in.
            const QString character = breakFormat(next).character;
            append(character.size() == 1 ? character : QStringLiteral("\n"), breakAttributes(next));
        }
    }

    // Text and attributes are gathered apart and put together once: a long text appended to
    // piece by piece would be copied again and again as it grows.
    void append(const QString &piece, const Attributes &attributes)
    {
        if (piece.isEmpty())
            return;
        // Attributes of one format and paragraph style share their data, so that most
        // comparisons are of two pointers.
        if (!runs.empty() && runs.back().attributes == attributes)
            runs.back().range.length += piece.size();
        else
            runs.push_back({ { text.size(), piece.size() }, attributes });
        text.append(piece);
    }

    AttributedString take()
    {
        AttributedString result(std::exchange(text, QString()));
        for (const Run &run : std::exchange(runs, {})) {
            if (!run.attributes.isEmpty())
                result.setAttributes(run.attributes, run.range);
        }
        return result;
    }

    const QTextDocument &document;
    const bool hasTables;
    // The next block to read.
    QTextBlock next;
    StructureReader structure;
    QHash<int, std::optional<Attributes>> fragmentFormats;
    QHash<int, BreakFormat> breakFormats;
    QHash<int, BlockStyle> blockStyles;
    struct Run {
        Range range;
        Attributes attributes;
    };
    QString text;
    // A deque: grown, it moves none of the runs it holds, as a vector would all at once.
    std::deque<Run> runs;
};

DocumentTextReader::DocumentTextReader(const QTextDocument &document)
    : d(std::make_unique<Private>(document))
{
}

DocumentTextReader::~DocumentTextReader() = default;

bool DocumentTextReader::readFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // Whole paragraphs, the clock looked at every few of them.
    constexpr int CheckEvery = 16;
    for (int count = 1; d->next.isValid(); ++count) {
        d->readBlock();
        if (count % CheckEvery == 0 && milliseconds >= 0 && clock.hasExpired(milliseconds))
            break;
    }
    return !d->next.isValid();
}

AttributedString DocumentTextReader::takeText()
{
    return d->take();
}

DocumentAttachments attachments(const QTextDocument &document)
{
    DocumentAttachments found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const qsizetype count = fragment.text().count(QChar(AttachmentCharacter));
            if (count == 0)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QVariant exact
                = format.property(ExactAttributesProperty).toMap().value(AttachmentAttributeName);
            std::optional<TextAttachment> attachment = exact.canConvert<TextAttachment>()
                ? std::optional(exact.value<TextAttachment>())
                : std::nullopt;
            if (format.isImageFormat())
                attachment = imageAttachment(format.toImageFormat(), document, attachment);
            if (!attachment) {
                if (format.isImageFormat())
                    found.unheld += int(count);
                continue;
            }
            for (qsizetype i = 0; i < count; ++i)
                found.attachments.append(*attachment);
        }
    }
    return found;
}

AttributedString fromDocument(const QTextDocument &document)
{
    DocumentTextReader reader(document);
    reader.readFor(-1);
    return reader.takeText();
}

} // namespace vx::TextDocumentBridge
