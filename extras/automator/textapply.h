#pragma once

#include "extras/automator/bundleaction.h"
#include "extras/automator/commandlinetool.h"
#include "platform/core/attributedstring.h"
#include "platform/core/pasteboard.h"

#include <QVariantList>

#include <optional>

// The workflow action that applies a cleaner to text: plain text (a string) or styled text
// (a vx::AttributedString) travels to the engine on a pasteboard of its own and comes back
// cleaned, as the same kind of value. The cleaner is the parameter "cleanerName" (a token).
class textapply : public VXBundleAction
{
public:
    textapply();

    QVariant runWithInput(const QVariant &input, vx::Error *error = nullptr) override;

    // The cleaned text; the text given when the engine left no plain text or could not be
    // reached (then *error says why).
    QString privateCleanPlainTextWithCleaner(
        const QString &text, const QString &cleaner, vx::Error *error = nullptr);
    // The same for text that already is UTF-8, as the pasteboard carries it: the bytes travel
    // as they are, with no conversion on this side. `cleaned` is false when the text given
    // came back.
    QByteArray cleanUtf8TextWithCleaner(const QByteArray &text, const QString &cleaner,
        vx::Error *error = nullptr, bool *cleaned = nullptr);
    // How a cleaning into a file ended.
    enum class FileOutput {
        Written, // the result (or the text given, when the engine left no plain text)
        NotCleaned, // nothing written; *error says why
        NotWritten, // the result could not be written whole; *error says why
        CleanerUnknown, // the engine has no cleaner with the token; nothing cleaned or written
        NotUtf8, // the file's text is not UTF-8; nothing cleaned or written
    };
    // Cleans UTF-8 text as cleanUtf8TextWithCleaner does and writes the result to the file
    // descriptor, straight from the pasteboard the engine answered on: a long text is not read
    // into this process again. With `textFile`, the file `text` is mapped from: a text the
    // engine left as it was is copied from there.
    FileOutput cleanUtf8TextIntoFile(const QByteArray &text, const QString &cleaner, int fd,
        vx::Error *error = nullptr, const VXCommandLine::MappedFile *textFile = nullptr);
    // Cleans the text of a regular file into the file descriptor as cleanUtf8TextIntoFile does,
    // handing the engine the file open instead of putting its text on a pasteboard, and copying
    // a text the engine left as it was from the file; the engine checks that it is UTF-8.
    // CleanerUnknown when the engine knows no cleaner with the token `cleaner`, NotUtf8 when the
    // text is not UTF-8; nothing when the engine does not take files (an older one). Nothing
    // was cleaned or written then.
    // With `onlyToARunningEngine`, the engine is neither searched for nor started: nothing
    // when none runs (or one that still starts).
    std::optional<FileOutput> cleanTextFileIntoFile(const VXCommandLine::MappedFile &textFile,
        const QString &cleaner, int fd, vx::Error *error = nullptr,
        bool onlyToARunningEngine = false);
    vx::AttributedString privateCleanRichTextWithCleaner(
        const vx::AttributedString &text, const QString &cleaner, vx::Error *error = nullptr);

private:
    // Puts the text on the pasteboard and has the engine clean it there; false, with *error,
    // when it could not.
    // With `mark`, the items put on it are marked before the engine gets them.
    bool cleanOnPasteboard(vx::Pasteboard &pasteboard, const QByteArray &text,
        const QString &cleaner, vx::Error *error, vx::PasteboardItemsMark *mark = nullptr);
};
