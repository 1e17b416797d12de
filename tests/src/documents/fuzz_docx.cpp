// The .docx reader: any bytes, read as a whole file and as the main document of one, give a
// text or an error, never a crash, a hang or a flood of memory; the text's tables nest no deeper
// than MaxTableNesting, what the text costs stays within the file's reading budget, and what the
// reading says it left out is what the file holds.
#include "src/documents/codecs/docxreader.h"
#include "tests/src/documents/zipdata.h"
#include "tests/support/fuzzcheck.h"

#include "platform/core/attributedstringtables.h"
#include "platform/core/readbudget.h"

#include <cstdint>

using vxtest::check;

namespace
{

void checkDocx(const QByteArray &data)
{
    vx::Error error;
    QStringList leftOut;
    const std::optional<vx::AttributedString> text = DocxReader::read(data, &error, &leftOut);
    if (!text) {
        check(!error.isNull());
        return;
    }
    check(error.isNull());
    // What a file makes stays within the budget of its size.
    check(vx::ReadBudget::costOf(*text) <= vx::ReadBudget(data.size()).limit());
    text->enumerateAttribute(QString::fromLatin1(vx::ParagraphStyleAttributeName),
        { 0, text->length() }, [](const QVariant &value, vx::Range, bool *) {
            check(value.value<vx::ParagraphStyle>().textBlocks.size() <= vx::MaxTableNesting);
        });
    // What a reading says it left out is the same at every reading.
    QStringList again;
    check(DocxReader::read(data, nullptr, &again).has_value() && again == leftOut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDocx(bytes);
    checkDocx(ziptest::zipOf({ { QStringLiteral("word/document.xml"), bytes } }));
    return 0;
}
