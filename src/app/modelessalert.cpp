/*
 * Shows short notices one after another in a small panel at the top right of the primary screen.
 * Senders append to a queue; a repeating poll takes the first notice when none is active, fills
 * and shows the one reused panel, and starts a single-shot timer unless the notice is to stay. The
 * timer or the panel's close signal then frees the panel for a later poll. The active flag holds
 * back the queue, so both endings must clear it.
 */
#include "src/app/modelessalert.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace
{

const QString TitleKey = QStringLiteral("title");
const QString MessageKey = QStringLiteral("message");
const QString TimeKey = QStringLiteral("time");
const QString AutoCloseKey = QStringLiteral("autoClose");
const QString ShowCloseKey = QStringLiteral("showClose");
const QString TimestampKey = QStringLiteral("timestamp");

// A missing key gives an invalid QVariant, whose toBool() is false; the validity test is what lets
// "autoClose" default to true.
bool boolValue(const QVariantMap &notice, const QString &key, bool fallback)
{
    const QVariant value = notice.value(key);
    return value.isValid() ? value.toBool() : fallback;
}

// A panel of the status level that never takes the focus.
constexpr Qt::WindowFlags PanelFlags
    = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

} // namespace

ModelessAlertController::ModelessAlertController(QWidget *parent)
    : QWidget(parent, PanelFlags)
    , m_title(new QLabel(this))
    , m_message(new QLabel(this))
    , m_closeButton(new QToolButton(this))
{
    setObjectName(QStringLiteral("ModelessAlert"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A notice must never keep the application running, nor end it by closing.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);

    m_title->setObjectName(QStringLiteral("alertTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setWordWrap(true);
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_message->setWordWrap(true);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setToolTip(tr("Close"));
    connect(m_closeButton, &QToolButton::clicked, this, &ModelessAlertController::close);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    // Without a window frame, a panel border keeps the notice apart from what lies under it.
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto *content = new QHBoxLayout(panel);
    content->addLayout(texts, 1);
    content->addWidget(m_closeButton, 0, Qt::AlignTop);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    setFixedWidth(320);

    // The same state that showCloseButton(false) sets: no button, and no clicks taken.
    m_closeButton->hide();
    setPassesClicksThrough(true);
}

void ModelessAlertController::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ModelessAlertController::setMessage(const QString &message)
{
    m_message->setText(message);
}

void ModelessAlertController::setWithDictionary(const QVariantMap &notice)
{
    // The panel is reused, so without this a notice that has only a message would appear under the
    // previous notice's title.
    setTitle(QString());
    setMessage(QString());
    if (notice.contains(TitleKey))
        setTitle(notice.value(TitleKey).toString());
    if (notice.contains(MessageKey))
        setMessage(notice.value(MessageKey).toString());
}

void ModelessAlertController::showCloseButton(bool show)
{
    m_closeButton->setVisible(show);
    setPassesClicksThrough(!show);
}

bool ModelessAlertController::isCloseButtonShown() const
{
    // isVisible() would also be false for a shown button while the panel itself is hidden;
    // isHidden() tells the button's own state.
    return !m_closeButton->isHidden();
}

QString ModelessAlertController::title() const
{
    return m_title->text();
}

QString ModelessAlertController::message() const
{
    return m_message->text();
}

void ModelessAlertController::show()
{
    // The size follows the new texts and is settled, like the place, before the panel becomes
    // visible, so it does not jump.
    adjustSize();
    placeOnScreen();
    QWidget::show();
    raise();
}

void ModelessAlertController::hide()
{
    QWidget::hide();
}

void ModelessAlertController::setPassesClicksThrough(bool through)
{
    // Both the attribute and the window flag must already match. Returning early spares a visible
    // notice the hiding and showing that a flag change brings.
    if (testAttribute(Qt::WA_TransparentForMouseEvents) == through
        && windowFlags().testFlag(Qt::WindowTransparentForInput) == through)
        return;
    // Changing a window flag hides the window; a shown notice stays shown.
    const bool wasVisible = isVisible();
    setAttribute(Qt::WA_TransparentForMouseEvents, through);
    setWindowFlag(Qt::WindowTransparentForInput, through);
    if (wasVisible)
        QWidget::show();
}

void ModelessAlertController::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    constexpr int margin = 16;
    // QRect::right() is the last column inside the area: for an area 1920 wide starting at 0 it is
    // 1919, so the panel of 320 goes to x = 1919 - 320 - 16 = 1583.
    move(area.right() - width() - margin, area.top() + margin);
}

void ModelessAlertController::closeEvent(QCloseEvent *event)
{
    showCloseButton(false);
    QWidget::closeEvent(event);
    // The signal leads to clearActive(), which lets the next notice in, so a close that was
    // refused must not send it.
    if (event->isAccepted())
        Q_EMIT closedByUser();
}

ModelessAlertManager &ModelessAlertManager::shared()
{
    // Held by a plain pointer, so the destruction of statics at exit does not delete the panel
    // after the application object has gone.
    static ModelessAlertManager *manager = [] {
        auto *m = new ModelessAlertManager;
        m->startup();
        return m;
    }();
    return *manager;
}

ModelessAlertManager::ModelessAlertManager()
{
    // Only the interval is set here; a manager made without shared() shows nothing by itself until
    // startup() is called.
    m_timer.setInterval(PollInterval);
    connect(&m_timer, &QTimer::timeout, this, &ModelessAlertManager::checkStatus);
    m_activeAlertTimer.setSingleShot(true);
    connect(&m_activeAlertTimer, &QTimer::timeout, this, &ModelessAlertManager::endAlert);
}

ModelessAlertManager::~ModelessAlertManager()
{
    shutdown();
}

void ModelessAlertManager::addMessage(const QVariantMap &notice)
{
    QVariantMap queued = notice;
    // Replaces a "timestamp" the sender may have set. The fraction is kept: 1500 milliseconds
    // become 1.5.
    queued.insert(TimestampKey, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    m_queue.append(queued);
}

void ModelessAlertManager::startup()
{
    m_timer.start();
    // After shutdown() the pointer is null and a new panel is made; a repeated startup() keeps the
    // panel and only restarts the poll.
    if (!m_alert) {
        m_alert = new ModelessAlertController;
        connect(m_alert, &ModelessAlertController::closedByUser, this,
            &ModelessAlertManager::clearActive);
    }
}

void ModelessAlertManager::shutdown()
{
    m_timer.stop();
    m_activeAlertTimer.stop();
    m_activeAlert = false;
    if (m_alert) {
        disconnect(m_alert, nullptr, this, nullptr);
        m_alert->hide();
        // The panel has no parent, so the manager must delete it. The QPointer then becomes null,
        // and a second shutdown(), such as the destructor's, skips this block. Queued notices stay
        // in the queue.
        delete m_alert;
    }
}

void ModelessAlertManager::checkStatus()
{
    if (m_activeAlert || m_queue.isEmpty() || !m_alert)
        return;
    const QVariantMap notice = m_queue.first();
    m_alert->hide();
    m_alert->showCloseButton(false);
    m_alert->setWithDictionary(notice);

    const double seconds
        = notice.contains(TimeKey) ? notice.value(TimeKey).toDouble() : DefaultTime;
    const bool autoClose = boolValue(notice, AutoCloseKey, true);
    const bool showClose = boolValue(notice, ShowCloseKey, false);

    m_alert->show();
    m_activeAlert = true;
    if (autoClose) {
        if (showClose)
            m_alert->showCloseButton(true);
        // A "time" of 2.5 gives 2500 milliseconds and a missing one 5000; a negative one is raised
        // to 0, which ends the notice as soon as the event loop handles the timer.
        m_activeAlertTimer.start(std::chrono::milliseconds(qint64(std::max(seconds, 0.0) * 1000)));
    } else {
        // No timer runs for this notice, so the button is shown whatever "showClose" says;
        // otherwise the user could not end it.
        m_alert->showCloseButton(true);
    }
    m_queue.removeFirst();
}

void ModelessAlertManager::endAlert()
{
    m_activeAlert = false;
    m_activeAlertTimer.stop();
    if (m_alert)
        m_alert->hide();
}

void ModelessAlertManager::clearActive()
{
    m_activeAlertTimer.stop();
    if (m_alert)
        m_alert->hide();
    m_activeAlert = false;
}

std::optional<std::chrono::milliseconds> ModelessAlertManager::activeAlertTime() const
{
    if (!m_activeAlertTimer.isActive())
        return std::nullopt;
    // The full length the timer was started with, not the time left.
    return m_activeAlertTimer.intervalAsDuration();
}
