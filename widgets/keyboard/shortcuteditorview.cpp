/*
 * Turns the keys pressed in a line edit into a stored KeyShortcut, and emits shortcutEdited()
 * after storing so that a listener reads the new value. Key equivalents are caught in event() at
 * the ShortcutOverride stage, the others in keyPressEvent.
 */
#include "widgets/keyboard/shortcuteditorview.h"

#include "widgets/keyboard/keyevent.h"

#include <QKeyEvent>

namespace
{

// Only the device-independent modifier bits (16-31) of the event's flags are kept.
constexpr quint64 KeptModifierBits = 0xFFFF0000;

KeyShortcut shortcutForEvent(const QKeyEvent *event)
{
    const KeyEventInfo info = KeyEventInfo::fromEvent(event);
    return KeyShortcut(
        info.charactersIgnoringModifiers, info.keyCode, info.modifierFlags & KeptModifierBits);
}

bool isKeyEquivalent(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

ShortcutEditorView::ShortcutEditorView(QWidget *parent)
    : QLineEdit(parent)
{
}

bool ShortcutEditorView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isKeyEquivalent(key) && !KeyEventInfo::fromEvent(key).isModifierKey) {
            // A key equivalent: captured here, kept from the menus, and not typed.
            m_shortcut = shortcutForEvent(key);
            // Once a ShortcutOverride is accepted, Qt delivers the same key as an ordinary press.
            // The flag makes keyPressEvent drop that press, so it is neither typed nor reported
            // twice.
            m_swallowNextPress = true;
            event->accept();
            emit shortcutEdited();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void ShortcutEditorView::keyPressEvent(QKeyEvent *event)
{
    if (m_swallowNextPress) {
        m_swallowNextPress = false;
        event->accept();
        return;
    }
    // A modifier pressed alone leaves the last shortcut in place.
    if (KeyEventInfo::fromEvent(event).isModifierKey)
        return QLineEdit::keyPressEvent(event);
    m_shortcut = shortcutForEvent(event);
    QLineEdit::keyPressEvent(event);
    emit shortcutEdited();
}
