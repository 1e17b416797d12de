#include "src/documents/textview/copiedtext.h"

#include "common/foundation/lineconverter.h"
#include "model/attributedstringpasteboard.h"
#include "platform/core/attributedstringplaintext.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/htmlcodec.h"
#include "platform/gui/textdocumentbridge.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <memory>

namespace CopiedText
{

vx::PasteboardItem pasteboardItem(vx::AttributedString text, qint64 lineFormat)
{
    // The rich forms mark paragraphs their own way; only the plain text takes the line
    // breaks asked for.
    vx::PasteboardItem item = VXAttributedStringPasteboard::itemForAttributedString(text);
    // Applications of most toolkits (Qt's, GTK's, the browsers) paste rich text from HTML,
    // not RTF.
    item.setData(vx::Html::exportHtml(text), QString::fromLatin1(vx::PasteboardTypeHTML));
    // The plain form reads as the rich text looks: list items keep their markers ("• item")
    // and a table row stays one line of tab-separated cells, as the plain text that comes with
    // rich text from other applications has them.
    vx::AttributedString rendered(vx::plainTextRendering(text));
    LineConverter::convertToExternalNewLine(rendered, lineFormat);
    QString plain = rendered.string();
    plain.remove(QChar(vx::AttachmentCharacter));
    item.setString(plain, QString::fromLatin1(vx::PasteboardTypeString));
    return item;
}

namespace
{

    const QString PngType = QStringLiteral("image/png");

    // The pictures a selection shows from the resources of its document, by the names its
    // image formats give them: a fragment copies the formats, not the resources.
    QHash<QUrl, QVariant> heldPictures(const QTextCursor &selection)
    {
        QHash<QUrl, QVariant> pictures;
        const QTextDocument *document = selection.document();
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        for (QTextBlock block = document->findBlock(start);
             block.isValid() && block.position() < end; block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.position() >= end || fragment.position() + fragment.length() <= start
                    || !fragment.charFormat().isImageFormat())
                    continue;
                const QUrl name(fragment.charFormat().toImageFormat().name());
                const QVariant picture = document->resource(QTextDocument::ImageResource, name);
                if (picture.isValid())
                    pictures.insert(name, picture);
            }
        }
        return pictures;
    }

    // The data of a copied rich selection. Writing RTF, RTFD and HTML takes time in proportion
    // to the text: it is done once, when the first reader asks (a paste, another program
    // taking the clipboard), not at each copy.
    class RichSelectionMimeData : public QMimeData
    {
    public:
        RichSelectionMimeData(
            QTextDocumentFragment fragment, QHash<QUrl, QVariant> pictures, bool onePicture)
            : m_fragment(std::move(fragment))
            , m_pictures(std::move(pictures))
            , m_onePicture(onePicture)
        {
        }

        QStringList formats() const override
        {
            QStringList formats { QStringLiteral("text/plain"),
                vx::ClipboardPasteboard::mimeTypeFor(QString::fromLatin1(vx::PasteboardTypeRTF)),
                vx::ClipboardPasteboard::mimeTypeFor(QString::fromLatin1(vx::PasteboardTypeHTML)),
                vx::ClipboardPasteboard::privateMimeType() };
            if (m_onePicture)
                formats.append(PngType);
            return formats;
        }

    protected:
        QVariant retrieveData(const QString &type, QMetaType) const override
        {
            if (!m_made) {
                QTextDocument copy;
                for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
                    copy.addResource(QTextDocument::ImageResource, it.key(), it.value());
                QTextCursor(&copy).insertFragment(m_fragment);
                const vx::AttributedString text = vx::TextDocumentBridge::fromDocument(copy);
                m_made.reset(vx::ClipboardPasteboard::mimeDataFromItems(
                    { pasteboardItem(text, LineFormatLF) }));
                if (m_onePicture)
                    m_made->setData(PngType, png(text));
            }
            if (!m_made->hasFormat(type))
                return {};
            return m_made->data(type);
        }

    private:
        // The one picture of the text as PNG data.
        static QByteArray png(const vx::AttributedString &text)
        {
            const QVariant value
                = text.attributeAt(QString::fromLatin1(vx::AttachmentAttributeName), 0);
            if (!value.canConvert<vx::TextAttachment>())
                return {};
            const QByteArray data = value.value<vx::TextAttachment>().data;
            if (data.startsWith("\x89PNG\r\n\x1a\n"))
                return data;
            const QImage image = QImage::fromData(data);
            QByteArray made;
            QBuffer buffer(&made);
            if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
                return {};
            return made;
        }

        QTextDocumentFragment m_fragment;
        QHash<QUrl, QVariant> m_pictures;
        bool m_onePicture;
        mutable std::unique_ptr<QMimeData> m_made;
    };

} // namespace

QMimeData *richSelection(const QTextCursor &selection, const QTextDocumentFragment &fragment)
{
    const bool onePicture = selection.selectionEnd() - selection.selectionStart() == 1
        && selection.selectedText() == QString(QChar(vx::AttachmentCharacter));
    return new RichSelectionMimeData(fragment, heldPictures(selection), onePicture);
}

} // namespace CopiedText
