#pragma once

#include "platform/core/attributedstring.h"

#include <QByteArray>
#include <QFont>
#include <QStringList>

namespace vx::Html
{

// Where the pictures of imported HTML may come from besides inline data URLs.
enum class PictureSources {
    InlineOnly,
    // Also local files named by absolute file: URLs, each read once (pictureFromFile), as HTML
    // dragged or copied from a browser or a file manager refers to them. Never the network.
    LocalFiles,
};

// Reads HTML given as UTF-8 (whatever the page itself declares) into an attributed string.
// Any text reads; markup Qt does not know is left out and its text kept. Images are taken
// only from inline data URLs: nothing is loaded from files or the network.
AttributedString importHtml(const QByteArray &utf8);
// The same, for HTML whose unstyled text was shown in `defaultFont` (what an application puts
// on the clipboard names only what differs from its own font): every run gets a font, those
// the HTML names in part (only bold, only a size) completed from the default font. Pictures
// come from where `sources` says, and are shown at the size the HTML gives, else at their
// pixels' size. The local files whose pictures are left out (no regular file, larger than
// LargestPictureFile, no image) go into *leftOutPictures, when given.
AttributedString importHtml(const QByteArray &utf8, const QFont &defaultFont,
    PictureSources sources = PictureSources::InlineOnly, QStringList *leftOutPictures = nullptr);

// The HTML with its tables nested no deeper than a view lays them out quickly: MaxTableNesting
// at most, less where the paragraphs of an outermost table would cost more than
// NestedTableLayoutBudget (shownTableDepth). A table deeper than that loses its table, row and
// cell tags, each of its cells starting a paragraph of the cell that holds it. Qt's HTML reader
// takes time that grows with the square of the nesting, and its layout of nested tables
// doubles with each level (withBoundedNesting applies it).
QString withFlattenedDeepTables(const QString &html);

// How deep Qt's HTML reader may find elements nested in what it reads (the page's own html and
// body count). Its reading and its layout take time that grows with the square of the nesting:
// fifty thousand lists in lists keep it busy for minutes.
inline constexpr int MaxHtmlNesting = 40;

// The HTML as Qt reads it quickly: tables flattened as withFlattenedDeepTables does, then every
// element nested deeper than MaxHtmlNesting, as Qt's reader nests them, left out with its tags;
// its text stays, a line break where a paragraph, list item, cell or other block began or ended,
// and its pictures stay. A '<' that starts no tag is made text. Everything that hands HTML from
// outside to Qt passes here first (importHtml does, and a text view with what is pasted or
// dropped).
QString withBoundedNesting(const QString &html);

// Writes the text as an HTML page in UTF-8, leaving out the tags of the excluded elements
// (their content stays).
QByteArray exportHtml(
    const AttributedString &text, const QStringList &excludedElements = { QStringLiteral("font") });

} // namespace vx::Html
