/*
 * Connects Qt's events to the cell, which holds the recording state and the combination and does
 * the drawing. Key events become KeyEventInfo before the cell sees them, and mouse positions are
 * passed on in widget coordinates. In the other direction the cell asks this widget whether a
 * combination is taken, which goes to the optional delegate, and reports changes, which go to the
 * delegate and then out as signals. No copy of the combination is stored here, so the getters read
 * the cell.
 */
#include "widgets/keyboard/shortcutedit.h"

#include "platform/core/valueconversion.h"
#include "platform/x11/modifierflags.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantMap>

using namespace vx;

namespace
{
constexpr int MinimumWidth = 50;
constexpr int FixedHeight = 22;

} // namespace

ShortcutEdit::ShortcutEdit(QWidget *parent)
    : QWidget(parent)
{
    // The cell takes this widget as its QObject parent and is deleted with it, so the destructor
    // has nothing to do.
    m_cell = new ShortcutEditCell(this);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held too, or the cell could not light its button under the
    // pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(MinimumWidth);
    setFixedHeight(FixedHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ShortcutEdit::~ShortcutEdit() = default;

quint64 ShortcutEdit::cocoaToCarbonFlags(quint64 cocoaFlags)
{
    return ModifierFlags::cocoaToCarbon(cocoaFlags);
}

quint64 ShortcutEdit::carbonToCocoaFlags(quint64 carbonFlags)
{
    return ModifierFlags::carbonToCocoa(carbonFlags);
}

QVariant ShortcutEdit::objectValue() const
{
    const KeyCombo combo = m_cell->keyCombo();
    // A key without modifiers, such as code 96 with flags 0, also reads as null here, though
    // keyCombo() still returns it.
    if (combo.code < 0 || combo.flags == 0)
        return {};
    return QVariantMap {
        { QStringLiteral("characters"), m_cell->keyCharsIgnoringModifiers() },
        { QStringLiteral("keyCode"), combo.code },
        { QStringLiteral("modifierFlags"), combo.flags },
    };
}

void ShortcutEdit::setObjectValue(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const QVariant code = map.value(QStringLiteral("keyCode"));
    const QVariant flags = map.value(QStringLiteral("modifierFlags"));
    // Any "characters" in the map are not read: setKeyCombo drops the recorded ones and the cell
    // derives them from the code.
    if (value.metaType().id() == QMetaType::QVariantMap && ValueConversion::isNumber(code)
        && ValueConversion::isNumber(flags))
        m_cell->setKeyCombo(SRMakeKeyCombo(code.toLongLong(), flags.toULongLong()));
    else
        m_cell->setKeyCombo(KeyCombo());
}

QSize ShortcutEdit::sizeHint() const
{
    return QSize(160, FixedHeight);
}

QSize ShortcutEdit::minimumSizeHint() const
{
    return QSize(MinimumWidth, FixedHeight);
}

bool ShortcutEdit::cellIsKeyCodeAndFlagsTaken(qint64 keyCode, quint64 cocoaFlags, QString *reason)
{
    return m_delegate
        && m_delegate->shortcutRecorderIsKeyCodeAndFlagsTaken(this, keyCode, cocoaFlags, reason);
}

void ShortcutEdit::cellKeyComboDidChange(KeyCombo combo)
{
    if (m_delegate)
        m_delegate->shortcutRecorderKeyComboDidChange(this, combo);
    emit keyComboChanged(combo);
    emit objectValueChanged(objectValue());
}

bool ShortcutEdit::event(QEvent *event)
{
    // Keys the recorder wants never reach the menus' shortcuts: while recording every key is
    // its own, and Space starts recording.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (m_cell->isRecording()
            || (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier)) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which then
            // reaches keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutEdit::keyPressEvent(QKeyEvent *event)
{
    const KeyEventInfo info = KeyEventInfo::fromEvent(event);
    // A modifier on its own cannot complete a combination; it just refreshes the symbols shown
    // while recording. Outside recording it goes on to QWidget.
    if (info.isModifierKey) {
        m_cell->flagsChanged(info.modifierFlags);
        if (m_cell->isRecording())
            return;
    } else if (m_cell->performKeyEquivalent(info)) {
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (KeyEventInfo::fromEvent(event).isModifierKey && m_cell->isRecording()) {
        // Qt gives the modifiers left after the release: letting go of Shift in Ctrl+Shift leaves
        // Ctrl.
        m_cell->flagsChanged(ModifierFlags::fromQtModifiers(event->modifiers()));
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void ShortcutEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_cell->mousePressed(event->position());
}

void ShortcutEdit::mouseMoveEvent(QMouseEvent *event)
{
    m_cell->mouseMoved(event->position());
}

void ShortcutEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_cell->mouseReleased(event->position());
}

void ShortcutEdit::leaveEvent(QEvent *event)
{
    m_cell->mouseLeft();
    QWidget::leaveEvent(event);
}

void ShortcutEdit::focusInEvent(QFocusEvent *event)
{
    m_cell->becomeFirstResponder();
    QWidget::focusInEvent(event);
}

void ShortcutEdit::focusOutEvent(QFocusEvent *event)
{
    // An alert or a popup over the window leaves the recorder the window's focus; only a real
    // move of the focus ends recording.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_cell->resignFirstResponder();
    QWidget::focusOutEvent(event);
}

void ShortcutEdit::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell->draw(painter, QRectF(rect()));
}

void ShortcutEdit::changeEvent(QEvent *event)
{
    // The gradient is computed from the palette's highlight colour, so it goes stale with the
    // palette.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_cell->rebuildGradient();
    if (event->type() == QEvent::EnabledChange)
        m_cell->resetTrackingRects();
    QWidget::changeEvent(event);
}

void ShortcutEdit::resizeEvent(QResizeEvent *event)
{
    // The buttons sit at the right edge, so a new width can move one under or away from a still
    // pointer.
    m_cell->resetTrackingRects();
    QWidget::resizeEvent(event);
}
