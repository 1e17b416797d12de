#include "platform/gui/textdocumentbridge.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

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
            QTextFormat::TabPositions };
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

    // An image the document holds for an image character, as an attachment: the bridge's own
    // resources and inline data URLs. Nothing is fetched from files or the network.
    std::optional<TextAttachment> imageAttachment(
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

    QVariant paragraphStyleAt(const AttributedString &text, qsizetype index)
    {
        if (index >= text.length())
            return {};
        const QVariant value = text.attributeAt(ParagraphStyleAttributeName, index);
        return value.isValid() && value.canConvert<ParagraphStyle>() ? value : QVariant();
    }

    QTextBlockFormat blockFormatAt(const AttributedString &text, qsizetype index)
    {
        const QVariant value = paragraphStyleAt(text, index);
        return value.isValid() ? blockFormat(value.value<ParagraphStyle>()) : QTextBlockFormat();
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
            const QString &string = m_text.string();
            m_cursor.beginEditBlock();
            if (m_cursor.hasSelection())
                m_cursor.removeSelectedText();
            // Text that starts a paragraph brings its paragraph style; text put into the middle
            // of one takes that paragraph's.
            const QTextBlockFormat enclosingFormat = m_cursor.blockFormat();
            if (m_cursor.atBlockStart())
                m_cursor.setBlockFormat(blockFormatAt(m_text, 0));
            qsizetype start = 0;
            for (;;) {
                qsizetype end = start;
                while (end < string.size() && !isParagraphBreak(string[end]))
                    ++end;
                if (end > start) {
                    m_text.enumerateAttributes(Range::fromBounds(start, end),
                        [this](const Attributes &a, Range r, bool *) { insertRun(a, r); });
                }
                if (end >= string.size())
                    break;
                // The break ends this block; Qt keeps its format as the next block's character
                // format.
                QTextCharFormat separator = charFormat(m_text.attributesAt(end));
                if (string[end] != u'\n')
                    separator.setProperty(ParagraphSeparatorProperty, QString(string[end]));
                // After a final break the rest of the enclosing paragraph follows.
                m_cursor.insertBlock(end + 1 < string.size() ? blockFormatAt(m_text, end + 1)
                                                             : enclosingFormat,
                    separator);
                start = end + 1;
            }
            m_cursor.endEditBlock();
        }

    private:
        void insertRun(const Attributes &attributes, Range range)
        {
            const QTextCharFormat format = charFormat(attributes);
            const QString piece = m_text.string().mid(range.location, range.length);
            const QVariant attachment = attributes.value(AttachmentAttributeName);
            if (!attachment.isValid() || !attachment.canConvert<TextAttachment>()) {
                m_cursor.insertText(piece, format);
                return;
            }
            const TextAttachment file = attachment.value<TextAttachment>();
            const bool image = !QImage::fromData(file.data).isNull();
            qsizetype start = 0;
            for (qsizetype i = 0; i < piece.size(); ++i) {
                if (piece[i] != AttachmentCharacter || !image)
                    continue;
                if (i > start)
                    m_cursor.insertText(piece.mid(start, i - start), format);
                // Percent-encoded, so the name survives HTML and URL parsing unchanged.
                const QUrl name(QLatin1String(AttachmentScheme) + u':' + QString::number(++m_images)
                    + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(file.fileName)));
                m_document->addResource(QTextDocument::ImageResource, name, file.data);
                QTextImageFormat imageFormat;
                imageFormat.merge(format);
                imageFormat.setName(name.toString(QUrl::FullyEncoded));
                m_cursor.insertImage(imageFormat);
                start = i + 1;
            }
            if (start < piece.size())
                m_cursor.insertText(piece.mid(start), format);
        }

        const AttributedString &m_text;
        QTextDocument *m_document;
        QTextCursor &m_cursor;
        int m_images = 0;
    };

} // namespace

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
    return style;
}

void toDocument(const AttributedString &text, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    DocumentWriter(text, cursor).write();
}

void insert(const AttributedString &text, QTextCursor &cursor)
{
    DocumentWriter(text, cursor).write();
}

AttributedString fromDocument(const QTextDocument &document)
{
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle style = paragraphStyle(block.blockFormat());
        const QVariant styleValue
            = style == ParagraphStyle() ? QVariant() : QVariant::fromValue(style);
        auto append = [&](const QString &piece, Attributes attributes) {
            if (styleValue.isValid())
                attributes.insert(ParagraphStyleAttributeName, styleValue);
            result.append(AttributedString(piece, attributes));
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            Attributes fragmentAttributes = attributes(format, document);
            if (format.isImageFormat() && !fragmentAttributes.contains(AttachmentAttributeName)) {
                // An image the bridge did not put there: take it if the document holds it,
                // otherwise leave out its stand-in character.
                const std::optional<TextAttachment> image
                    = imageAttachment(format.toImageFormat(), document);
                if (!image)
                    continue;
                fragmentAttributes.insert(AttachmentAttributeName, QVariant::fromValue(*image));
            }
            append(fragment.text(), fragmentAttributes);
        }
        const QTextBlock next = block.next();
        if (next.isValid()) {
            const QTextCharFormat separator = next.charFormat();
            const QString breakCharacter
                = separator.property(ParagraphSeparatorProperty).toString();
            append(breakCharacter.size() == 1 ? breakCharacter : QStringLiteral("\n"),
                attributes(separator, document));
        }
    }
    return result;
}

} // namespace vx::TextDocumentBridge
