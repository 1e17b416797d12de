#include "src/documents/window/printview.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

PrintView::PrintView(const QTextDocument *text, QPagedPaintDevice *printer, int columns)
    : m_layout(text->clone())
    , m_printer(printer)
    , m_columns(std::max(1, columns))
{
    const QRect area = printer->pageLayout().paintRectPixels(printer->logicalDpiX());
    m_pageWidth = area.width();
    m_pageHeight = area.height();

    // Each column is a page of the clone's own pagination. Its layout places an object that
    // fits no column alone in one and clips it, so the text always reaches its end and the
    // number of columns is finite.
    m_layout->documentLayout()->setPaintDevice(printer);
    m_layout->setPageSize(QSizeF(columnWidth(), m_pageHeight));
    m_layout->rootFrame()->setFrameFormat([&] {
        QTextFrameFormat format = m_layout->rootFrame()->frameFormat();
        format.setMargin(0);
        return format;
    }());
    m_containers = std::max(1, m_layout->pageCount());
    m_pages = (m_containers + m_columns - 1) / m_columns;
}

PrintView::~PrintView() = default;

QRectF PrintView::rectForPage(int page) const
{
    return QRectF(0, (page - 1) * m_pageHeight, m_pageWidth, m_pageHeight);
}

int PrintView::pageForPoint(QPointF point) const
{
    return int(std::floor(point.y() / m_pageHeight)) + 1;
}

bool PrintView::print()
{
    QPainter painter;
    if (!painter.begin(m_printer))
        return false;
    for (int page = 0; page < m_pages; ++page) {
        if (page > 0)
            m_printer->newPage();
        for (int column = 0; column < m_columns; ++column) {
            const int container = page * m_columns + column;
            if (container >= m_containers)
                break;
            // The container's slice of the clone, moved to its column of the page.
            const QRectF slice(0, container * m_pageHeight, columnWidth(), m_pageHeight);
            painter.save();
            painter.translate(column * columnWidth(), -slice.top());
            painter.setClipRect(slice);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = slice;
            context.palette.setColor(QPalette::Text, Qt::black);
            m_layout->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
    return painter.end();
}
