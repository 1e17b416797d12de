#pragma once

#include <QString>

class QTextDocument;

// The characters of a plain document as a cleaning reads them (a line feed at each paragraph
// break), kept from the text the document was made from for as long as the document stays as
// it was made. Reading ten megabytes back out of a QTextDocument costs a tenth of a second and
// more, a slice at a time in the window's thread; a long file cleaned right after it opened
// needs none of that.
namespace DocumentTextSnapshot
{

// Keeps `text` with the document where the document holds exactly those characters, and
// returns whether it did. Call it on the document's thread; it reads the whole document once.
bool keep(QTextDocument *document, const QString &text);

// The text kept, where the document has not changed since it was kept; null otherwise. The
// first change lets the text go.
QString of(const QTextDocument *document);

// Whether the document's characters, a line feed for each paragraph break, are `text`.
bool holds(const QTextDocument *document, QStringView text);

} // namespace DocumentTextSnapshot
