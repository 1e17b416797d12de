/*
 * Converts a key code and its modifier bits between the forms the program needs: a stored
 * dictionary, an event-style modifier mask and readable text. A key's name comes from the bundled
 * key table when it has one, and otherwise from the current keyboard layout through
 * KeyCodeTranslator. The modifiers are kept in the hot-key form throughout and converted only when
 * modifierMask is asked for.
 */
#include "extras/vermiloxmenu/hotkeycombo.h"

#include "extras/vermiloxmenu/keycodetranslator.h"
#include "platform/core/bundle.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"
#include "platform/x11/modifierflags.h"

#include <QFile>

namespace
{

const QString KeyCodeKey = QStringLiteral("keyCode");
const QString ModifiersKey = QStringLiteral("modifiers");

struct ModifierSymbol {
    quint64 carbon;
    QChar symbol;
};

// Display order.
constexpr ModifierSymbol Symbols[] = {
    { vx::ModifierFlags::CarbonCommand, QChar(0x2318) },
    { vx::ModifierFlags::CarbonOption, QChar(0x2325) },
    { vx::ModifierFlags::CarbonControl, QChar(0x2303) },
    { vx::ModifierFlags::CarbonShift, QChar(0x21E7) },
};

// The key-name table of the resources, read once: the fixed names of keys the layout does not
// name ("unmappedKeys", by decimal key code), the keypad's keys ("padKeys") and the word that
// goes before their characters ("padKeyString").
const QVariantMap &keyCodesTable()
{
    // The initializer runs once, so a file that cannot be opened leaves the table empty for the
    // rest of the run.
    static const QVariantMap table = [] {
        QFile file(vx::Bundle::main().pathForResource(
            QStringLiteral("PTKeyCodes"), QStringLiteral("plist")));
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return vx::PropertyList::read(file.readAll()).toMap();
    }();
    return table;
}

} // namespace

HotKeyCombo::HotKeyCombo(qint64 keyCode, quint64 modifiers)
    : m_keyCode(keyCode)
    , m_modifiers(modifiers)
{
}

HotKeyCombo HotKeyCombo::fromPlistRepresentation(const QVariant &plist)
{
    const QVariantMap map = plist.toMap();
    if (map.isEmpty())
        return {};
    qint64 keyCode = map.value(KeyCodeKey).toLongLong();
    if (keyCode < -1)
        keyCode = -1;
    // Read as signed so that a stored -1 is seen as negative. Both -1 and 0 become NoModifiers,
    // while 0x300 (Command and Shift) stays as it is.
    const qint64 modifiers = map.value(ModifiersKey).toLongLong();
    return { keyCode, modifiers < 1 ? NoModifiers : quint64(modifiers) };
}

QVariantMap HotKeyCombo::plistRepresentation() const
{
    // NoModifiers goes out as a signed -1, which fromPlistRepresentation maps back to the same
    // value.
    return { { KeyCodeKey, m_keyCode },
        { ModifiersKey, m_modifiers == NoModifiers ? qint64(-1) : qint64(m_modifiers) } };
}

bool HotKeyCombo::isValidHotKeyCombo() const
{
    // All bits set is how "no modifiers" is stored: such a combination must not become a hot key
    // that asks for every modifier at once.
    return m_keyCode >= 0 && m_modifiers != 0 && m_modifiers != NoModifiers;
}

QString HotKeyCombo::keyCodeString() const
{
    if (isClearCombo())
        return {};
    const QVariantMap &table = keyCodesTable();
    // A table without a version of at least 1 is flat: the code is tried in decimal and then in
    // uppercase hexadecimal, so key 36 is looked up as "36" and then as "24".
    if (table.value(QStringLiteral("version")).toLongLong() < 1) {
        const QString decimal = table.value(QString::number(m_keyCode)).toString();
        return decimal.isEmpty() ? table.value(QString::number(m_keyCode, 16).toUpper()).toString()
                                 : decimal;
    }
    const QString unmapped = table.value(QStringLiteral("unmappedKeys"))
                                 .toMap()
                                 .value(QString::number(m_keyCode))
                                 .toString();
    if (!unmapped.isEmpty())
        return unmapped;
    const QString character
        = KeyCodeTranslator::currentTranslator()->translateKeyCode(m_keyCode).toUpper();
    // A keypad key types the same character as its twin on the main block, so the pad word is put
    // in front to tell them apart.
    if (table.value(QStringLiteral("padKeys")).toList().contains(QVariant(m_keyCode)))
        return QStringLiteral("%1 %2").arg(
            table.value(QStringLiteral("padKeyString")).toString(), character);
    return character;
}

quint64 HotKeyCombo::modifierMask() const
{
    if (isClearCombo())
        return 0;
    return vx::ModifierFlags::carbonToCocoa(m_modifiers)
        & vx::ModifierFlags::DeviceIndependentModifiers;
}

QString HotKeyCombo::description() const
{
    if (!isValidHotKeyCombo())
        return vx::localized(QStringLiteral("(None)"));
    QString symbols;
    // The symbols follow the order of the array, not that of the bits: 0x300 gives Command before
    // Shift.
    for (const ModifierSymbol &m : Symbols)
        if (m_modifiers & m.carbon)
            symbols += m.symbol;
    return QStringLiteral("%1%2").arg(symbols, keyCodeString());
}
