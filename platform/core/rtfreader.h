#pragma once

#include "platform/core/error.h"
#include "platform/core/rtfdocument.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace vx
{

struct RtfReadOptions {
    // Groups nested deeper than this are refused: no real document comes near it, and an
    // attacker's file would otherwise cost memory for every level.
    int maxNestingDepth = 512;
    // Longest \bin block accepted.
    qint64 maxBinaryLength = 64 * 1024 * 1024;
    // Gives the contents of a file that a {\NeXTGraphic name} reference names (the files of an
    // RTFD folder). Without it, or when it answers nothing, the attachment keeps only its name.
    std::function<std::optional<QByteArray>(const QString &fileName)> attachmentLoader;
    // The size of what the text is read from (an RTFD's files together), which bounds what the
    // reading may make (ReadBudget); -1 for the RTF data's own size.
    qint64 sourceSize = -1;
};

// Reads RTF into an attributed string and its document attributes: code pages (double-byte
// ones included), fonts, colours, character and paragraph formats (the associated ones of
// right-to-left and double-byte text too), tables, lists, footnotes, links, pictures and RTFD
// file references. Malformed data gives nothing and an error (domain RtfErrorDomain, code
// RtfReadCorruptError) that says what is wrong and where; so does data that makes more text and
// pictures than its size allows (ReadBudget: a picture file referred to many times costs each
// time). A file reference whose file the loader does not give is left out of the text, and its
// name listed in the document's leftOutPictures.
class RtfReader
{
public:
    explicit RtfReader(RtfReadOptions options = {});

    std::optional<RichTextDocument> read(QByteArrayView data, Error *error = nullptr) const;

private:
    RtfReadOptions m_options;
};

} // namespace vx
