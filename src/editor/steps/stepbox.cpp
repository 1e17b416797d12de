/*
 * Draws a framed, collapsible box around a step's editor and keeps it matched to the step object
 * behind it. Setters such as setEnabled write to the step, and its change signal comes back
 * through atomChanged, which refreshes the title, colour or height when a value differs from the
 * last one seen. The widgets are built on the first call of view(), so the refresh methods must
 * cope with there being none yet. StepBoxView paints and passes on size changes and menu requests,
 * while StepBox places the child widgets. Selection, removal and the layout around the box belong
 * to the delegate.
 */
#include "src/editor/steps/stepbox.h"

#include "platform/core/stringstable.h"
#include "src/editor/steps/stepeditor.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace
{

const QString IfEnd = QStringLiteral("vermilox.if.end");
const QString ApplyStatic = QStringLiteral("vermilox.applycleaner.static");
constexpr int GripSize = 22;
constexpr int BottomMargin = 8;

} // namespace

// ---- view

StepBoxView::StepBoxView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void StepBoxView::setSelected(bool selected)
{
    // With a controller set, paintEvent overwrites this flag with the controller's answer, so the
    // call then serves only to request a repaint.
    m_selected = selected;
    update();
}

QColor StepBoxView::borderColor()
{
    return QColor(0x80, 0x80, 0x80);
}

QColor StepBoxView::backgroundColor() const
{
    if (!m_controller || m_controller->enabled())
        return QColor(0xF5, 0xF5, 0xF5);
    return QColor(253, 205, 205, int(0.9 * 255));
}

QString StepBoxView::title() const
{
    return m_controller ? m_controller->title() : QString();
}

QRect StepBoxView::dragFrame() const
{
    // Like resizeFrame, this is in the parent's coordinates, because x() and y() are added; a
    // mouse position local to the view must be mapped before it is tested against it.
    return QRect(x(), y(), width() - GripSize, 24);
}

QRect StepBoxView::resizeFrame() const
{
    // A box of 400 by 200 at (10, 100) has its grip at (388, 278), 22 pixels square.
    return QRect(x() + width() - GripSize, y() + height() - GripSize, GripSize, GripSize);
}

void StepBoxView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = m_controller ? m_controller->selected() : m_selected;
    m_selected = selected;
    const QRectF outer = QRectF(rect()).adjusted(4, 4, -4, -4);
    const QRectF inner
        = outer.adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer, m_borderRadius, m_borderRadius);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, m_borderRadius, m_borderRadius);

    // Shadow below and to the right.
    painter.fillPath(outerPath.translated(2, 4), QColor(0, 0, 0, int(0.2 * 255)));
    painter.fillPath(innerPath, backgroundColor());

    painter.save();
    // The clip keeps the square-cornered title bar inside the rounded outline. It is undone before
    // the outline is drawn, or the outer half of the pen's stroke would be cut off.
    painter.setClipPath(outerPath);
    const bool enabled = !m_controller || m_controller->enabled();
    if (enabled) {
        QLinearGradient gradient(0, 0, 0, StepBox::TitleBarHeight);
        gradient.setColorAt(0, QColor(0xf7, 0xf7, 0xf7));
        gradient.setColorAt(1, QColor(0xbb, 0xbb, 0xbb));
        painter.fillRect(QRectF(0, 0, width(), StepBox::TitleBarHeight), gradient);
        // A collapsed box is no more than its title bar, so the line dividing bar from editor is
        // left out.
        if (height() > StepBox::CollapsedHeight) {
            painter.setPen(QPen(borderColor(), 1));
            painter.drawLine(QPointF(0, StepBox::TitleBarHeight + 0.5),
                QPointF(width(), StepBox::TitleBarHeight + 0.5));
        }
    } else {
        painter.fillRect(rect(), backgroundColor());
    }
    painter.restore();

    const QColor highlight = palette().color(QPalette::Highlight);
    painter.setPen(selected ? QPen(highlight, 2.5) : QPen(borderColor(), m_borderWidth));
    painter.drawPath(outerPath);
}

void StepBoxView::resizeEvent(QResizeEvent *)
{
    if (m_controller)
        m_controller->layoutChrome();
}

void StepBoxView::fillContextMenu(QMenu *menu)
{
    if (!m_controller)
        return;
    const QList<QAction *> commands = m_controller->delegate()
        ? m_controller->delegate()->stepMenuActions()
        : QList<QAction *>();
    // The step editor's Enable and Disable act on every selected step, this box among them (a
    // right click selects it): the box's own item would only repeat one of them.
    const bool editorToggles
        = std::any_of(commands.cbegin(), commands.cend(), [](const QAction *command) {
              return command->objectName() == QLatin1String("enable")
                  || command->objectName() == QLatin1String("disable");
          });
    if (!editorToggles) {
        QAction *toggle = menu->addAction(vx::localized(
            m_controller->enabled() ? QStringLiteral("Disable") : QStringLiteral("Enable")));
        toggle->setObjectName(QStringLiteral("toggleEnabled"));
        // The box may be deleted while the menu is open; the guarded pointer then turns null and
        // the command does nothing.
        QPointer<StepBox> box = m_controller;
        connect(toggle, &QAction::triggered, this, [box] {
            if (box)
                box->toggleEnabled();
        });
        if (!commands.isEmpty())
            menu->addSeparator();
    }
    // A menu does not take ownership of actions added this way, so the delegate's commands survive
    // the short-lived menu of contextMenuEvent.
    menu->addActions(commands);
}

void StepBoxView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_controller)
        return;
    QMenu menu(QStringLiteral("Contextual Menu"), this);
    fillContextMenu(&menu);
    menu.exec(event->globalPos());
}

// ---- box

StepBox::StepBox(StepEditor *editor, const StepPtr &atom, QObject *parent)
    : QObject(parent)
    , m_atom(atom)
    , m_actionController(editor)
{
    Q_ASSERT_X(editor, "VXCleanerActionContainer", "VXCleanerAction cannot be nil");
    // The box owns the editor from here on and is its delegate, so what the editor asks of its
    // surroundings passes through the box, as in subroutineList.
    m_actionController->setParent(this);
    m_actionController->setDelegate(this);
    // The change signal names a key but not its old value. These copies are what atomChanged
    // compares against to tell a real change from a repeated notice.
    m_lastEnabled = m_atom->enabled();
    m_lastCollapsed = m_atom->collapsed();
    m_observingKeys = m_atom->parameters().keys();
    m_observedValues = m_atom->parameters();
    connect(m_atom.get(), &Observable::objectChanged, this, &StepBox::atomChanged);
    m_title = m_actionController->calculateTitle(identifier());
}

StepBox::~StepBox()
{
    if (m_atom)
        disconnect(m_atom.get(), nullptr, this, nullptr);
    // awakeFromNib creates the view without a parent, so the box has to delete it itself.
    delete m_view.data();
}

StepBoxView *StepBox::view()
{
    if (!m_view)
        awakeFromNib();
    return m_view;
}

void StepBox::awakeFromNib()
{
    m_view = new StepBoxView;
    m_view->setController(this);
    m_view->setObjectName(QStringLiteral("containingView"));

    m_enabledButton = new QToolButton(m_view);
    m_enabledButton->setObjectName(QStringLiteral("enabledButton"));
    m_enabledButton->setCheckable(true);
    m_enabledButton->setAutoRaise(true);
    m_enabledButton->setToolTip(vx::localized(QStringLiteral("Enable or disable this step")));
    // Connected to clicked, not toggled: updateEnabledState calls setChecked, which emits toggled
    // and would switch the step straight back.
    connect(m_enabledButton, &QToolButton::clicked, this, [this] { toggleEnabled(); });

    m_discloseButton = new QToolButton(m_view);
    m_discloseButton->setObjectName(QStringLiteral("discloseButton"));
    m_discloseButton->setAutoRaise(true);
    m_discloseButton->setCheckable(true);
    connect(m_discloseButton, &QToolButton::clicked, this, [this] { toggleCollapse(); });

    m_titleView = new QLabel(m_view);
    m_titleView->setObjectName(QStringLiteral("titleView"));
    QFont bold = m_titleView->font();
    bold.setBold(true);
    m_titleView->setFont(bold);

    m_infoButton = new QLabel(QStringLiteral("✎"), m_view);
    m_infoButton->setObjectName(QStringLiteral("infoButton"));

    m_removeButton = new QToolButton(m_view);
    m_removeButton->setObjectName(QStringLiteral("removeButton"));
    m_removeButton->setAutoRaise(true);
    m_removeButton->setText(QStringLiteral("✕"));
    m_removeButton->setToolTip(vx::localized(QStringLiteral("Remove")));
    connect(m_removeButton, &QToolButton::clicked, this, [this] { remove(); });

    m_replaceMe = new QWidget(m_view);
    m_replaceMe->setObjectName(QStringLiteral("replaceMe"));

    m_resizeIndicatorView = new QWidget(m_view);
    m_resizeIndicatorView->setObjectName(QStringLiteral("resizeIndicatorView"));
    m_resizeIndicatorView->setCursor(Qt::SizeVerCursor);
    m_resizeIndicatorView->setFixedSize(GripSize - 8, GripSize - 8);

    // The chrome: the title bar above the editor and a margin below it.
    m_extraSpace = TitleBarHeight + BottomMargin;
    m_actionView = m_actionController->view();
    // The editor's natural height has to be read before the first layoutChrome, which stretches
    // the editor to fit the box. Later heights and the limit in setUserSize are worked out from
    // this value.
    m_defaultActionHeight = m_actionView->height();
    m_actionView->setParent(m_replaceMe);
    m_view->resize(400, int(m_defaultActionHeight + m_extraSpace));

    m_infoButton->setToolTip(userNote());
    if (m_resizeable)
        resetSize();
    // The collapsed state comes last because it decides the final height: resetSize above sizes
    // the box as if it were open.
    updateEnabledState();
    updateCollapsedState();
}

// Places the child widgets by hand from the view's current size, so the view must be resized
// first. It is called directly as well as from resizeEvent, because Qt holds back resize events
// while a widget is hidden.
void StepBox::layoutChrome()
{
    if (!m_view || !m_actionView)
        return;
    const int w = m_view->width();
    const int h = m_view->height();
    const int bar = TitleBarHeight;
    m_enabledButton->setGeometry(8, 5, 20, 20);
    m_discloseButton->setGeometry(28, 5, 20, 20);
    m_removeButton->setGeometry(w - 30, 5, 20, 20);
    m_infoButton->setGeometry(w - 50, 5, 18, 20);
    // In a box 400 wide the title runs from 50 to 346, the note mark starts at 350 and the remove
    // button at 370. The qMax calls here and below keep sizes from going negative in a very small
    // box.
    m_titleView->setGeometry(50, 5, qMax(0, w - 104), 20);
    const int placeholderHeight = qMax(0, h - int(m_extraSpace));
    m_replaceMe->setGeometry(5, bar + 1, qMax(0, w - 10), placeholderHeight);
    m_actionView->setGeometry(0, 0, m_replaceMe->width(), placeholderHeight);
    m_resizeIndicatorView->move(w - GripSize, h - GripSize);
    m_resizeIndicatorView->raise();
}

void StepBox::setEnabled(bool enabled)
{
    m_atom->setEnabled(enabled);
    // Disabling a step also folds it and enabling unfolds it. The widgets are not touched here;
    // they follow in atomChanged once the step reports the change.
    setCollapsed(!enabled);
    markDirty();
}

void StepBox::setCollapsed(bool collapsed)
{
    // An end marker has nothing to unfold, so it is stored as collapsed whatever is asked, even
    // when setEnabled(true) asks for open.
    m_atom->setCollapsed(isEndConditional() ? true : collapsed);
    markDirty();
}

void StepBox::setUserNote(const QString &note)
{
    m_atom->setUserNote(note);
    if (m_infoButton)
        m_infoButton->setToolTip(note);
    // atomChanged has no branch for notes, so the note mark is shown or hidden from here.
    updateCollapsedState();
}

void StepBox::setUserSize(double size)
{
    if (!m_resizeable)
        return;
    // The limit below needs m_defaultActionHeight, which is measured only when the view is built.
    if (m_view == nullptr)
        awakeFromNib();
    // The stored size is the extra height beyond the editor's natural one. With a natural height
    // of 100 it is held between 0 and 400, so the editor area can range from 100 to 500.
    m_atom->setUserSize(qBound(0.0, size, 4 * m_defaultActionHeight));
    resetSize();
}

void StepBox::setResizeable(bool resizeable)
{
    m_resizeable = resizeable;
    if (m_view)
        updateCollapsedState();
}

bool StepBox::isStartConditional() const
{
    const QString id = identifier();
    // "vermilox.if.end" itself contains ".if.", so it must be ruled out before the test below or
    // an end marker would count as a start.
    if (id == IfEnd)
        return false;
    return id.contains(QLatin1String(".if.")) || id.contains(QLatin1String(".loop."));
}

bool StepBox::isEndConditional() const
{
    return identifier() == IfEnd;
}

// True for steps without a panel worth opening. Despite the name, such a box stays shut:
// updateCollapsedState treats it as collapsed and hides its disclosure button.
bool StepBox::cannotCollapse() const
{
    const QString id = identifier();
    const QVariant noparams = parameters().value(QStringLiteral("noparams"));
    return id == ApplyStatic || id == IfEnd || (noparams.isValid() && noparams.toBool());
}

bool StepBox::selected() const
{
    return m_delegate && m_delegate->isSelected(this);
}

void StepBox::remove()
{
    // view() rather than m_view, so that the delegate is handed a widget even if none had been
    // built.
    if (m_delegate)
        m_delegate->remove(view());
}

QStringList StepBox::subroutineList() const
{
    return m_delegate ? m_delegate->subroutineList() : QStringList();
}

void StepBox::titleChangedNotification()
{
    m_title = m_actionController->calculateTitle(identifier());
    // updateEnabledState works out m_title again and adds the disabled suffix where needed, so
    // with a view present the signal below carries the title as displayed.
    if (m_titleView)
        updateEnabledState();
    emit titleChanged(m_title);
}

void StepBox::markDirty()
{
    if (m_delegate)
        m_delegate->updateChangeCount(0);
}

double StepBox::titleHeight() const
{
    return m_titleView ? m_titleView->height() : 0;
}

void StepBox::resetSize()
{
    if (!m_view)
        return;
    // A natural height of 100 and a user size of 50 give 150 for the editor; the chrome is added
    // on top, and layoutChrome subtracts it again to arrive at the same 150.
    const double editorHeight = m_defaultActionHeight + userSize();
    m_view->resize(m_view->width(), int(editorHeight + m_extraSpace));
    layoutChrome();
    m_view->update();
}

void StepBox::updateEnabledState()
{
    // Starting from a fresh title each time keeps the " - Disabled" suffix from piling up over
    // repeated calls.
    m_title = m_actionController->calculateTitle(identifier());
    if (!m_view)
        return;
    QPalette palette = m_titleView->palette();
    if (enabled()) {
        m_enabledButton->setText(QStringLiteral("●"));
        m_enabledButton->setChecked(true);
        palette.setColor(QPalette::WindowText, Qt::black);
    } else {
        m_enabledButton->setText(QStringLiteral("○"));
        m_enabledButton->setChecked(false);
        m_title = QStringLiteral("%1 - %2").arg(m_title, vx::localized(QStringLiteral("Disabled")));
        palette.setColor(QPalette::WindowText, Qt::gray);
    }
    m_titleView->setPalette(palette);
    m_titleView->setText(m_title);
    m_view->update();
}

void StepBox::updateCollapsedState()
{
    if (!m_view)
        return;
    // Steps that cannot collapse count as shut whatever their stored flag says, so the flag alone
    // does not tell how tall the box is.
    const bool shut = collapsed() || cannotCollapse();
    m_discloseButton->setHidden(cannotCollapse());
    if (shut) {
        m_discloseButton->setChecked(false);
        m_discloseButton->setArrowType(Qt::RightArrow);
        m_replaceMe->hide();
        m_view->resize(m_view->width(), CollapsedHeight);
    } else {
        m_view->resize(m_view->width(), int(m_defaultActionHeight + userSize() + m_extraSpace));
        m_discloseButton->setChecked(true);
        m_discloseButton->setArrowType(Qt::DownArrow);
        m_replaceMe->show();
    }
    m_resizeIndicatorView->setVisible(m_resizeable && !shut);
    // The order matters: the height is set above, the children are placed within it, and only then
    // is the delegate told to arrange its boxes by the new size.
    layoutChrome();
    if (m_delegate)
        m_delegate->recalculateLayout();
    m_infoButton->setVisible(hasNote());
}

void StepBox::atomChanged(const QString &key)
{
    if (key == QLatin1String("parameters")) {
        // Only the keys the step held when the box was made count as changes.
        const QVariantMap now = m_atom->parameters();
        // The parameter a step's title names: the cleaner or sub-routine it runs.
        const auto *applies = qobject_cast<const ApplyCleanerStepEditor *>(m_actionController);
        const QString titleKey = applies ? applies->altTitleParameterKey() : QString();
        bool changed = false;
        bool titleKeyChanged = false;
        for (const QString &observed : std::as_const(m_observingKeys)) {
            // A key that has since been removed reads as an invalid value, so its removal counts
            // as a change too.
            if (now.value(observed) == m_observedValues.value(observed))
                continue;
            changed = true;
            if (observed == titleKey)
                titleKeyChanged = true;
            // Remembering the new value makes a second notice with the same parameters do nothing.
            // If "find" goes from "a" to "b", the first notice marks the document changed and a
            // repeat does not.
            m_observedValues.insert(observed, now.value(observed));
        }
        // Marked once per notice, however many keys changed.
        if (changed)
            markDirty();
        if (titleKeyChanged)
            titleChangedNotification();
        return;
    }
    // Comparing with the last value seen skips needless work: a notice that leaves the flag as it
    // was causes no repaint or new layout.
    if (key == QLatin1String("enabled") && m_atom->enabled() != m_lastEnabled) {
        m_lastEnabled = m_atom->enabled();
        updateEnabledState();
    } else if (key == QLatin1String("collapsed") && m_atom->collapsed() != m_lastCollapsed) {
        m_lastCollapsed = m_atom->collapsed();
        updateCollapsedState();
    }
}
