#pragma once

#include "platform/core/attributedstring.h"
#include "platform/core/error.h"
#include "platform/core/pasteboard.h"
#include "src/engine/core/actionengine.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// The plain functions through which every part of the application cleans text. A cleaner is
// named by its token or its display name. The engine reports no failure to its callers: an
// unknown cleaner is logged by the dispatcher and changes nothing but, briefly, the line breaks.
//
// Argument order is part of the interface: ApplyCleanerToText takes the cleaner first, the
// copying functions take the text first. Any thread: runs of different threads go on side by
// side, each with its own state.

// The display name of a token, and the token of a display name (a token passes through).
QString EngineNameFromToken(const QString &token);
QString EngineTokenFromName(const QString &name);

// A cleaner named by token or display name, looked up once: the functions below that take one
// run it as it was found, so a request's steps all see the same cleaner. Those that take the
// cleaner's token or name look it up once and go on so. A null name gives a null cleaner.
using EngineCleaner = ActionEngine::Cleaner;
EngineCleaner ResolveEngineCleaner(const QString &nameOrToken);

// Cleans the text in place. Line breaks become line feeds for the run and are restored after
// it, and the run is counted in the usage statistics with the text's length before cleaning.
// A null cleaner leaves the text alone and counts nothing.
void ApplyCleanerToText(
    const QString &cleaner, vx::AttributedString &text, const QVariantMap &options = {});
void ApplyCleanerToText(
    const EngineCleaner &cleaner, vx::AttributedString &text, const QVariantMap &options = {});

// A cleaned copy, attributes kept.
vx::AttributedString ApplyCleanerToAttributedString(
    const vx::AttributedString &text, const QString &cleaner);
// The cleaned text; a null string gives the empty string without running the cleaner.
QString ApplyCleanerToString(const QString &text, const QString &cleaner);
// The same two with the cleaner looked up already.
vx::AttributedString ApplyCleanerToAttributedString(
    const vx::AttributedString &text, const EngineCleaner &cleaner);
QString ApplyCleanerToString(const QString &text, const EngineCleaner &cleaner);

// Cleans the contents of the named pasteboard (created when it does not exist) in place: every
// item that reads as an attributed string (plain text included) or as an attributed-string
// array is cleaned, and all of them are written back in their order, each in its own form.
// Items of any other kind are dropped; a pasteboard without a readable item is left as it is.
// Plain text that is still plain goes back as plain text alone (CleanedPasteboardItem); when
// every item is plain text the cleaner left as it was, the items stay as they are and only the
// change count moves on, as writing them again would.
// The cleaned items replace the old ones in one change, so a crash leaves either. False, with
// *error set and the pasteboard unchanged, when the pasteboard cannot be read (a damaged or
// refused store) or written. An empty name raises InvalidArgumentException.
bool CleanNamedPasteboard(const QString &pasteboardName, const QString &cleaner,
    const QVariantMap &options = {}, vx::Error *error = nullptr);
bool CleanNamedPasteboard(const QString &pasteboardName, const EngineCleaner &cleaner,
    const QVariantMap &options = {}, vx::Error *error = nullptr);

// Cleans UTF-8 text as CleanNamedPasteboard cleans a pasteboard holding it as plain text, but
// the text comes from the caller (moved in, so that nothing else holds it while it is
// cleaned): true when the cleaner left it as it was, with nothing written
// (the run is still counted); false when the cleaned text was put on the named pasteboard in
// place of what it held. Nothing, with *error set, when the pasteboard cannot be read or written
// (or was changed meanwhile).
std::optional<bool> CleanPlainTextOntoNamedPasteboard(QByteArray text,
    const QString &pasteboardName, const QString &cleaner, vx::Error *error = nullptr);

// How the cleaning of a file's text ended.
enum class FileTextCleaning {
    Unchanged, // the cleaner left it as it was; nothing written
    Cleaned, // the cleaned text is on the pasteboard
    NotUtf8, // the text is not UTF-8: nothing ran, nothing written
};
// The same for the text of the regular file open as `fd`, read from its start (the descriptor
// stays the caller's), which must be UTF-8. A cleaner that does nothing to a text that needs no
// decoding is counted from slices of the file, so a long text is never held whole. Nothing,
// with *error set (EngineCommandFileUnreadable), when the file is not a regular one or cannot
// be read, or the pasteboard cannot be written.
std::optional<FileTextCleaning> CleanTextFileOntoNamedPasteboard(
    int fd, const QString &pasteboardName, const QString &cleaner, vx::Error *error = nullptr);
std::optional<FileTextCleaning> CleanTextFileOntoNamedPasteboard(int fd,
    const QString &pasteboardName, const EngineCleaner &cleaner, vx::Error *error = nullptr);
// The same, writing the cleaned plain text into the file open as `outFd` (from where it
// stands) instead of onto a pasteboard: a caller that only wants the text needs no pasteboard.
// Unchanged, with nothing written, also when the cleaned text came back without a plain form.
// Nothing, with *error set, when the result cannot be written whole.
std::optional<FileTextCleaning> CleanTextFileIntoFile(
    int fd, int outFd, const QString &cleaner, vx::Error *error = nullptr);
std::optional<FileTextCleaning> CleanTextFileIntoFile(
    int fd, int outFd, const EngineCleaner &cleaner, vx::Error *error = nullptr);

// The pasteboard item of a cleaned text. Plain text that came as plain text and is still
// plain goes back as plain text alone: an RTF form of it would say nothing more, and for a
// long text it would cost more than the cleaning. Other text goes back in every rich form.
vx::PasteboardItem CleanedPasteboardItem(const vx::AttributedString &text, bool cameAsPlainText);

// Whether the engine has a cleaner under this token or display name.
bool EngineKnowsCleaner(const QString &cleaner);
