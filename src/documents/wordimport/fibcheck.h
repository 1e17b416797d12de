#pragma once

#include <wv.h>

#include <cstdint>

// The file information block (FIB) of a Word document places each of the document's tables
// (piece table, bin tables, style sheet, fonts, sections, notes, fields, bookmarks, lists,
// drawings, ...) by an offset and a length in the table stream. The Word reader trusts them:
// a length of gigabytes is allocated, an offset past the stream is read from. Checked here
// against the stream's real size, from the compound file's directory, before the reader
// sees them.
namespace FibCheck
{

// Whether every table the block places, with a length other than zero, lies wholly inside a
// table stream of `tableStreamSize` bytes.
bool tablesLieInside(const FIB &fib, std::uint64_t tableStreamSize);

// Whether the two bin tables (of character and of paragraph properties), whose places are
// checked, are whole: their file positions ascending, and every formatting page they name
// inside the document stream, with runs whose positions ascend. The reader looks the text's
// positions up in them without checking. `word97`: entries of four bytes, else of two.
bool binTablesAreSound(
    const FIB &fib, wvStream *tableStream, wvStream *documentStream, bool word97);

} // namespace FibCheck
