#pragma once

#include "widgets/keyboard/keyevent.h"
#include "widgets/keyboard/shortcutvalidator.h"

#include <QGradientStops>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>

class QPainter;
class ShortcutEdit;

namespace vx
{
class KeyedArchiver;
class KeyedUnarchiver;
} // namespace vx

// A key code with modifier flags in the event form. The empty combination is code -1, flags 0.
struct KeyCombo {
    quint64 flags = 0;
    qint64 code = -1;

    friend bool operator==(const KeyCombo &, const KeyCombo &) = default;
};
Q_DECLARE_METATYPE(KeyCombo)

inline KeyCombo SRMakeKeyCombo(qint64 code, quint64 flags)
{
    return KeyCombo { flags, code };
}

// The state and the work of a shortcut recorder: recording a combination from key events,
// checking it with the validator, keeping it (and its autosaved copy in the user defaults,
// under "KeyRecorder <autosave name>"), the clear and snap-back buttons and the drawing in two
// styles. ShortcutEdit is the widget that shows it and passes it its events.
class ShortcutEditCell : public QObject, public ShortcutValidatorDelegate
{
    Q_OBJECT
public:
    explicit ShortcutEditCell(ShortcutEdit *control);
    ~ShortcutEditCell() override;

    ShortcutEdit *control() const { return m_control; }

    // 0 is the plain look, 1 the animated one; any other value is 0.
    int style() const { return m_style; }
    void setStyle(int style);
    static bool styleSupportsAnimation(int style) { return style == 1; }
    // Transitions between idle and recording slide when set, with style 1 only.
    bool animates() const { return m_isAnimating; }
    void setAnimates(bool animates) { m_isAnimating = animates; }

    quint64 allowedFlags() const { return m_allowedFlags; }
    void setAllowedFlags(quint64 flags);
    quint64 requiredFlags() const { return m_requiredFlags; }
    void setRequiredFlags(quint64 flags);

    bool allowsKeyOnly() const { return m_allowsKeyOnly; }
    bool escapeKeysRecord() const { return m_escapeKeysRecord; }
    void setAllowsKeyOnly(bool allowsKeyOnly, bool escapeKeysRecord);

    // While recording, the desktop's own shortcuts are kept from taking the keys.
    bool canCaptureGlobalHotKeys() const { return m_globalHotKeys; }
    void setCanCaptureGlobalHotKeys(bool capture) { m_globalHotKeys = capture; }

    KeyCombo keyCombo() const { return m_keyCombo; }
    // Stores the code and the allowed flags, forgets the recorded characters, and reports the
    // change (also when nothing changed) and autosaves it.
    void setKeyCombo(KeyCombo combo);

    QString autosaveName() const { return m_autosaveName; }
    // Also loads what is stored under the name; nothing stored leaves the combination as it is.
    void setAutosaveName(const QString &name);

    // Modifier symbols and the key's name; null while empty.
    QString keyComboString() const;
    QString keyChars() const;
    QString keyCharsIgnoringModifiers() const;

    // No valid modifiers, or a key without a name.
    bool isEmpty() const;
    bool isRecording() const { return m_isRecording; }
    bool isAnimatingNow() const { return m_isAnimatingNow; }
    double transitionProgress() const { return m_transitionProgress; }
    quint64 recordingFlags() const { return m_recordingFlags; }

    // A key press offered to the recorder; true when it took it.
    bool performKeyEquivalent(const KeyEventInfo &event);
    // The held modifiers changed (shown live while recording).
    void flagsChanged(quint64 cocoaFlags);

    // Mouse handling in the control's coordinates.
    void mousePressed(const QPointF &point);
    void mouseMoved(const QPointF &point);
    void mouseReleased(const QPointF &point);
    void mouseLeft();
    void resetTrackingRects();
    bool mouseInsideTrackingArea() const { return m_mouseInsideTrackingArea; }

    bool becomeFirstResponder();
    bool resignFirstResponder();

    // The clear button (empty when the cell is empty or disabled) and the snap-back button.
    QRectF removeButtonRect(const QRectF &frame) const;
    QRectF snapbackRect(const QRectF &frame) const;

    void draw(QPainter &painter, const QRectF &frame);
    // The recording fill, rebuilt when the system colours change.
    void rebuildGradient();

    // One step of a running transition; the transition timer calls it every 1/30 s.
    void transitionTick();

    // The cell's settings in a keyed archive ("autosaveName", "keyComboCode", ...).
    void encodeWithCoder(vx::KeyedArchiver &archiver) const;
    void initWithCoder(vx::KeyedUnarchiver &unarchiver);

    // The validator asks the control's delegate.
    bool shortcutValidatorIsKeyCodeAndFlagsTaken(
        ShortcutValidator *validator, qint64 keyCode, quint64 cocoaFlags, QString *reason) override;

    quint64 filteredCocoaFlags(quint64 flags) const;
    quint64 filteredCocoaToCarbonFlags(quint64 flags) const;
    bool validModifierFlags(quint64 flags) const;

private:
    void setDefaults();
    // Applies new allowed or required flags to what is held or shown.
    void masksChanged();
    void startRecordingTransition();
    void endRecordingTransition();
    void startRecording();
    void endRecording();
    void startTransition(bool towardsRecording);
    bool animationIsEffective() const;
    void keyComboDidChange();
    void autosave() const;
    void loadAutosave();
    QString autosaveKey() const;
    QRectF activeButtonRect(const QRectF &frame) const;
    bool isEnabled() const;
    void update() const;
    void drawStyle0(QPainter &painter, const QRectF &frame);
    void drawStyle1(QPainter &painter, const QRectF &frame);
    QString faceText() const;
    QString idleText() const;
    QString recordingText() const;
    void drawText(
        QPainter &painter, const QRectF &frame, const QString &text, bool idleFace, qreal alpha);

    ShortcutEdit *m_control;
    QGradientStops m_recordingGradient;
    QString m_autosaveName;
    bool m_isRecording = false;
    bool m_mouseInsideTrackingArea = false;
    bool m_mouseDown = false;
    bool m_pressedInButton = false;
    int m_style = 0;
    bool m_isAnimating = false;
    double m_transitionProgress = 0;
    bool m_isAnimatingNow = false;
    bool m_isAnimatingTowardsRecording = false;
    bool m_comboJustChanged = false;
    KeyCombo m_keyCombo;
    bool m_hasKeyChars = false;
    QString m_keyChars;
    QString m_keyCharsIgnoringModifiers;
    quint64 m_allowedFlags = 0;
    quint64 m_requiredFlags = 0;
    quint64 m_recordingFlags = 0;
    bool m_allowsKeyOnly = false;
    bool m_escapeKeysRecord = false;
    QSet<qint64> m_cancelCharacterSet;
    ShortcutValidator m_validator;
    bool m_globalHotKeys = false;
    bool m_keyboardGrabbed = false;
    QTimer m_transitionTimer;
};
