#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// Word documents. Reading takes what the file holds, whatever its name says: Office Open XML
// (.docx), Word 97-2003 (read by the helper program vxwordimport over libwv, in a process of
// its own so a damaged file cannot take the application down), or RTF under a Word name, which
// earlier versions wrote. Kept: text, paragraphs and their alignment, font, size, bold,
// italic, underline, strikethrough and colour, and PNG and JPEG pictures at their size. Writing
// gives a Word 97 document (WordExport::WordDocumentWriter), pictures included.
namespace WordCodec
{

// The errors of reading and writing Word documents; their description names the file and
// the reason.
inline constexpr const char *ErrorDomain = "VXWordDocumentErrorDomain";
enum ErrorCode : qint64 {
    // The file cannot be opened, is in no Word format, or is damaged.
    ReadError = 1,
    // Word 97-2003 files need the helper program, and it is not installed.
    ImporterMissingError = 2,
    // The helper took longer than it may.
    ReadTimeoutError = 3,
    // The text is too large for a Word 97 document.
    WriteError = 4,
};

// `leftOut`, when given, is set to a short list of what the file has and the text lacks: the
// kinds of content found and left out ("pictures" not read, "notes", "drawn objects",
// "comments", "headers and footers", "page layout" other than a saved Word file's, "styles").
// Empty when nothing is lost, and for RTF content, which reads whole. Setting `cancelled`
// stops the helper of a Word 97-2003 file and gives nothing, without an error.
std::optional<vx::AttributedString> read(const QString &path, vx::Error *error = nullptr,
    QStringList *leftOut = nullptr, const std::atomic_bool *cancelled = nullptr);
// Nothing, with an error, when the text is too large for a Word 97 file.
std::optional<QByteArray> write(const vx::AttributedString &text, vx::Error *error = nullptr);

// The helper that reads Word 97-2003 files: $VERMILOX_BIN_DIR, beside the running program,
// then PATH. Empty when there is none.
QString importerPath();

} // namespace WordCodec
