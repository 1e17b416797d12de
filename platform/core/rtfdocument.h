#pragma once

#include "platform/core/attributedstring.h"

#include <QStringList>
#include <QVariantMap>

namespace vx
{

// Keys of the document attributes that travel beside the text of an RTF or RTFD file (the
// platform's names). Lengths are in points; sizes are QSizeF; dates are QDateTime.
namespace DocumentAttribute
{
    inline constexpr const char *DocumentType = "DocumentType"; // "NSRTF" or "NSRTFD"
    inline constexpr const char *CocoaVersion = "CocoaRTFVersion"; // qint64
    inline constexpr const char *PaperSize = "PaperSize";
    inline constexpr const char *LeftMargin = "LeftMargin";
    inline constexpr const char *RightMargin = "RightMargin";
    inline constexpr const char *TopMargin = "TopMargin";
    inline constexpr const char *BottomMargin = "BottomMargin";
    inline constexpr const char *ViewSize = "ViewSize";
    inline constexpr const char *ViewMode
        = "ViewMode"; // qint64: 0 wrapped to the window, 1 page layout
    inline constexpr const char *ViewZoom = "ViewZoom"; // double, percent
    inline constexpr const char *DefaultTabInterval = "DefaultTabInterval";
    inline constexpr const char *HyphenationFactor = "HyphenationFactor"; // double, 0..1
    inline constexpr const char *Title = "Title";
    inline constexpr const char *Subject = "Subject";
    inline constexpr const char *Author = "Author";
    inline constexpr const char *Keywords = "Keywords"; // QStringList
    inline constexpr const char *Comment = "Comment";
    inline constexpr const char *Company = "Company";
    inline constexpr const char *Copyright = "Copyright";
    inline constexpr const char *CreationTime = "CreationTime";
    inline constexpr const char *ModificationTime = "ModificationTime";
} // namespace DocumentAttribute

inline constexpr const char *RtfDocumentType = "NSRTF";
inline constexpr const char *RtfdDocumentType = "NSRTFD";

// Shift of the baseline in points (double; positive raises the text). RTF's \up and \dn.
inline constexpr const char *RtfBaselineOffsetAttributeName = "NSBaselineOffset";

// Error domain and code of RTF and RTFD data that cannot be read or written.
inline constexpr const char *RtfErrorDomain = "NSCocoaErrorDomain";
inline constexpr qint64 RtfReadCorruptError = 259;
inline constexpr qint64 RtfWriteError = 512;

// How a notice names pictures left out of a text: "pictures (“a.png”, “b.png”)".
inline QString picturesLeftOutText(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(QStringLiteral("\u201c%1\u201d").arg(name));
    return QStringLiteral("pictures (%1)").arg(quoted.join(QStringLiteral(", ")));
}

// Rich text as a file holds it: the text and its document attributes.
struct RichTextDocument {
    AttributedString text;
    QVariantMap documentAttributes;
    // The names of the pictures the file refers to that the text leaves out: files that are
    // missing, links, or outside the document, each named once.
    QStringList leftOutPictures;
};

} // namespace vx
