/*
 * Runs the recorder between two states, idle and recording, optionally joined by a timed slide. A
 * click or Space leads through startRecordingTransition to startRecording; an accepted key, a
 * cancel key, the snap-back button or loss of focus leads through endRecordingTransition to
 * endRecording. With a slide, m_isRecording flips only when it has finished, so drawing and hit
 * tests see the old state until then. A recorded or assigned combination is filtered through the
 * allowed and required masks, reported to the control and stored under the autosave name, if there
 * is one.
 */
#include "widgets/keyboard/shortcuteditcell.h"

#include "platform/core/keyedarchiver.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/workspace.h"
#include "platform/x11/modifierflags.h"
#include "widgets/keyboard/keycodenames.h"
#include "widgets/keyboard/shortcutedit.h"
#include "widgets/keyboard/shortcuteditimages.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>

using namespace vx;

namespace
{

// The modifiers a combination can hold by default. filteredCocoaFlags walks the same five bits, so
// a further one must be added in both places.
constexpr quint64 RecordableModifiers = ModifierFlags::Command | ModifierFlags::Option
    | ModifierFlags::Control | ModifierFlags::Shift | ModifierFlags::Function;
constexpr qreal ButtonSide = 14.0;
constexpr int TransitionIntervalMs = 33; // 1/30 s
// Ten steps reach 20/21, about 0.952, and the eleventh passes the 0.998 limit in transitionTick,
// so a slide lasts 11 ticks, about 363 ms.
constexpr double TransitionStep = 2.0 / 21.0;

constexpr qint64 EscapeKey = 53;
constexpr qint64 DeleteKey = 51;
constexpr qint64 ForwardDeleteKey = 117;

// The modifiers held now, in the event form.
quint64 currentModifierFlags()
{
    return ModifierFlags::fromQtModifiers(QGuiApplication::queryKeyboardModifiers());
}

QColor shadowed(const QColor &color, qreal level)
{
    // Each channel moves towards black by the level, with alpha kept: 0.5 at level 0.2 becomes
    // 0.4.
    return QColor::fromRgbF(color.redF() * (1 - level), color.greenF() * (1 - level),
        color.blueF() * (1 - level), color.alphaF());
}

QColor highlighted(const QColor &color, qreal level)
{
    return QColor::fromRgbF(color.redF() + (1 - color.redF()) * level,
        color.greenF() + (1 - color.greenF()) * level, color.blueF() + (1 - color.blueF()) * level,
        color.alphaF());
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont scaledFont(qreal macPointSize)
{
    // The platform's regular control text is 13 points; small and label sizes scale from it.
    QFont font = QApplication::font();
    // With a 13 point application font, 11 gives 11 points; with a 10 point one it gives about
    // 8.5.
    font.setPointSizeF(font.pointSizeF() * macPointSize / 13.0);
    return font;
}

} // namespace

ShortcutEditCell::ShortcutEditCell(ShortcutEdit *control)
    : QObject(control)
    , m_control(control)
    , m_validator(this)
{
    m_transitionTimer.setSingleShot(true);
    m_transitionTimer.setInterval(TransitionIntervalMs);
    connect(&m_transitionTimer, &QTimer::timeout, this, &ShortcutEditCell::transitionTick);
    setDefaults();
}

ShortcutEditCell::~ShortcutEditCell()
{
    if (m_keyboardGrabbed && m_control)
        m_control->releaseKeyboard();
}

void ShortcutEditCell::setDefaults()
{
    // Shared by the constructor and initWithCoder. The masks are set before loadAutosave, which
    // filters the stored flags through them.
    m_validator.setDelegate(this);
    m_allowedFlags = RecordableModifiers;
    m_requiredFlags = 0;
    m_recordingFlags = 0;
    m_keyCombo = KeyCombo();
    m_hasKeyChars = false;
    m_keyChars.clear();
    m_keyCharsIgnoringModifiers.clear();
    m_cancelCharacterSet = { EscapeKey, DeleteKey, ForwardDeleteKey };
    rebuildGradient();
    loadAutosave();
}

void ShortcutEditCell::rebuildGradient()
{
    const QColor base = m_control ? m_control->palette().color(QPalette::Highlight)
                                  : QApplication::palette().color(QPalette::Highlight);
    m_recordingGradient = { { 0.0, withAlpha(shadowed(base, 0.2), 0.9) },
        { 1.0, withAlpha(highlighted(base, 0.2), 0.9) } };
}

void ShortcutEditCell::setStyle(int style)
{
    m_style = style == 1 ? 1 : 0;
    update();
}

quint64 ShortcutEditCell::filteredCocoaFlags(quint64 flags) const
{
    // A required bit is set whether held or not; another bit must be both held and allowed. With
    // Command required and Shift allowed, holding Shift and Option gives Command and Shift. Bits
    // outside these five are dropped.
    quint64 result = 0;
    for (quint64 bit : { ModifierFlags::Command, ModifierFlags::Option, ModifierFlags::Control,
             ModifierFlags::Shift, ModifierFlags::Function })
        if ((m_requiredFlags & bit) || ((flags & bit) && (m_allowedFlags & bit)))
            result |= bit;
    return result;
}

quint64 ShortcutEditCell::filteredCocoaToCarbonFlags(quint64 flags) const
{
    return ModifierFlags::cocoaToCarbon(filteredCocoaFlags(flags));
}

bool ShortcutEditCell::validModifierFlags(quint64 flags) const
{
    // With key-only combinations allowed, any flags pass, even none; otherwise at least one
    // modifier is needed.
    return m_allowsKeyOnly
        || (flags & (ModifierFlags::DeviceIndependentModifiers | ModifierFlags::Function));
}

bool ShortcutEditCell::isEmpty() const
{
    return !validModifierFlags(m_keyCombo.flags) || SRStringForKeyCode(m_keyCombo.code).isEmpty();
}

void ShortcutEditCell::setAllowedFlags(quint64 flags)
{
    m_allowedFlags = flags;
    masksChanged();
}

void ShortcutEditCell::setRequiredFlags(quint64 flags)
{
    m_requiredFlags = flags;
    masksChanged();
}

void ShortcutEditCell::masksChanged()
{
    // While recording, new masks refresh the modifiers shown; the held combination stays as it is.
    if (m_isRecording) {
        m_recordingFlags = filteredCocoaFlags(currentModifierFlags());
    } else {
        const quint64 filtered = filteredCocoaFlags(m_keyCombo.flags);
        // Reports and stores only a real change of a held key. Narrowing the allowed flags to
        // Command turns Command+Shift into Command; widening them again does not bring Shift back.
        if (filtered != m_keyCombo.flags && m_keyCombo.code >= 0) {
            m_keyCombo.flags = filtered;
            keyComboDidChange();
            autosave();
        }
    }
    update();
}

void ShortcutEditCell::setAllowsKeyOnly(bool allowsKeyOnly, bool escapeKeysRecord)
{
    // The held combination is neither changed nor reported: after key-only is switched off, a bare
    // key reads as empty through isEmpty but remains stored.
    m_allowsKeyOnly = allowsKeyOnly;
    m_escapeKeysRecord = escapeKeysRecord;
}

void ShortcutEditCell::setKeyCombo(KeyCombo combo)
{
    m_keyCombo.code = combo.code;
    m_keyCombo.flags = filteredCocoaFlags(combo.flags);
    // The recorded characters belong to the previous key, so they are disowned before the report,
    // and keyChars() then works from the code. Setting the same combination again still reports
    // and saves.
    m_hasKeyChars = false;
    keyComboDidChange();
    autosave();
    update();
}

QString ShortcutEditCell::keyComboString() const
{
    if (isEmpty())
        return {};
    return SRStringForCocoaModifierFlagsAndKeyCode(m_keyCombo.flags, m_keyCombo.code);
}

QString ShortcutEditCell::keyChars() const
{
    return m_hasKeyChars ? m_keyChars : SRStringForKeyCode(m_keyCombo.code);
}

QString ShortcutEditCell::keyCharsIgnoringModifiers() const
{
    return m_hasKeyChars ? m_keyCharsIgnoringModifiers
                         : SRCharacterForKeyCodeAndCocoaFlags(m_keyCombo.code, m_keyCombo.flags);
}

bool ShortcutEditCell::isEnabled() const
{
    return m_control && m_control->isEnabled();
}

void ShortcutEditCell::update() const
{
    if (m_control)
        m_control->update();
}

// Key events ---------------------------------------------------------------------------------

bool ShortcutEditCell::performKeyEquivalent(const KeyEventInfo &event)
{
    // Returns true when the key is used up; on false the control hands it to QWidget. The recorded
    // flags are the filtered ones, so a held modifier outside the allowed mask is silently left
    // out.
    const quint64 flags = filteredCocoaFlags(event.modifierFlags);
    const bool cancelKey = m_cancelCharacterSet.contains(event.keyCode);
    // Cancel keys are judged by the modifiers really held. The filtered flags always include the
    // required ones, so with Function required a plain Escape would seem to carry a modifier and
    // could not cancel.
    const bool modifiersValid = validModifierFlags(cancelKey ? event.modifierFlags : flags);
    const bool firstResponder = m_control && m_control->hasFocus();

    auto spaceStartsRecording = [&] {
        if (firstResponder && !event.characters.isEmpty() && event.characters.at(0) == u' '
            && isEnabled())
            startRecordingTransition();
        return false;
    };

    if (!m_isRecording) {
        if (event.characters == QStringLiteral(" ")) {
            startRecordingTransition();
            return true;
        }
        return spaceStartsRecording();
    }
    // A key without a usable modifier is not recorded and recording goes on; cancel keys are let
    // through to be sorted below.
    if (!modifiersValid && !cancelKey)
        return spaceStartsRecording();

    bool snapBack = false;
    // The old combination is kept in this case and in the next two; all three fall through to the
    // common end of recording below.
    if (cancelKey && !modifiersValid) {
        snapBack = true;
    } else if (cancelKey && m_allowsKeyOnly && (flags & ~ModifierFlags::Function) == 0
        && !m_escapeKeysRecord) {
        // Escape, Delete and Forward Delete cancel rather than record.
        snapBack = true;
    } else if (event.charactersIgnoringModifiers.toUpper().isEmpty()) {
        Workspace::beep();
        snapBack = true;
    } else {
        Error error;
        if (m_validator.isKeyCodeAndFlagsTaken(
                qint16(event.keyCode), ModifierFlags::cocoaToCarbon(flags), &error)) {
            // The alert takes the keyboard for a moment; the recorder keeps recording.
            const bool grabbed = m_keyboardGrabbed;
            // While the control grabs the keyboard the alert would get no key presses, so the grab
            // is lifted while it runs and taken again after. m_keyboardGrabbed stays true
            // throughout.
            if (grabbed)
                m_control->releaseKeyboard();
            std::unique_ptr<QMessageBox> alert
                = ShortcutValidator::alertWithNonRecoverableError(error);
            ShortcutValidator::runAlert(*alert);
            if (grabbed)
                m_control->grabKeyboard();
            // Modifiers may have been pressed or released while the alert had the keyboard, so the
            // shown ones are read afresh.
            flagsChanged(currentModifierFlags());
            return true;
        }
        // Flags, code and characters are all set before the report, since the control reads them
        // back through objectValue() while reporting.
        m_keyCombo.flags = flags;
        m_keyCombo.code = event.keyCode;
        m_hasKeyChars = true;
        m_keyChars = event.characters;
        m_keyCharsIgnoringModifiers = event.charactersIgnoringModifiers;
        keyComboDidChange();
        autosave();
        // Set before the transition starts: it makes drawStyle1 hold the new combination in place
        // during the slide, and endRecording clears it.
        m_comboJustChanged = true;
    }
    Q_UNUSED(snapBack);
    m_recordingFlags = 0;
    endRecordingTransition();
    resetTrackingRects();
    update();
    return true;
}

void ShortcutEditCell::flagsChanged(quint64 cocoaFlags)
{
    if (!m_isRecording)
        return;
    m_recordingFlags = filteredCocoaFlags(cocoaFlags);
    update();
}

// Recording and transitions ------------------------------------------------------------------

bool ShortcutEditCell::animationIsEffective() const
{
    return m_isAnimating && styleSupportsAnimation(m_style);
}

void ShortcutEditCell::startRecordingTransition()
{
    if (animationIsEffective())
        startTransition(true);
    else
        startRecording();
}

void ShortcutEditCell::endRecordingTransition()
{
    if (animationIsEffective())
        startTransition(false);
    else
        endRecording();
}

void ShortcutEditCell::startTransition(bool towardsRecording)
{
    // A slide started during another one begins again at 0 in the new direction. m_isRecording is
    // left alone until transitionTick finishes.
    m_isAnimatingTowardsRecording = towardsRecording;
    m_isAnimatingNow = true;
    m_transitionProgress = 0;
    m_transitionTimer.start();
}

void ShortcutEditCell::transitionTick()
{
    if (!m_isAnimatingNow)
        return;
    m_transitionProgress += TransitionStep;
    if (m_transitionProgress < 0.998) {
        update();
        m_transitionTimer.start();
        return;
    }
    m_transitionTimer.stop();
    m_isAnimatingNow = false;
    m_transitionProgress = 0;
    if (m_isAnimatingTowardsRecording)
        startRecording();
    else
        endRecording();
}

void ShortcutEditCell::startRecording()
{
    m_isRecording = true;
    // No keys are taken as held at the start, but filtering 0 still yields the required flags, so
    // their symbols show at once.
    m_recordingFlags = filteredCocoaFlags(0);
    m_validator.keepSystemShortcuts();
    // The flag keeps a repeated start from grabbing twice and lets endRecording release just a
    // grab made here.
    if (m_globalHotKeys && m_control && !m_keyboardGrabbed) {
        m_control->grabKeyboard();
        m_keyboardGrabbed = true;
    }
    update();
}

void ShortcutEditCell::endRecording()
{
    m_isRecording = false;
    // From here the idle face shows the combination again, so drawing it separately must stop.
    m_comboJustChanged = false;
    m_validator.forgetSystemShortcuts();
    if (m_keyboardGrabbed && m_control) {
        m_control->releaseKeyboard();
        m_keyboardGrabbed = false;
    }
    update();
}

// Reporting and autosave ---------------------------------------------------------------------

void ShortcutEditCell::keyComboDidChange()
{
    if (m_control)
        m_control->cellKeyComboDidChange(m_keyCombo);
}

bool ShortcutEditCell::shortcutValidatorIsKeyCodeAndFlagsTaken(
    ShortcutValidator *, qint64 keyCode, quint64 cocoaFlags, QString *reason)
{
    return m_control && m_control->cellIsKeyCodeAndFlagsTaken(keyCode, cocoaFlags, reason);
}

QString ShortcutEditCell::autosaveKey() const
{
    return QStringLiteral("KeyRecorder ") + m_autosaveName;
}

void ShortcutEditCell::setAutosaveName(const QString &name)
{
    // Loading applies the current masks, so set the allowed and required flags before the name; a
    // stored modifier filtered out here is missing from the held combination.
    m_autosaveName = name;
    loadAutosave();
}

void ShortcutEditCell::autosave() const
{
    if (m_autosaveName.isEmpty())
        return;
    // The code is cut to 16 signed bits, so 65535 is stored as -1, a code that means no key. An
    // emptied recorder is stored as well, which keeps it empty at the next load. The Carbon flags
    // are a second form of the same modifiers, which loadAutosave uses when modifierFlags is
    // absent.
    QVariantMap stored {
        { QStringLiteral("keyCode"), qint64(qint16(m_keyCombo.code)) },
        { QStringLiteral("modifierFlags"), quint64(m_keyCombo.flags) },
        { QStringLiteral("modifiers"), quint64(ModifierFlags::cocoaToCarbon(m_keyCombo.flags)) },
    };
    if (m_hasKeyChars) {
        stored.insert(QStringLiteral("keyChars"), m_keyChars);
        stored.insert(QStringLiteral("keyCharsIgnoringModifiers"), m_keyCharsIgnoringModifiers);
    }
    UserDefaults::standard().setObject(stored, autosaveKey());
}

void ShortcutEditCell::loadAutosave()
{
    if (m_autosaveName.isEmpty())
        return;
    const QVariantMap stored = UserDefaults::standard().dictionaryForKey(autosaveKey());
    // Nothing stored keeps the combination as it is (empty for a new recorder) rather than
    // reading code 0, which is a real key.
    if (stored.isEmpty())
        return;
    m_keyCombo.code = qint16(stored.value(QStringLiteral("keyCode")).toLongLong());
    const quint64 flags = stored.contains(QStringLiteral("modifierFlags"))
        ? stored.value(QStringLiteral("modifierFlags")).toULongLong()
        : ModifierFlags::carbonToCocoa(stored.value(QStringLiteral("modifiers")).toULongLong());
    m_keyCombo.flags = filteredCocoaFlags(flags);
    m_hasKeyChars = stored.contains(QStringLiteral("keyChars"));
    m_keyChars = stored.value(QStringLiteral("keyChars")).toString();
    m_keyCharsIgnoringModifiers
        = stored.value(QStringLiteral("keyCharsIgnoringModifiers")).toString();
    keyComboDidChange();
    update();
}

// Archives -----------------------------------------------------------------------------------

void ShortcutEditCell::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeObject(m_autosaveName.isEmpty() ? QVariant() : QVariant(m_autosaveName),
        QStringLiteral("autosaveName"));
    archiver.encodeInt32(qint16(m_keyCombo.code), QStringLiteral("keyComboCode"));
    archiver.encodeInt64(qint64(m_keyCombo.flags), QStringLiteral("keyComboFlags"));
    archiver.encodeInt64(qint64(m_allowedFlags), QStringLiteral("allowedFlags"));
    archiver.encodeInt64(qint64(m_requiredFlags), QStringLiteral("requiredFlags"));
    if (m_hasKeyChars) {
        archiver.encodeObject(m_keyChars, QStringLiteral("keyChars"));
        archiver.encodeObject(
            m_keyCharsIgnoringModifiers, QStringLiteral("keyCharsIgnoringModifiers"));
    }
    archiver.encodeBool(m_allowsKeyOnly, QStringLiteral("allowsKeyOnly"));
    archiver.encodeBool(m_escapeKeysRecord, QStringLiteral("escapeKeysRecord"));
    archiver.encodeBool(m_isAnimating, QStringLiteral("isAnimating"));
    archiver.encodeInt32(qint16(m_style), QStringLiteral("style"));
}

void ShortcutEditCell::initWithCoder(KeyedUnarchiver &unarchiver)
{
    // With the name cleared, the loadAutosave inside setDefaults does nothing; otherwise it could
    // load and report the old name's combination in the middle of decoding.
    m_autosaveName.clear();
    setDefaults();
    m_autosaveName = unarchiver.decodeObject(QStringLiteral("autosaveName")).toString();
    m_keyCombo.code = qint16(unarchiver.decodeInt32(QStringLiteral("keyComboCode")));
    m_keyCombo.flags = quint64(unarchiver.decodeInt64(QStringLiteral("keyComboFlags")));
    m_allowedFlags = quint64(unarchiver.decodeInt64(QStringLiteral("allowedFlags")));
    m_requiredFlags = quint64(unarchiver.decodeInt64(QStringLiteral("requiredFlags")));
    m_hasKeyChars = unarchiver.containsValue(QStringLiteral("keyChars"));
    if (m_hasKeyChars) {
        m_keyChars = unarchiver.decodeObject(QStringLiteral("keyChars")).toString();
        m_keyCharsIgnoringModifiers
            = unarchiver.decodeObject(QStringLiteral("keyCharsIgnoringModifiers")).toString();
    }
    m_allowsKeyOnly = unarchiver.decodeBool(QStringLiteral("allowsKeyOnly"));
    m_escapeKeysRecord = unarchiver.decodeBool(QStringLiteral("escapeKeysRecord"));
    m_isAnimating = unarchiver.decodeBool(QStringLiteral("isAnimating"));
    m_style = qint16(unarchiver.decodeInt32(QStringLiteral("style"))) == 1 ? 1 : 0;
    // Archives from before the Function key could be part of a combination.
    m_allowedFlags |= ModifierFlags::Function;
    // Last, so that a stored combination wins over the archived one and is filtered through the
    // decoded masks.
    loadAutosave();
}

// Mouse --------------------------------------------------------------------------------------

QRectF ShortcutEditCell::removeButtonRect(const QRectF &frame) const
{
    if (isEmpty() || !isEnabled())
        return {};
    // In a 160 by 22 control: x = 160 - 14 - 4 = 142 and y = (22 - 14) / 2 = 4.
    return QRectF(frame.right() - ButtonSide - 4, (frame.y() + frame.height() - ButtonSide) / 2,
        ButtonSide, ButtonSide);
}

QRectF ShortcutEditCell::snapbackRect(const QRectF &frame) const
{
    // Two pixels further right and one lower than the clear button: (144, 5) in a 160 by 22
    // control.
    return QRectF(frame.right() - ButtonSide - 2, (frame.y() + frame.height() - ButtonSide) / 2 + 1,
        ButtonSide, ButtonSide);
}

QRectF ShortcutEditCell::activeButtonRect(const QRectF &frame) const
{
    return m_isRecording ? snapbackRect(frame) : removeButtonRect(frame);
}

void ShortcutEditCell::mousePressed(const QPointF &point)
{
    const QRectF button = activeButtonRect(m_control->rect());
    // A press in the field just waits for the release; a press in the button is remembered so that
    // mouseReleased can tell the two apart.
    m_pressedInButton = !button.isEmpty() && button.contains(point);
    if (m_pressedInButton) {
        m_mouseDown = true;
        m_mouseInsideTrackingArea = true;
        update();
    }
}

void ShortcutEditCell::mouseMoved(const QPointF &point)
{
    const QRectF button = activeButtonRect(m_control->rect());
    const bool inside = !button.isEmpty() && button.contains(point);
    if (inside != m_mouseInsideTrackingArea && isEnabled()) {
        m_mouseInsideTrackingArea = inside;
        update();
    }
}

void ShortcutEditCell::mouseReleased(const QPointF &point)
{
    const QRectF frame = m_control->rect();
    const QRectF button = activeButtonRect(frame);
    // The field is the frame less the button and a 4 pixel gap: 160 wide becomes 160 - 18 = 142.
    // Without a button a click anywhere in the frame can start recording.
    QRectF field = frame;
    if (!button.isEmpty())
        field.setRight(field.right() - (button.width() + 4));
    m_mouseDown = false;
    m_mouseInsideTrackingArea = !button.isEmpty() && button.contains(point);

    // Both press and release must fall in the button; dragging off before letting go does nothing.
    // A press that began in the button does not start recording either, wherever it ends.
    if (m_pressedInButton && m_mouseInsideTrackingArea) {
        if (m_isRecording)
            endRecordingTransition(); // snap back: nothing changes
        else
            setKeyCombo(KeyCombo());
    } else if (!m_pressedInButton && field.contains(point) && !m_isRecording && isEnabled()) {
        startRecordingTransition();
    }
    m_pressedInButton = false;
    if (isEnabled())
        m_control->setFocus(Qt::MouseFocusReason);
    // Clearing or cancelling may have removed the button under the pointer or put another in its
    // place.
    resetTrackingRects();
    update();
}

void ShortcutEditCell::mouseLeft()
{
    if (m_mouseInsideTrackingArea) {
        m_mouseInsideTrackingArea = false;
        update();
    }
}

void ShortcutEditCell::resetTrackingRects()
{
    // Works out the hover state without a mouse move, for when the button changes or moves under a
    // still pointer. It does not ask for a repaint; that is left to the caller.
    if (!m_control)
        return;
    if (!isEnabled()) {
        m_mouseInsideTrackingArea = false;
        return;
    }
    const QRectF button = activeButtonRect(m_control->rect());
    const QPointF pointer = m_control->mapFromGlobal(QCursor::pos());
    m_mouseInsideTrackingArea
        = m_control->underMouse() && !button.isEmpty() && button.contains(pointer);
}

bool ShortcutEditCell::becomeFirstResponder()
{
    resetTrackingRects();
    update();
    return true;
}

bool ShortcutEditCell::resignFirstResponder()
{
    if (m_isRecording)
        endRecordingTransition();
    resetTrackingRects();
    update();
    return true;
}

// Drawing ------------------------------------------------------------------------------------

QString ShortcutEditCell::faceText() const
{
    return m_isRecording ? recordingText() : idleText();
}

QString ShortcutEditCell::idleText() const
{
    return isEmpty() ? SRLoc(QStringLiteral("Click to record shortcut")) : keyComboString();
}

QString ShortcutEditCell::recordingText() const
{
    // When key-only combinations are allowed every set of flags is valid, so with nothing held the
    // symbols are empty and the prompt is shown instead. The hint for the snap-back button then
    // never appears.
    if (validModifierFlags(m_recordingFlags)) {
        const QString symbols = SRStringForCocoaModifierFlags(m_recordingFlags);
        return symbols.isEmpty() ? SRLoc(QStringLiteral("Type shortcut")) : symbols;
    }
    return m_mouseInsideTrackingArea ? SRLoc(QStringLiteral("Use old shortcut"))
                                     : SRLoc(QStringLiteral("Type shortcut"));
}

void ShortcutEditCell::drawText(
    QPainter &painter, const QRectF &frame, const QString &text, bool idleFace, qreal alpha)
{
    const bool strong = idleFace && !isEmpty() && isEnabled();
    const QFont font = scaledFont(strong ? 11 : 10);
    QColor color = strong ? QColor(Qt::black)
                          : m_control->palette().color(QPalette::Disabled, QPalette::WindowText);
    color.setAlphaF(color.alphaF() * alpha);
    QRectF textRect(frame.x() + 6, frame.y(), frame.width() - 12, frame.height());
    // Room is kept for a button except on an empty idle face: 160 wide leaves 148, or 134 with the
    // button.
    if (!(idleFace && isEmpty()))
        textRect.setWidth(textRect.width() - ButtonSide);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, textRect.width());
    const qreal height = metrics.height();
    // Centres one line of text: a 16 high line in a 22 high frame starts at 11 - 8 = 3.
    textRect.setTop(frame.center().y() - height / 2);
    textRect.setHeight(height);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

void ShortcutEditCell::draw(QPainter &painter, const QRectF &frame)
{
    // This save also covers the clip drawStyle1 sets, which stays in force while the focus ring is
    // drawn and ends with the restore.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style == 1)
        drawStyle1(painter, frame);
    else
        drawStyle0(painter, frame);
    if (m_control->hasFocus()) {
        // A pen 2 wide reaches 1 pixel to either side of its path, so the inset keeps the ring
        // inside the frame.
        const QRectF ring = frame.adjusted(1, 1, -1, -1);
        QPen pen(withAlpha(m_control->palette().color(QPalette::Highlight), 0.6), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    painter.restore();
}

void ShortcutEditCell::drawStyle0(QPainter &painter, const QRectF &frame)
{
    const QColor frameColor = m_control->palette().color(QPalette::Mid);
    QRectF face = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_isRecording) {
        QPainterPath rounded;
        rounded.addRoundedRect(face, face.height() / 2, face.height() / 2);
        QLinearGradient fill(face.bottomLeft(), face.topLeft());
        fill.setStops(m_recordingGradient);
        painter.fillPath(rounded, fill);
        if (m_mouseInsideTrackingArea)
            painter.fillPath(rounded, QColor::fromRgbF(0, 0, 0, m_mouseDown ? 0.4 : 0.2));
        ShortcutEditImages::drawImage(painter, QStringLiteral("SRSnapback"), snapbackRect(frame));
        // The white face is narrower while recording: in a 160 by 22 control it spans x 2 to 143,
        // leaving the gradient to show behind the snap-back button at 144.
        face = frame.adjusted(9.5, 2, -9.5, -2).translated(-7.5, 0);
    }
    QPainterPath facePath;
    facePath.addRoundedRect(face, face.height() / 2, face.height() / 2);
    painter.fillPath(facePath, Qt::white);
    if (!m_isRecording) {
        painter.setPen(QPen(frameColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(facePath);
        if (!isEmpty() && isEnabled()) {
            QString image = QStringLiteral("SRRemoveShortcut");
            // Pressed needs the pointer in the button with the mouse down; just one of the two, as
            // when a held pointer has been dragged off, gives Rollover.
            if (m_mouseInsideTrackingArea && m_mouseDown)
                image += QStringLiteral("Pressed");
            else if (m_mouseInsideTrackingArea != m_mouseDown)
                image += QStringLiteral("Rollover");
            ShortcutEditImages::drawImage(painter, image, removeButtonRect(frame));
        }
    }
    drawText(painter, frame, faceText(), !m_isRecording, 1.0);
}

void ShortcutEditCell::drawStyle1(QPainter &painter, const QRectF &frame)
{
    const QColor frameColor = m_control->palette().color(QPalette::Mid);
    const QRectF box = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(outline, Qt::white);
    painter.setPen(QPen(frameColor, 1));
    painter.drawPath(outline);
    // The two faces are laid out one below the other and moved together; the clip hides whatever
    // lies outside the control.
    painter.setClipPath(outline);

    // How far the recording face (one cell height below the idle one) has slid in.
    const double eased = SRAnimationEaseInOut(m_transitionProgress);
    qreal shown; // 0 = idle face, 1 = recording face
    // With eased at 0.25 and a height of 22, going to recording gives shown 0.25, a shift up of
    // 5.5 pixels and an idle alpha of 0.75; going back gives shown 0.75.
    if (m_isAnimatingNow)
        shown = m_isAnimatingTowardsRecording ? eased : 1 - eased;
    else
        shown = m_isRecording ? 1 : 0;
    const qreal recordingAlpha = m_isAnimatingNow ? shown : 1.0;
    const qreal idleAlpha = m_isAnimatingNow ? 1 - shown : 1.0;
    const qreal height = frame.height();

    painter.save();
    painter.translate(0, -height * shown);
    // The idle face.
    if (!isEmpty() && isEnabled() && !m_isRecording) {
        // m_isRecording stays false while sliding towards recording, so the button slides away
        // with its face; on the way back it appears only at the end.
        QString image = QStringLiteral("SRRemoveShortcut");
        if (m_mouseInsideTrackingArea && m_mouseDown)
            image += QStringLiteral("Pressed");
        else if (m_mouseInsideTrackingArea != m_mouseDown)
            image += QStringLiteral("Rollover");
        ShortcutEditImages::drawImage(painter, image, removeButtonRect(frame), idleAlpha);
    }
    // Skipped just after a recording, when the last step of this method draws the combination
    // without the slide.
    if (!m_comboJustChanged)
        drawText(painter, frame, idleText(), true, idleAlpha);

    // The recording face, below.
    const QRectF recordingFrame = frame.translated(0, height);
    const QRectF snap = snapbackRect(recordingFrame);
    // The box is as wide as the control is high: in a 160 by 22 control it runs from x 134.5 to
    // 156.5.
    const QRectF snapBox(snap.x() - 1.5 + ButtonSide - height, snap.y() - 5 + ButtonSide / 2,
        height, ButtonSide * 1.3);
    painter.setOpacity(recordingAlpha);
    QLinearGradient boxFill(snapBox.bottomLeft(), snapBox.topLeft());
    const bool held = m_mouseDown && m_mouseInsideTrackingArea;
    boxFill.setColorAt(
        0, QColor::fromRgbF(held ? 0.6 : 0.75, held ? 0.6 : 0.75, held ? 0.6 : 0.75));
    boxFill.setColorAt(
        1, QColor::fromRgbF(held ? 0.75 : 0.9, held ? 0.75 : 0.9, held ? 0.75 : 0.9));
    painter.setPen(QPen(shadowed(frameColor, 0.2), 1));
    painter.setBrush(boxFill);
    painter.drawRect(snapBox);
    ShortcutEditImages::drawImage(painter, QStringLiteral("SRSnapback"), snap.translated(-0.5, 0));
    // drawText applies its own alpha to the colour, so leaving the opacity on would fade the text
    // twice.
    painter.setOpacity(1.0);
    if (!m_comboJustChanged && (m_isRecording || m_isAnimatingNow))
        drawText(painter, recordingFrame, recordingText(), false, recordingAlpha);
    painter.restore();

    // Just recorded: the new combination stands in its place at full strength.
    if (m_comboJustChanged)
        drawText(painter, frame, keyComboString(), true, 1.0);
}
