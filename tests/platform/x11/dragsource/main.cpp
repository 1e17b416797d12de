// vxdragsource: another program a person drags from, for the journeys. A window titled
// "Drag Source" whose one label, "Drag me", starts a drag (by the desktop's own protocol,
// XDND under X) of the data given, as a file manager or a browser offers it:
//   --url URL      a file or address, as a file manager drags it (text/uri-list); repeatable
//   --html HTML    HTML, as a browser drags a selection (text/html)
// When its window is shown it prints "ready <process id> <window id>"; when a drag ends,
// "dropped <action>" (copy, move, link, or none when nothing took it).

#include "tests/platform/x11/peerprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace
{

using x11peer::answer;

class DragLabel : public QLabel
{
public:
    DragLabel(const QList<QUrl> &urls, const QString &html)
        : QLabel(QStringLiteral("Drag me"))
        , m_urls(urls)
        , m_html(html)
    {
        setAlignment(Qt::AlignCenter);
        setAccessibleName(QStringLiteral("Drag me"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressedAt = event->position().toPoint();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || m_pressedAt.isNull()
            || (event->position().toPoint() - m_pressedAt).manhattanLength()
                < QApplication::startDragDistance())
            return;
        m_pressedAt = QPoint();
        auto *data = new QMimeData;
        if (!m_urls.isEmpty())
            data->setUrls(m_urls);
        if (!m_html.isEmpty())
            data->setHtml(m_html);
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        answer(QStringLiteral("dropped ")
            + (action == Qt::CopyAction        ? QStringLiteral("copy")
                    : action == Qt::MoveAction ? QStringLiteral("move")
                    : action == Qt::LinkAction ? QStringLiteral("link")
                                               : QStringLiteral("none")));
    }

private:
    QList<QUrl> m_urls;
    QString m_html;
    QPoint m_pressedAt;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption urlOption(QStringLiteral("url"), QString(), QStringLiteral("url"));
    const QCommandLineOption htmlOption(QStringLiteral("html"), QString(), QStringLiteral("html"));
    parser.addOptions({ urlOption, htmlOption });
    parser.process(app);
    QList<QUrl> urls;
    for (const QString &url : parser.values(urlOption))
        urls.append(QUrl(url));

    DragLabel window(urls, parser.value(htmlOption));
    window.setWindowTitle(QStringLiteral("Drag Source"));
    window.resize(200, 120);
    window.show();
    x11peer::announceWhenShown(window);
    return app.exec();
}
