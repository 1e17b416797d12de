#pragma once

#include <QString>

#include <memory>

// Names keys by what the user's keyboard layout types with them: the first character the key
// gives without modifiers. One translator stands for one layout; the current one is kept
// while the layout stays and made anew when the user changes it. Main thread only.
class KeyCodeTranslator
{
public:
    // The translator of the layout in use now.
    static std::shared_ptr<KeyCodeTranslator> currentTranslator();

    // The first character the key (a virtual key code) types without modifiers; empty when
    // it types none (a special key, an unknown code, a dead key on its own).
    QString translateKeyCode(qint64 keyCode) const;
    // Which layout this translator was made for: a number that changes with every change of
    // the layout.
    quint64 keyboardLayout() const { return m_layout; }

private:
    explicit KeyCodeTranslator(quint64 layout);

    quint64 m_layout;
};
