/*
 * Turns key codes and modifier flags into text, and key names back into codes. Functions that take
 * Carbon flags convert them to Cocoa flags first and then share the Cocoa path. Key names come
 * from transformedValue, which tries the fixed names before asking the current layout. The reverse
 * table is built from those same names, on the first reverse lookup and again on a layout change,
 * so both directions agree wherever a name belongs to one code.
 */
#include "widgets/keyboard/keycodenames.h"

#include "platform/core/stringstable.h"
#include "platform/core/valueconversion.h"
#include "platform/x11/keyboardlayout.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"

#include <QKeySequence>
#include <QLocale>

#include <cmath>
#include <numbers>

using namespace vx;

namespace
{

// Keys whose names do not come from the layout.
const QHash<int, QString> &specialKeyNames()
{
    static const QHash<int, QString> names = [] {
        QHash<int, QString> n;
        // The position gives the number: code 122 at index 0 is F1, code 80 at index 18 is F19.
        const int fkeys[] = { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113,
            106, 64, 79, 80 };
        for (int i = 0; i < int(std::size(fkeys)); ++i)
            n.insert(fkeys[i], QStringLiteral("F%1").arg(i + 1));
        const std::pair<int, char16_t> symbols[] = { { 51, 0x232B }, { 117, 0x2326 },
            { 71, 0x2327 }, { 126, 0x2191 }, { 119, 0x2198 }, { 115, 0x2196 }, { 53, 0x238B },
            { 121, 0x21DF }, { 116, 0x21DE }, { 36, 0x21A9 }, { 76, 0x2305 }, { 48, 0x21E5 },
            { 114, 0x003F }, { 123, 0x2190 }, { 124, 0x2192 }, { 125, 0x2193 } };
        for (const auto &[code, symbol] : symbols)
            n.insert(code, QString(QChar(symbol)));
        return n;
    }();
    return names;
}

// The modifiers as the desktop writes them, in its order, each followed by "+" ("Ctrl+Alt+").
QString modifierNames(quint64 cocoaFlags)
{
    const Qt::KeyboardModifiers modifiers = ModifierFlags::toQtModifiers(cocoaFlags)
        & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (!modifiers)
        return {};
    // Qt writes modifiers only together with a key: the key is cut off again.
    const QString withKey
        = QKeySequence(QKeyCombination(modifiers, Qt::Key_A)).toString(QKeySequence::NativeText);
    // "Ctrl+Alt+A" loses its final "A" and keeps the trailing plus.
    return withKey.left(withKey.size() - 1);
}

} // namespace

QString SRLoc(const QString &key)
{
    return localized(key, QStringLiteral("KeyRecorder"));
}

KeyCodeTransformer &KeyCodeTransformer::shared()
{
    // Never deleted, so the transformer stays usable for code that runs during static destruction.
    static KeyCodeTransformer *transformer = new KeyCodeTransformer;
    return *transformer;
}

KeyCodeTransformer::KeyCodeTransformer()
{
    // Only connects. Building the table here would call shared() again while its static is still
    // being initialised.
    QObject::connect(&KeyboardLayout::current(), &KeyboardLayout::changed,
        [] { regenerateStringToKeyCodeMapping(); });
}

void KeyCodeTransformer::regenerateStringToKeyCodeMapping()
{
    KeyCodeTransformer &t = shared();
    // Names of the previous layout must go, or they would still resolve to a code.
    t.m_nameToCode.clear();
    for (int code = 0; code < 128; ++code) {
        const QString name = t.transformedValue(code);
        if (!name.isEmpty())
            t.m_nameToCode.insert(name, code);
    }
}

QString KeyCodeTransformer::transformedValue(const QVariant &value) const
{
    if (!ValueConversion::isNumber(value))
        return {};
    // Cut to 16 bits before the sign check: 65585 becomes 49 (Space), while 32768 turns negative
    // and gives null.
    const qint16 code = qint16(value.toLongLong());
    if (code < 0)
        return {};
    // The layout would answer with a blank here, so this key is named before the layout is asked.
    if (code == 49)
        return SRLoc(QStringLiteral("Space"));
    if (const auto it = specialKeyNames().constFind(code); it != specialKeyNames().cend())
        return *it;
    const QString typed = KeyCodes::layoutText(code, false, false);
    if (typed.isEmpty())
        return {};
    const QString name = QString(typed.at(0)).toUpper();
    // The prefix also keeps the reverse table unambiguous: without it, the keypad's 5 and the main
    // block's 5 would compete for one entry.
    if (KeyCodes::isKeypad(code))
        return SRLoc(QStringLiteral("Pad %@")).replace(QStringLiteral("%@"), name);
    return name;
}

QVariant KeyCodeTransformer::reverseTransformedValue(const QVariant &value) const
{
    if (value.metaType().id() != QMetaType::QString)
        return {};
    // The rebuild writes through shared(), which is how this const lookup can fill the table.
    if (m_nameToCode.isEmpty())
        regenerateStringToKeyCodeMapping();
    const auto it = m_nameToCode.constFind(value.toString());
    return it == m_nameToCode.cend() ? QVariant() : QVariant(*it);
}

QString SRStringForKeyCode(qint64 keyCode)
{
    return KeyCodeTransformer::shared().transformedValue(keyCode);
}

QString SRStringForCarbonModifierFlags(quint64 carbonFlags)
{
    return modifierNames(ModifierFlags::carbonToCocoa(carbonFlags));
}

QString SRStringForCocoaModifierFlags(quint64 cocoaFlags)
{
    return modifierNames(cocoaFlags);
}

QString SRStringForCarbonModifierFlagsAndKeyCode(quint64 carbonFlags, qint64 keyCode)
{
    return SRStringForCocoaModifierFlagsAndKeyCode(
        ModifierFlags::carbonToCocoa(carbonFlags), keyCode);
}

QString SRStringForCocoaModifierFlagsAndKeyCode(quint64 cocoaFlags, qint64 keyCode)
{
    // The desktop's own notation where Qt knows the key ("Ctrl+Alt+U", "Shift+Return"); the
    // recorder's key name otherwise.
    const int key = keyCode >= 0 && keyCode < 128 ? KeyCodes::qtKey(int(keyCode)) : 0;
    // Codes outside 0 to 127 arrive here as 0 and take the fallback below, as do keys for which
    // qtKey() answers 0.
    if (key) {
        const Qt::KeyboardModifiers modifiers = ModifierFlags::toQtModifiers(cocoaFlags)
            & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
        return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))
            .toString(QKeySequence::NativeText);
    }
    return SRStringForCocoaModifierFlags(cocoaFlags) + SRStringForKeyCode(keyCode);
}

QString SRReadableStringForCocoaModifierFlagsAndKeyCode(quint64 cocoaFlags, qint64 keyCode)
{
    // The array order is the output order. Each word is looked up with its " + " included, so the
    // keys in the string table contain it too.
    const std::pair<quint64, const char *> words[] = {
        { ModifierFlags::Function, "Fn + " },
        { ModifierFlags::Command, "Ctrl + " },
        { ModifierFlags::Option, "Alt + " },
        { ModifierFlags::Control, "Meta + " },
        { ModifierFlags::Shift, "Shift + " },
    };
    QString s;
    for (const auto &[flag, word] : words)
        if (cocoaFlags & flag)
            s += SRLoc(QString::fromLatin1(word));
    return s + SRStringForKeyCode(keyCode);
}

QString SRReadableStringForCarbonModifierFlagsAndKeyCode(quint64 carbonFlags, qint64 keyCode)
{
    return SRReadableStringForCocoaModifierFlagsAndKeyCode(
        ModifierFlags::carbonToCocoa(carbonFlags), keyCode);
}

quint64 SRCarbonToCocoaFlags(quint64 carbonFlags)
{
    return ModifierFlags::carbonToCocoa(carbonFlags);
}

quint64 SRCocoaToCarbonFlags(quint64 cocoaFlags)
{
    return ModifierFlags::cocoaToCarbon(cocoaFlags);
}

QString SRCharacterForKeyCodeAndCarbonFlags(qint64 keyCode, quint64 carbonFlags)
{
    return SRCharacterForKeyCodeAndCocoaFlags(keyCode, ModifierFlags::carbonToCocoa(carbonFlags));
}

QString SRCharacterForKeyCodeAndCocoaFlags(qint64 keyCode, quint64 cocoaFlags)
{
    const QString typed = KeyCodes::layoutText(
        int(keyCode), cocoaFlags & ModifierFlags::Shift, cocoaFlags & ModifierFlags::Option);
    if (typed.isEmpty())
        return SRStringForKeyCode(keyCode);
    // Follows the default locale's case rules, where transformedValue uses the locale-independent
    // QString::toUpper().
    return QLocale().toUpper(QString(typed.at(0)));
}

double SRAnimationEaseInOut(double t)
{
    // A sine from -pi/2 to pi/2, moved into 0..1: 0 gives 0, 0.25 about 0.146, 0.5 gives 0.5 and 1
    // gives 1, with a flat slope at both ends. t is not clamped, and just past 1 the curve falls
    // again.
    return (std::sin(t * std::numbers::pi - std::numbers::pi / 2) + 1) / 2;
}
