#pragma once

#include "widgets/keyboard/keyshortcut.h"

#include <QLineEdit>

#include <optional>

// The in-table editor of a shortcut column: every key pressed in it becomes a KeyShortcut
// (the characters without modifiers, the key code, the modifier flags), and shortcutEdited()
// tells the table to read it. Keys with Command, Option or Control are taken by the editor
// and never reach the application's menus; other keys are also typed into the field.
class ShortcutEditorView : public QLineEdit
{
    Q_OBJECT
public:
    explicit ShortcutEditorView(QWidget *parent = nullptr);

    // The shortcut of the last key; none before the first.
    std::optional<KeyShortcut> shortcut() const { return m_shortcut; }

signals:
    void shortcutEdited();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_swallowNextPress = false;
    std::optional<KeyShortcut> m_shortcut;
};
