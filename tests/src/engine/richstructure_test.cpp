#include "platform/core/attributes.h"
#include "platform/core/rtfreader.h"
#include "platform/core/rtfwriter.h"
#include "src/engine/core/actionengine.h"

#include <QFile>

#include <gtest/gtest.h>

namespace
{

vx::AttributedString corpusText(const char *name)
{
    QFile file(qEnvironmentVariable("VERMILOX_TEST_FIXTURES") + QStringLiteral("/rtf/corpus/")
        + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<vx::RichTextDocument> document = vx::RtfReader().read(file.readAll());
    return document ? document->text : vx::AttributedString();
}

// Each paragraph's place in tables and lists, as RTF keeps it: the cell (row, column, spans)
// at every depth and the marker format at every list level.
std::vector<QString> structure(const vx::AttributedString &written)
{
    const std::optional<vx::RichTextDocument> read
        = vx::RtfReader().read(vx::RtfWriter().write(written));
    std::vector<QString> paragraphs;
    if (!read)
        return paragraphs;
    const vx::AttributedString &text = read->text;
    for (qsizetype start = 0; start < text.length();) {
        const vx::ParagraphStyle style
            = text.attributeAt(vx::ParagraphStyleAttributeName, start).value<vx::ParagraphStyle>();
        QString place;
        for (const vx::TextTableBlock &cell : style.textBlocks)
            place += QStringLiteral("[%1,%2 %3x%4]")
                         .arg(cell.row)
                         .arg(cell.column)
                         .arg(cell.rowSpan)
                         .arg(cell.columnSpan);
        for (const vx::TextList &list : style.textLists)
            place += u'<' + list.markerFormat + u'>';
        paragraphs.push_back(place);
        const qsizetype end = text.string().indexOf(u'\n', start);
        start = end < 0 ? text.length() : end + 1;
    }
    return paragraphs;
}

} // namespace

// Built-in cleaners that change words, case or lines leave every cell and list item of a
// word processor's document where it was.
TEST(RichStructure, TextCleanersKeepCellsAndListItems)
{
    for (const char *file : { "libreoffice-mixed.rtf", "libreoffice-notes.rtf" }) {
        const vx::AttributedString original = corpusText(file);
        ASSERT_GT(original.length(), 0) << file;
        const std::vector<QString> before = structure(original);
        for (const char *token :
            { "#NOTHING", "#CONVERT_TO_UPPERCASE", "#CAPITALIZE_WORDS", "#REMOVE_EXTRA_SPACES",
                "#TRIM_LINES", "#STRAIGHTEN_QUOTES", "#SPACE_DASH_SPACE_TO_EN_DASH" }) {
            vx::AttributedString text = original;
            ActionEngine::doAction(token, text);
            EXPECT_EQ(structure(text), before) << file << " " << token;
        }
    }
}
