#pragma once

#include <QPointF>
#include <QRectF>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// The text of a document laid out again for printing, in pages of one or more columns. The
// pages hold the columns side by side; a text continues from the foot of one column to the
// head of the next. Sizes are in the printer's device units.
class PrintView
{
public:
    PrintView(const QTextDocument *text, QPagedPaintDevice *printer, int columns);
    ~PrintView();

    // The printable area: the paper less the margins of the printer's page layout.
    double pageWidth() const { return m_pageWidth; }
    double pageHeight() const { return m_pageHeight; }
    double columnWidth() const { return m_pageWidth / m_columns; }
    int columns() const { return m_columns; }
    int pages() const { return m_pages; }
    // How many columns the text fills.
    int containers() const { return m_containers; }
    // The whole view: the pages one below the other.
    QRectF bounds() const { return QRectF(0, 0, m_pageWidth, m_pageHeight * m_pages); }

    // Page n from 1, and the page a point of the view falls on.
    QRectF rectForPage(int page) const;
    int pageForPoint(QPointF point) const;

    // Prints every page on the printer the view was laid out for; false when the printer
    // could not be started.
    bool print();

private:
    std::unique_ptr<QTextDocument> m_layout;
    QPagedPaintDevice *m_printer;
    int m_columns;
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    int m_pages = 1;
    int m_containers = 1;
};
