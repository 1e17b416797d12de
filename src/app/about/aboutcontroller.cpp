/*
 * Shows the application's about window: icon, name, version, the amount of text cleaned so far,
 * and buttons for credits and statistics. One instance is built on first use and shown again
 * later; its constructor lays out the widgets and ends with windowDidLoad(), which fills them and
 * fixes the window's size. The amount is refreshed at each show, while the name, version and icon
 * are set during construction. The statistics popover is created at the first click and then
 * reused with a new view each time.
 */
#include "src/app/about/aboutcontroller.h"

#include "common/foundation/dateutilities.h"
#include "model/clientcleanerlibrary.h"
#include "platform/core/attributes.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/gui/textdocumentbridge.h"
#include "src/app/appcontroller.h"
#include "src/app/iconoftheday.h"
#include "src/editor/popovers/cleanerstatisticscontroller.h"
#include "src/engine/core/icleanerlibrary.h"
#include "src/engine/core/statsmanager.h"
#include "widgets/windowplacement.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Cleaners that are counted but are no cleaner of the user's.

QString localized(const char *key)
{
    // The keys contain characters beyond ASCII, such as the ellipsis on the buttons, so the
    // literal is decoded as UTF-8.
    return vx::localized(QString::fromUtf8(key));
}

// The name as a label shows it.
QString labelHtml(const vx::AttributedString &name)
{
    QTextDocument document;
    vx::TextDocumentBridge::toDocument(name, &document);
    return document.toHtml();
}

} // namespace

// AboutController -----------------------------------------------------------------------------

AboutController &AboutController::sharedInstance()
{
    // Held by pointer, so no destructor runs during static destruction, when the QApplication a
    // widget needs may already be gone.
    static AboutController *controller = new AboutController();
    return *controller;
}

void AboutController::showShared()
{
    AboutController &about = sharedInstance();
    // For a window that is already open, show() changes nothing; the two calls after it bring it
    // to the front and ask for the focus.
    about.show();
    about.raise();
    about.activateWindow();
}

AboutController::AboutController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_appName(new QLabel(this))
    , m_appVersion(new QLabel(this))
    , m_appVersionInfo(new QLabel(this))
    , m_appIconView(new QLabel(this))
    , m_textProcessedLabel(new QLabel(this))
    , m_statsBtn(new QPushButton(localized("Statistics…"), this))
    , m_creditsBtn(new QPushButton(localized("Credits…"), this))
{
    setObjectName(QStringLiteral("AboutPanel"));
    m_appName->setObjectName(QStringLiteral("appName"));
    m_appVersion->setObjectName(QStringLiteral("appVersion"));
    m_appVersionInfo->setObjectName(QStringLiteral("appVersionInfo"));
    m_appIconView->setObjectName(QStringLiteral("appIconView"));
    m_textProcessedLabel->setObjectName(QStringLiteral("textProcessedLabel"));
    m_statsBtn->setObjectName(QStringLiteral("statsBtn"));
    m_creditsBtn->setObjectName(QStringLiteral("creditsBtn"));
    m_appName->setTextFormat(Qt::RichText);
    for (QLabel *label :
        { m_appName, m_appVersion, m_appVersionInfo, m_appIconView, m_textProcessedLabel })
        label->setAlignment(Qt::AlignHCenter);
    // The text colour is fixed because the gradient in paintEvent() is light whatever the
    // desktop's theme; the light text of a dark theme would hardly show on it.
    QPalette text = palette();
    text.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    setPalette(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_creditsBtn);
    buttons->addWidget(m_statsBtn);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->addWidget(m_appIconView);
    layout->addWidget(m_appName);
    layout->addWidget(m_appVersion);
    layout->addWidget(m_appVersionInfo);
    layout->addSpacing(10);
    layout->addWidget(m_textProcessedLabel);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    connect(m_statsBtn, &QPushButton::clicked, this, &AboutController::showCleanerStatistics);
    connect(m_creditsBtn, &QPushButton::clicked, this, &AboutController::showCredits);
    // Comes last because it fills the labels and then measures the finished layout.
    windowDidLoad();
}

AboutController::~AboutController()
{
    delete m_statsPopover;
}

// Puts the localized mark right after the first occurrence of plainName and makes it small and
// raised. In a name of "Vermilox 7" the plain name is found at 0 and is 8 characters long, so the
// mark starts at 8 and " 7" moves behind it. A name without plainName comes back unchanged.
vx::AttributedString AboutController::fixedUpAttributedName(
    const vx::AttributedString &name, const QString &plainName)
{
    vx::AttributedString fixed = name;
    // Searching for an empty string would succeed at 0 and put the mark in front of the name, so
    // that case counts as not found.
    const qsizetype at = plainName.isEmpty() ? -1 : fixed.string().indexOf(plainName);
    if (at < 0)
        return fixed;
    const QString mark = vx::localized(QStringLiteral("<reg_mark>"));
    fixed.replaceCharacters(vx::Range { at, plainName.size() }, plainName + mark);
    const vx::Range markRange { at + plainName.size(), mark.size() };
    // An empty mark leaves nothing to style, and its location can be the very end of the string,
    // where no character has attributes to read.
    if (markRange.length == 0)
        return fixed;
    // Starts from the font found at the mark and changes only the size, so family and weight stay
    // those of the name: 22 points become 11 here.
    vx::Font font = fixed.attributesAt(markRange.location)
                        .value(QLatin1String(vx::FontAttributeName))
                        .value<vx::Font>();
    font.pointSize = 11;
    fixed.addAttribute(QLatin1String(vx::SuperscriptAttributeName), qint64(1), markRange);
    fixed.addAttribute(QLatin1String(vx::FontAttributeName), QVariant::fromValue(font), markRange);
    return fixed;
}

void AboutController::windowDidLoad()
{
    setWindowTitle(localized("About Vermilox"));
    const QString background = vx::Bundle::main().pathForResource(
        QStringLiteral("about_background"), QStringLiteral("png"));
    // Without the image m_background stays null, which makes paintEvent() draw its gradient
    // instead.
    if (!background.isEmpty())
        m_background.load(background);

    const vx::Bundle &bundle = vx::Bundle::main();
    QString displayName
        = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (displayName.isEmpty())
        displayName = QStringLiteral("Vermilox 7");
    vx::Font font;
    font.family = QGuiApplication::font().family();
    font.pointSize = 22;
    font.bold = true;
    const vx::AttributedString name(
        displayName, { { QLatin1String(vx::FontAttributeName), QVariant::fromValue(font) } });
    m_appName->setText(labelHtml(fixedUpAttributedName(name, QStringLiteral("Vermilox"))));

    m_appVersion->setText(
        vx::format(localized("Version %@").toUtf8().constData(), bundle.shortVersion()));
    m_appVersionInfo->setText(
        vx::format(localized("(build %@, 64-bit)").toUtf8().constData(), bundle.version()));

    QIcon icon = IconOfTheDay::iconImageForDate(vx::UserDefaults::standard(), QDate::currentDate());
    if (icon.isNull())
        icon = IconOfTheDay::applicationIcon();
    // The size is in logical pixels: at a device pixel ratio of 2 the icon is asked for 256 by 256
    // pixels, which keeps it sharp.
    m_appIconView->setPixmap(icon.pixmap(QSize(128, 128), devicePixelRatioF()));
    updateTextProcessedCount();
    // The order matters: the labels must have their texts before the window is measured, and the
    // measured size is then frozen with a width of at least 360. Centring further down relies on
    // that final size.
    adjustSize();
    setFixedSize(std::max(width(), 360), height());
    WindowPlacement::keep(this);
    // Escape closes it as it closes a dialog, Ctrl+W as it closes every window.
    AppController::installWindowKeys(this);
    // On a screen area 1920 wide starting at 0, the centre is 959; a window 360 wide has its own
    // centre at 179, so its left edge goes to 780.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void AboutController::updateTextProcessedCount()
{
    m_textProcessedLabel->setText(vx::format(localized("Text cleaned:  %@").toUtf8().constData(),
        StatsManager::stringWithAmountOfTextProcessed()));
}

void AboutController::showEvent(QShowEvent *event)
{
    // The figure goes on growing while the application runs.
    updateTextProcessedCount();
    QWidget::showEvent(event);
}

void AboutController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The image is repeated where the window is larger than it. The return keeps the gradient from
    // being painted over it.
    if (!m_background.isNull()) {
        painter.drawTiledPixmap(rect(), m_background);
        return;
    }
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor(0xFB, 0xF7, 0xF2));
    gradient.setColorAt(1, QColor(0xEE, 0xE4, 0xDA));
    painter.fillRect(rect(), gradient);
}

void AboutController::showCredits()
{
    vx::Error error;
    // A failure to open the page only goes to the log; the window shows no message.
    if (!vx::Workspace::openURL(
            QUrl(vx::localized(QStringLiteral("ACKNOWLEDGEMENTS_URL"), QStringLiteral("Web"))),
            &error))
        vx::log("%@", error.localizedDescription());
}

void AboutController::showCleanerStatistics()
{
    if (!m_statsPopover) {
        m_statsPopover = newPopover();
        m_statsPopover->setDelegate(this);
    }
    // A fresh view each time, so the figures are the current ones; the popover gives the last
    // one back without a parent when it closes.
    if (QWidget *previous = m_statsPopover->contentViewController()) {
        // Closing comes before deletion so that the popover lets go of the view first.
        // deleteLater() waits for the event loop, so code still running on the view during the
        // close can finish.
        m_statsPopover->performClose();
        previous->deleteLater();
    }
    m_statsPopover->setContentViewController(new CleanerStatisticsController());
    // The view has to be in place before this call. The rectangle is in the button's own
    // coordinates, matching the widget passed with it.
    m_statsPopover->showRelativeToRect(QRectF(m_statsBtn->rect()), m_statsBtn, Popover::MinYEdge);
}
