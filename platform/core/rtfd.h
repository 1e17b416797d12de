#pragma once

#include "platform/core/error.h"
#include "platform/core/rtfdocument.h"
#include "platform/core/rtfreader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vx
{

// RTF with attachments: "TXT.rtf" plus one file per attachment, referenced from the RTF by
// name. Two forms carry it: a folder (the file format) and one flat byte string (our
// pasteboard form).
namespace Rtfd
{

    inline constexpr const char *TextFileName = "TXT.rtf";

    struct File {
        QString name;
        QByteArray data;
    };

    // The files of an RTFD: "TXT.rtf" first, then the attachments under unique, safe names.
    // An attachment without data gets no file.
    QList<File> files(const AttributedString &text, const QVariantMap &documentAttributes = {});
    // Reads the text from the files of an RTFD; "TXT.rtf" must be among them. References to
    // files that are not there are left out (listed in the document's leftOutPictures).
    std::optional<RichTextDocument> fromFiles(
        const QList<File> &files, Error *error = nullptr, const RtfReadOptions &options = {});

    // Reads an RTFD folder. Only regular files directly inside the folder are read, its
    // TXT.rtf as its attachments, never through a symbolic link: a TXT.rtf that is none makes
    // the folder damaged, and a reference to a path outside the folder, a link, a FIFO or a
    // device, or a file larger than LargestPictureFile leaves its picture out (listed in the
    // document's leftOutPictures). What the text makes is bounded by what the folder holds.
    std::optional<RichTextDocument> readFolder(
        const QString &path, Error *error = nullptr, const RtfReadOptions &options = {});
    // Removes the hidden folders ".NAME.XXXXXX" that a writer of the document at the path left
    // beside it when it was killed mid-way. writeFolder does this before it writes, for folders
    // older than this process only: another writer of this process may be at work beside it.
    void removeWriteLeftovers(const QString &path, bool onlyOlderThanThisProcess = false);
    // writeFolder notes each document it writes in a folder of the user's state
    // ("$XDG_STATE_HOME/Vermilox/rtfd-writes") until it is done. At start a program calls this
    // to remove the leftovers of the writes that a killed process never finished (a whole hidden
    // copy of the document each); writes of processes still running are left alone.
    void removeLeftoversOfInterruptedWrites();
    // Writes an RTFD folder atomically: into a new folder beside the target, then renamed into
    // its place, so a reader sees the old folder or the new one, never a mixture.
    bool writeFolder(const QString &path, const AttributedString &text,
        const QVariantMap &documentAttributes = {}, Error *error = nullptr);

    // The flat form: every file of the RTFD in one byte string.
    QByteArray flatten(const AttributedString &text, const QVariantMap &documentAttributes = {});
    std::optional<RichTextDocument> readFlat(
        const QByteArray &data, Error *error = nullptr, const RtfReadOptions &options = {});

    // True for a name that stays inside an RTFD folder: one path component, not "." or "..".
    bool isSafeFileName(const QString &name);

} // namespace Rtfd

} // namespace vx
