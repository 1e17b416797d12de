/*
 * Keeps one translator per keyboard layout by comparing a running count of layout changes with the
 * count the cached translator was made with.
 */
#include "extras/vermiloxmenu/keycodetranslator.h"

#include "platform/x11/keyboardlayout.h"
#include "platform/x11/keycodes.h"

#include <QObject>

namespace
{

// Counts the changes of the layout since the first translator was asked for.
quint64 &layoutGeneration()
{
    // The handler calls this function again only when the signal fires, by which time the static
    // is initialized.
    static quint64 generation = [] {
        QObject::connect(&vx::KeyboardLayout::current(), &vx::KeyboardLayout::changed,
            [] { ++layoutGeneration(); });
        return quint64(1);
    }();
    return generation;
}

} // namespace

KeyCodeTranslator::KeyCodeTranslator(quint64 layout)
    : m_layout(layout)
{
}

std::shared_ptr<KeyCodeTranslator> KeyCodeTranslator::currentTranslator()
{
    static std::shared_ptr<KeyCodeTranslator> cached;
    const quint64 layout = layoutGeneration();
    if (!cached || cached->m_layout != layout)
        cached.reset(new KeyCodeTranslator(layout));
    return cached;
}

QString KeyCodeTranslator::translateKeyCode(qint64 keyCode) const
{
    if (keyCode < 0 || keyCode > 0xFFFF)
        return {};
    const QString typed = vx::KeyCodes::layoutText(int(keyCode), false, false);
    // A character stored as a surrogate pair takes two UTF-16 units and must not be cut in half.
    return typed.isEmpty() ? QString() : typed.left(typed.at(0).isHighSurrogate() ? 2 : 1);
}
