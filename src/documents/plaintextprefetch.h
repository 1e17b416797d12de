#pragma once

#include "src/documents/plaintextcodec.h"

#include <QString>

#include <optional>

// Plain-text files read and decoded on a worker thread ahead of their documents. The
// application opens a file handed to it half a second after it gets it; a long file is read and
// decoded in that time instead of after it.
namespace PlainTextPrefetch
{

// Starts reading the file when its type is plain text and it is not being read already.
void start(const QString &path);

// The decoded text of a file started here, once the worker is done (waiting for it when it is
// not), provided the file is still the one it read: the same size and modification time. Empty
// when the file was not started, changed since, or could not be read or decoded: the caller
// reads it then. The file is forgotten either way.
std::optional<PlainTextCodec::Decoded> take(const QString &path);

} // namespace PlainTextPrefetch
