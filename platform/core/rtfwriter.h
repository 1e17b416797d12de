#pragma once

#include "platform/core/rtfdocument.h"

#include <QByteArray>
#include <QHash>

namespace vx
{

struct RtfWriteOptions {
    // When set, attachments are written as {\NeXTGraphic name} references to the files of an
    // RTFD folder: the key is the attachment character's index in the text, the value the
    // file name. Without it, PNG and JPEG attachments are embedded as pictures and other
    // attachments cannot be written.
    QHash<qsizetype, QString> attachmentFileNames;
    bool fileReferences = false;
};

// Writes an attributed string as RTF in the platform's layout: a header with \ansicpg1252,
// the font, colour and list tables (with the precise \expandedcolortbl), the document
// attributes, then one \pard per change of paragraph style and the text with its character
// formats, tables (\trowd ... \row), list items (\ls, with their markers for readers without
// lists) and notes ({\*\footnote}). Characters of code page 1252 are written as \'hh, all
// others as \uN followed by a "?" for readers without Unicode.
class RtfWriter
{
public:
    explicit RtfWriter(RtfWriteOptions options = {});

    QByteArray write(
        const AttributedString &text, const QVariantMap &documentAttributes = {}) const;

private:
    RtfWriteOptions m_options;
};

} // namespace vx
