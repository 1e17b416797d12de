// RTF and flat RTFD readers: any bytes give a document or an error, never a crash, hang or
// leak; no table of what reads is nested deeper than a view lays out quickly. What reads must
// write, and the written form must read back and write again to the same bytes.
#include "platform/core/attributedstringtables.h"
#include "platform/core/rtfd.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"

#include <cstdint>
#include <cstdlib>

namespace
{

void checkTableNesting(const vx::AttributedString &text)
{
    text.enumerateAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName),
        { 0, text.length() }, [](const QVariant &value, vx::Range, bool *) {
            if (value.value<vx::ParagraphStyle>().textBlocks.size() > vx::MaxTableNesting)
                std::abort();
        });
}

void checkRtf(const QByteArray &bytes)
{
    vx::Error error;
    const std::optional<vx::RichTextDocument> document = vx::RtfReader().read(bytes, &error);
    if (!document) {
        if (error.isNull())
            std::abort();
        return;
    }
    checkTableNesting(document->text);
    const QByteArray written = vx::RtfWriter().write(document->text, document->documentAttributes);
    const std::optional<vx::RichTextDocument> back = vx::RtfReader().read(written);
    if (!back || vx::RtfWriter().write(back->text, back->documentAttributes) != written)
        std::abort();
}

void checkFlatRtfd(const QByteArray &bytes)
{
    vx::Error error;
    const std::optional<vx::RichTextDocument> document = vx::Rtfd::readFlat(bytes, &error);
    if (!document) {
        if (error.isNull())
            std::abort();
        return;
    }
    if (!vx::Rtfd::readFlat(vx::Rtfd::flatten(document->text, document->documentAttributes)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkRtf(bytes);
    checkFlatRtfd(bytes);
    return 0;
}
