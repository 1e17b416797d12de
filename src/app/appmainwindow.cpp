/*
 * Builds the small start window and turns files dropped on it into open requests. The window holds
 * no documents: the Open button and the drops both end in calls on the AppController given to the
 * constructor, which must therefore outlive the window. A drag passes dragEnterEvent() first, and
 * dropEvent() then reads the data again, both by way of localFiles().
 */
#include "src/app/appmainwindow.h"

#include "platform/core/bundle.h"
#include "src/app/appcontroller.h"
#include "widgets/windowplacement.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

// Returns the local paths in their order in the data. Web addresses are skipped, so a drop of one
// file and one link yields one path; null data yields an empty list.
QStringList localFiles(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

AppMainWindow::AppMainWindow(AppController &controller, QWidget *parent)
    : QMainWindow(parent)
    , m_controller(controller)
    , m_icon(new QLabel)
{
    setObjectName(QStringLiteral("AppMainWindow"));
    setWindowTitle(QStringLiteral("Vermilox"));
    setAcceptDrops(true);

    m_icon->setObjectName(QStringLiteral("iconView"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setFixedSize(96, 96);

    auto *name = new QLabel(QStringLiteral("Vermilox"));
    name->setObjectName(QStringLiteral("nameField"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);

    const QString number = vx::Bundle::main().shortVersion();
    auto *version = new QLabel(number.isEmpty() ? QString() : tr("Version %1").arg(number));
    version->setObjectName(QStringLiteral("versionField"));
    version->setEnabled(false);
    version->setVisible(!number.isEmpty());

    auto *hint = new QLabel(tr("Drop a text file or a cleaner file here, or choose Open. "
                               "Cleaner files are added to your custom cleaners."));
    hint->setObjectName(QStringLiteral("hintField"));
    hint->setWordWrap(true);

    auto *open = new QPushButton(tr("Open…"));
    open->setObjectName(QStringLiteral("openButton"));
    open->setDefault(true);
    connect(open, &QPushButton::clicked, &m_controller, &AppController::openDocument);

    auto *texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(hint);
    texts->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(open);
    texts->addLayout(buttons);

    auto *central = new QWidget;
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    setCentralWidget(central);
    resize(520, 220);
    WindowPlacement::keep(this);

    m_controller.installMenuBar(menuBar());
}

void AppMainWindow::setIcon(const QIcon &icon)
{
    // The pixmap is asked for at the screen's pixel ratio to stay sharp: at a ratio of 2 the view
    // gets up to 192 by 192 pixels.
    m_icon->setPixmap(icon.pixmap(QSize(96, 96), devicePixelRatio()));
}

void AppMainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Without this acceptance Qt would not deliver the drop, so a drag with no local file ends
    // here.
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AppMainWindow::dropEvent(QDropEvent *event)
{
    // Opening goes through applicationOpenFile(), so a file dropped while the application is still
    // launching waits like any other.
    const QStringList paths = localFiles(event->mimeData());
    for (const QString &path : paths)
        m_controller.applicationOpenFile(path);
    if (!paths.isEmpty())
        event->acceptProposedAction();
}
