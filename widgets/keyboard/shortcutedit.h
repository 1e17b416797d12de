#pragma once

#include "widgets/keyboard/shortcuteditcell.h"

#include <QVariant>
#include <QWidget>

class ShortcutEdit;

// Told of the recorder's combinations; both are optional.
class ShortcutEditDelegate
{
public:
    virtual ~ShortcutEditDelegate() = default;
    // Flags in the event form. True refuses the combination; a non-empty reason completes
    // the refusal message.
    virtual bool shortcutRecorderIsKeyCodeAndFlagsTaken(
        ShortcutEdit *recorder, qint64 keyCode, quint64 cocoaFlags, QString *reason)
    {
        Q_UNUSED(recorder);
        Q_UNUSED(keyCode);
        Q_UNUSED(cocoaFlags);
        Q_UNUSED(reason);
        return false;
    }
    // After every change of the combination.
    virtual void shortcutRecorderKeyComboDidChange(ShortcutEdit *recorder, KeyCombo combo)
    {
        Q_UNUSED(recorder);
        Q_UNUSED(combo);
    }
};

// A small control that records one key combination: click it (or press Space while it has
// focus), press a key with modifiers, and it keeps that key and those modifiers and shows them
// as modifier symbols followed by the key's name. While recording, a snap-back button cancels;
// holding a combination, a clear button empties it. Escape, Backspace and Delete without
// modifiers cancel recording. It is at least 50 pixels wide and always 22 high.
class ShortcutEdit : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutEdit(QWidget *parent = nullptr);
    ~ShortcutEdit() override;

    ShortcutEditCell *cell() const { return m_cell; }

    ShortcutEditDelegate *delegate() const { return m_delegate; }
    void setDelegate(ShortcutEditDelegate *delegate) { m_delegate = delegate; }

    bool animates() const { return m_cell->animates(); }
    void setAnimates(bool animates) { m_cell->setAnimates(animates); }
    int style() const { return m_cell->style(); }
    void setStyle(int style) { m_cell->setStyle(style); }
    quint64 allowedFlags() const { return m_cell->allowedFlags(); }
    void setAllowedFlags(quint64 flags) { m_cell->setAllowedFlags(flags); }
    quint64 requiredFlags() const { return m_cell->requiredFlags(); }
    void setRequiredFlags(quint64 flags) { m_cell->setRequiredFlags(flags); }
    bool allowsKeyOnly() const { return m_cell->allowsKeyOnly(); }
    bool escapeKeysRecord() const { return m_cell->escapeKeysRecord(); }
    void setAllowsKeyOnly(bool allowsKeyOnly, bool escapeKeysRecord)
    {
        m_cell->setAllowsKeyOnly(allowsKeyOnly, escapeKeysRecord);
    }
    bool canCaptureGlobalHotKeys() const { return m_cell->canCaptureGlobalHotKeys(); }
    void setCanCaptureGlobalHotKeys(bool capture) { m_cell->setCanCaptureGlobalHotKeys(capture); }
    KeyCombo keyCombo() const { return m_cell->keyCombo(); }
    void setKeyCombo(KeyCombo combo) { m_cell->setKeyCombo(combo); }
    QString autosaveName() const { return m_cell->autosaveName(); }
    void setAutosaveName(const QString &name) { m_cell->setAutosaveName(name); }
    QString keyComboString() const { return m_cell->keyComboString(); }
    QString keyChars() const { return m_cell->keyChars(); }
    QString keyCharsIgnoringModifiers() const { return m_cell->keyCharsIgnoringModifiers(); }
    void resetTrackingRects() { m_cell->resetTrackingRects(); }
    void flagsChanged(quint64 cocoaFlags) { m_cell->flagsChanged(cocoaFlags); }

    static quint64 cocoaToCarbonFlags(quint64 cocoaFlags);
    static quint64 carbonToCocoaFlags(quint64 carbonFlags);

    // {"characters", "keyCode", "modifierFlags"}; null without a key (a negative code) or
    // without flags.
    QVariant objectValue() const;
    // A map whose "keyCode" and "modifierFlags" are numbers sets that combination; anything
    // else empties the recorder.
    void setObjectValue(const QVariant &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Called by the cell.
    bool cellIsKeyCodeAndFlagsTaken(qint64 keyCode, quint64 cocoaFlags, QString *reason);
    void cellKeyComboDidChange(KeyCombo combo);

signals:
    void keyComboChanged(KeyCombo combo);
    // The value a bound setting takes: objectValue() after every change.
    void objectValueChanged(const QVariant &value);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ShortcutEditCell *m_cell;
    ShortcutEditDelegate *m_delegate = nullptr;
};
