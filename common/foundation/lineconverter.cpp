/*
 * Detects the line break a text uses, turns such breaks into line feeds and later turns line feeds
 * back into the remembered kind. Both directions go through findReplaceWithInText, which edits the
 * attributed text in place. transformToInternal stores the format that transformToExternal reads,
 * so they have to run in that order on the same converter.
 */
#include "common/foundation/lineconverter.h"

#include "common/foundation/canonicalsearch.h"
#include "common/foundation/stringutilities.h"
#include "platform/core/userdefaults.h"

namespace
{

const QString kLineFeed = QStringLiteral("\n");
const QString kCarriageReturn = QStringLiteral("\r");
const QString kCrLf = QStringLiteral("\r\n");
const QString kLineSeparator = QString(QChar(0x2028));
const QString kParagraphSeparator = QString(QChar(0x2029));

} // namespace

qint64 LineConverter::determineLineFormatFromString(const QString &string)
{
    const qsizetype n = string.size();
    for (qsizetype i = 0; i < n; ++i) {
        switch (string.at(i).unicode()) {
        case u'\n':
            return LineFormatLF;
        case u'\r':
            // The bound check makes a carriage return that ends the text LineFormatCR. In "a\r\nb"
            // the return at index 1 is followed by a line feed at index 2, which gives
            // LineFormatCRLF.
            return i + 1 < n && string.at(i + 1) == u'\n' ? LineFormatCRLF : LineFormatCR;
        case 0x2028:
            return LineFormatLineSeparator;
        case 0x2029:
            return LineFormatParagraphSeparator;
        default:
            break;
        }
    }
    return LineFormatNone;
}

// The first break decides for the whole text. "a\r\nb\nc" counts as CRLF, so its lone line feed
// comes back as CRLF too when the format is restored.
qint64 LineConverter::convertToInternalNewLine(vx::AttributedString &text)
{
    switch (determineLineFormat(text)) {
    case LineFormatCR:
        findReplaceWithInText(kCarriageReturn, kLineFeed, text);
        return LineFormatCR;
    case LineFormatCRLF:
        findReplaceWithInText(kCrLf, kLineFeed, text);
        return LineFormatCRLF;
    case LineFormatLineSeparator:
        findReplaceWithInText(kLineSeparator, kLineFeed, text);
        return LineFormatLF;
    case LineFormatParagraphSeparator:
        // LF is the answer whether or not the separators were replaced, so those kept by the
        // default pass through the conversion back untouched.
        if (!vx::UserDefaults::standard().boolForKey(IgnoreUnicodeSoftReturnsKey))
            findReplaceWithInText(kParagraphSeparator, kLineFeed, text);
        return LineFormatLF;
    default:
        return LineFormatLF;
    }
}

void LineConverter::convertToExternalNewLine(vx::AttributedString &text, qint64 format)
{
    switch (format) {
    case LineFormatCR:
        findReplaceWithInText(kLineFeed, kCarriageReturn, text);
        break;
    case LineFormatCRLF:
        findReplaceWithInText(kLineFeed, kCrLf, text);
        break;
    case LineFormatLineSeparator:
        findReplaceWithInText(kLineFeed, kLineSeparator, text);
        break;
    case LineFormatParagraphSeparator:
        findReplaceWithInText(kLineFeed, kParagraphSeparator, text);
        break;
    default:
        // Line feeds by line feeds: nothing to do.
        break;
    }
}

void LineConverter::convertPlainToExternalNewLine(QString &text, qint64 format)
{
    // The plain text is wrapped without attributes so that both kinds of text share one
    // conversion.
    vx::AttributedString attributed(text);
    convertToExternalNewLine(attributed, format);
    text = attributed.string();
}

QString LineConverter::stringWithLineEnding(qint64 format)
{
    switch (format) {
    case LineFormatCR:
        return kCarriageReturn;
    case LineFormatCRLF:
        return kCrLf;
    default:
        return kLineFeed;
    }
}

void LineConverter::findReplaceWithInText(
    const QString &find, const QString &replacement, vx::AttributedString &text)
{
    const QString target = StringUtilities::stringByProcessingLiteralCharacters(find);
    const QString with = StringUtilities::stringByProcessingLiteralCharacters(replacement);
    const std::vector<vx::Range> found
        = CanonicalSearch::backwardOccurrences(text.string(), target, false);
    // All ranges refer to the text as it was before any replacement, so the edits are collected
    // first and applied in a single replaceRanges call. Replacing inside the loop would shift
    // ranges whenever the two texts differ in length, as with a line feed and CRLF.
    std::vector<vx::TextReplacement> edits;
    edits.reserve(found.size());
    for (const vx::Range &range : found)
        edits.push_back({ range, with });
    text.replaceRanges(edits);
}

bool LineConverter::transformToInternal(vx::AttributedString &text)
{
    m_lineFormat = convertToInternalNewLine(text);
    // This reports the remembered format, not whether the text changed: line separators turned
    // into line feeds still give false.
    return m_lineFormat != LineFormatLF;
}

// The format is kept afterwards, until the next transformToInternal or setLineFormat.
bool LineConverter::transformToExternal(vx::AttributedString &text)
{
    convertToExternalNewLine(text, m_lineFormat);
    return m_lineFormat != LineFormatLF;
}

// A format chosen here takes effect if it is set between the two transforms, since
// transformToInternal overwrites an earlier one.
void LineConverter::setLineFormat(qint64 format)
{
    if (format == LineFormatLF || format == LineFormatCR || format == LineFormatCRLF)
        m_lineFormat = format;
}

LineConverter &LineConverter::shared()
{
    // Each thread gets its own converter, starting at LF, so setup and cleanup of a run must
    // happen on the same thread.
    thread_local LineConverter converter;
    return converter;
}
