/*
 * Flattens an attributed string into the characters of a Word text, with runs and paragraphs kept
 * as positions in it. WordStory::from walks the source's attribute ranges, maps or drops each
 * character and passes what remains to a StoryBuilder, which appends it and updates the run and
 * paragraph lists in the same step. Positions therefore count characters written, not source
 * characters, and a dropped character leaves no gap between runs.
 */
#include "src/documents/wordexport/wordstory.h"

#include "platform/core/imagesize.h"

namespace WordExport
{

namespace
{

    constexpr char16_t ParagraphMark = 0x0D;
    constexpr char16_t LineBreak = 0x0B;
    constexpr char16_t PictureCharacter = 0x01;
    constexpr char16_t NonBreakingHyphen = 0x1E;
    constexpr char16_t OptionalHyphen = 0x1F;

    // The Word character for a character of the text; 0 for none.
    char16_t wordCharacter(char16_t c)
    {
        switch (c) {
        case u'\n':
        case u'\r':
        case 0x2029:
            return ParagraphMark;
        case 0x2028:
            return LineBreak;
        case u'\t':
        case 0x0C: // a page break
            return c;
        case 0x2011:
            return NonBreakingHyphen;
        case 0x00AD:
            return OptionalHyphen;
        default:
            break;
        }
        // Surrogate halves lie above this limit and pass one at a time, so a character outside the
        // basic plane counts as two positions.
        return c < 0x20 ? 0 : c;
    }

    vx::ParagraphStyle paragraphStyleOf(const vx::Attributes &attributes)
    {
        const QVariant value
            = attributes.value(QString::fromLatin1(vx::ParagraphStyleAttributeName));
        return value.canConvert<vx::ParagraphStyle>() ? value.value<vx::ParagraphStyle>()
                                                      : vx::ParagraphStyle();
    }

    class StoryBuilder
    {
    public:
        void character(char16_t c, const vx::Attributes &attributes, int picture = -1)
        {
            // The first character kept in a paragraph decides its style; in an empty paragraph
            // that is the mark itself. Differing styles later in the paragraph are ignored.
            if (atParagraphStart)
                style = paragraphStyleOf(attributes);
            atParagraphStart = false;
            const qsizetype at = story.text.size();
            story.text.append(QChar(c));
            WordStory::CharacterRun *last = story.runs.empty() ? nullptr : &story.runs.back();
            // A picture gets a run of its own, even beside text with equal attributes, because a
            // run holds only one picture index.
            if (last && last->end == at && picture < 0 && last->picture < 0
                && last->attributes == attributes)
                last->end = at + 1;
            else
                story.runs.push_back({ at, at + 1, attributes, picture });
            if (c == ParagraphMark) {
                // The mark is already appended, so the size is the position after it: "ab", a
                // break and "cd" give paragraph ends 3 and 6, the last from the added mark.
                story.paragraphs.push_back({ story.text.size(), style });
                atParagraphStart = true;
            }
        }

        WordStory story;
        vx::Attributes lastAttributes;

    private:
        bool atParagraphStart = true;
        vx::ParagraphStyle style;
    };

} // namespace

WordStory WordStory::from(const vx::AttributedString &source)
{
    StoryBuilder builder;
    const QString &string = source.string();
    source.enumerateAttributes(vx::Range { 0, source.length() },
        [&](const vx::Attributes &attributes, vx::Range range, bool *) {
            // The line feed is looked up in the whole string, not the range, so a pair split
            // between two attribute ranges still gives one mark, with the line feed's attributes.
            for (qsizetype i = range.location; i < range.location + range.length; ++i) {
                const char16_t c = string[i].unicode();
                // A carriage return and line feed are one paragraph break.
                if (c == u'\r' && i + 1 < string.size() && string[i + 1] == u'\n')
                    continue;
                if (c == vx::AttachmentCharacter) {
                    const QVariant value
                        = attributes.value(QString::fromLatin1(vx::AttachmentAttributeName));
                    const vx::TextAttachment picture = value.canConvert<vx::TextAttachment>()
                        ? value.value<vx::TextAttachment>()
                        : vx::TextAttachment();
                    if (vx::imageKind(picture.data) != vx::ImageKind::None
                        && vx::imageHeaderSize(picture.data)) {
                        // Stored before its character is written, since the run's index is taken
                        // from the new size.
                        builder.story.pictures.push_back(picture);
                        builder.character(
                            PictureCharacter, attributes, int(builder.story.pictures.size() - 1));
                    }
                    continue;
                }
                if (const char16_t mapped = wordCharacter(c))
                    builder.character(mapped, attributes);
            }
            builder.lastAttributes = attributes;
        });
    // Every paragraph ends with a mark, the last one too: a text that does not end with a
    // paragraph break gets one, as Word and other writers store it.
    if (builder.story.text.isEmpty() || builder.story.text.back() != QChar(ParagraphMark)) {
        // A text ending in an attachment would otherwise pass that attachment on to the added
        // mark.
        vx::Attributes last = builder.lastAttributes;
        last.remove(QString::fromLatin1(vx::AttachmentAttributeName));
        builder.character(ParagraphMark, last);
    }
    // The story is a member of the builder, so a plain return would copy it.
    return std::move(builder.story);
}

} // namespace WordExport
