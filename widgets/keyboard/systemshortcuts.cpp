/*
 * Collects the desktop's own keyboard shortcuts as key codes with Carbon modifier flags.
 * symbolicHotKeys takes them from a source set by setSource or, without one, from KDE's shortcut
 * file and GNOME's gsettings tool, and joins the two lists. Each format has a parser that cuts the
 * text into single accelerators and hands them to fromPortableKeySequence or fromGtkAccelerator;
 * what these cannot read is left out. An absent optional means that a desktop could not be read,
 * an empty list that it has no usable shortcuts.
 */
#include "widgets/keyboard/systemshortcuts.h"

#include "platform/core/log.h"
#include "platform/x11/keycodes.h"
#include "platform/x11/modifierflags.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

using namespace vx;

namespace
{

SystemShortcuts::Source &sourceOverride()
{
    static SystemShortcuts::Source source;
    return source;
}

// The limit holds for each wait. A hung call is waited for once, killed and waited for again, so
// it can block its caller for about twice this time, and reading GNOME takes several calls.
constexpr int ProcessTimeoutMs = 3000;

// Standard output of a gsettings call; nothing when it cannot run or fails.
std::optional<QString> gsettings(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(ProcessTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // After a timeout the process still runs; it is killed and waited for so that QProcess is
        // not destroyed with a live child. When the process has already ended, both calls do
        // nothing.
        process.kill();
        process.waitForFinished(ProcessTimeoutMs);
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList quotedStrings(const QString &value)
{
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    QStringList found;
    // A list such as ['<Alt>F4', '<Super>q'] gives two strings; a value without single quotes,
    // such as true or a number, gives none.
    for (const QRegularExpressionMatch &m : quoted.globalMatch(value))
        found.append(m.captured(1));
    return found;
}

const QString MediaKeysSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");

std::optional<QList<SymbolicHotKey>> readGnome()
{
    const std::optional<QString> schemas = gsettings({ QStringLiteral("list-schemas") });
    if (!schemas)
        return std::nullopt;
    const QStringList installed = schemas->split(u'\n', Qt::SkipEmptyParts);
    const QStringList wanted = { QStringLiteral("org.gnome.desktop.wm.keybindings"),
        QStringLiteral("org.gnome.shell.keybindings"),
        QStringLiteral("org.gnome.mutter.keybindings"),
        QStringLiteral("org.gnome.mutter.wayland.keybindings"), MediaKeysSchema };
    bool any = false;
    QList<SymbolicHotKey> keys;
    for (const QString &schema : wanted) {
        // Asking gsettings for a schema that is not installed fails, so those are passed over
        // without starting a process.
        if (!installed.contains(schema))
            continue;
        const std::optional<QString> listing
            = gsettings({ QStringLiteral("list-recursively"), schema });
        if (!listing)
            continue;
        // Set once a listing is read, even if no shortcut comes out of it: the desktop then counts
        // as readable.
        any = true;
        keys += SystemShortcuts::fromGSettingsListing(*listing);
    }
    // The user's own bindings live at paths the media-keys schema lists.
    if (installed.contains(MediaKeysSchema)) {
        const std::optional<QString> paths = gsettings(
            { QStringLiteral("get"), MediaKeysSchema, QStringLiteral("custom-keybindings") });
        for (const QString &path : paths ? quotedStrings(*paths) : QStringList()) {
            // The custom-keybinding schema has no fixed path, so gsettings wants it as
            // "schema:path", once for each binding.
            const std::optional<QString> binding = gsettings({ QStringLiteral("get"),
                MediaKeysSchema + QStringLiteral(".custom-keybinding:") + path,
                QStringLiteral("binding") });
            for (const QString &accelerator : binding ? quotedStrings(*binding) : QStringList())
                if (std::optional<SymbolicHotKey> key
                    = SystemShortcuts::fromGtkAccelerator(accelerator))
                    keys.append(*key);
        }
    }
    return any ? std::optional(keys) : std::nullopt;
}

std::optional<QList<SymbolicHotKey>> readKde()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/kglobalshortcutsrc");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return SystemShortcuts::fromKdeGlobalShortcuts(file.readAll());
}

quint64 carbonFromQt(Qt::KeyboardModifiers modifiers)
{
    return ModifierFlags::cocoaToCarbon(ModifierFlags::fromQtModifiers(modifiers));
}

} // namespace

void SystemShortcuts::setSource(Source source)
{
    // An empty source brings back reading from the desktop.
    sourceOverride() = std::move(source);
}

QList<SymbolicHotKey> SystemShortcuts::symbolicHotKeys()
{
    if (sourceOverride())
        return sourceOverride()();
    // Both are tried whatever desktop is running, so settings left by the other one count too. A
    // shortcut found in both appears twice, which does not change the outcome of a check.
    std::optional<QList<SymbolicHotKey>> kde = readKde();
    std::optional<QList<SymbolicHotKey>> gnome = readGnome();
    if (!kde && !gnome) {
        // Without a kept list, each check may come here, so the message is logged once per
        // process.
        static bool logged = false;
        if (!logged) {
            logged = true;
            log("The desktop's system-wide keyboard shortcuts cannot be read; key combinations "
                "are not checked against them");
        }
        return {};
    }
    return kde.value_or(QList<SymbolicHotKey>()) + gnome.value_or(QList<SymbolicHotKey>());
}

QList<SymbolicHotKey> SystemShortcuts::fromKdeGlobalShortcuts(const QByteArray &contents)
{
    QList<SymbolicHotKey> keys;
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u'#'))
            continue;
        // The first equals sign ends the name, so one that belongs to a shortcut stays in the
        // value. Lines with no name before it are skipped, as are the titles KDE stores for its
        // groups.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || line.left(equals).startsWith(QStringLiteral("_k_friendly_name")))
            continue;
        // "active,default,description": the active shortcuts come first, separated by a
        // written "\t"; a comma that is the key itself ("Ctrl+,") ends in a plus sign.
        const QString value = line.mid(equals + 1);
        // In "Ctrl+,,none,Help" the comma at index 5 follows a plus sign and is passed over; the
        // one at index 6 ends the field, leaving "Ctrl+,". Without any comma the whole value is
        // taken.
        qsizetype comma = value.indexOf(u',');
        while (comma > 0 && value.at(comma - 1) == u'+')
            comma = value.indexOf(u',', comma + 1);
        const QString active = comma < 0 ? value : value.left(comma);
        for (const QString &sequence : active.split(QStringLiteral("\\t"), Qt::SkipEmptyParts)) {
            if (sequence == QStringLiteral("none"))
                continue;
            if (std::optional<SymbolicHotKey> key = fromPortableKeySequence(sequence))
                keys.append(*key);
        }
    }
    return keys;
}

QList<SymbolicHotKey> SystemShortcuts::fromGSettingsListing(const QString &listing)
{
    QList<SymbolicHotKey> keys;
    for (const QString &line : listing.split(u'\n', Qt::SkipEmptyParts)) {
        // A line reads "schema key value". The value may hold spaces itself, as a list of two
        // accelerators does, so everything from the third field on is joined again.
        const QStringList fields = line.split(u' ');
        if (fields.size() < 3)
            continue;
        const QString value = fields.mid(2).join(u' ');
        for (const QString &accelerator : quotedStrings(value))
            if (std::optional<SymbolicHotKey> key = fromGtkAccelerator(accelerator))
                keys.append(*key);
    }
    return keys;
}

std::optional<SymbolicHotKey> SystemShortcuts::fromGtkAccelerator(const QString &accelerator)
{
    static const QRegularExpression modifierToken(QStringLiteral("^<([A-Za-z0-9_]+)>"));
    QString rest = accelerator.trimmed();
    Qt::KeyboardModifiers modifiers;
    // Takes one leading modifier off per round: "<Primary><Shift>t" collects Control, then Shift,
    // and leaves "t" as the key name. "<Release>" is accepted but adds nothing. An unknown
    // modifier drops the whole accelerator, because without it the entry would stand for a
    // different combination.
    for (QRegularExpressionMatch m = modifierToken.match(rest); m.hasMatch();
         m = modifierToken.match(rest)) {
        const QString name = m.captured(1).toLower();
        if (name == QLatin1String("primary") || name == QLatin1String("control")
            || name == QLatin1String("ctrl") || name == QLatin1String("ctl"))
            modifiers |= Qt::ControlModifier;
        else if (name == QLatin1String("shift") || name == QLatin1String("shft"))
            modifiers |= Qt::ShiftModifier;
        else if (name == QLatin1String("alt") || name == QLatin1String("mod1"))
            modifiers |= Qt::AltModifier;
        else if (name == QLatin1String("super") || name == QLatin1String("meta")
            || name == QLatin1String("hyper") || name == QLatin1String("mod4"))
            modifiers |= Qt::MetaModifier;
        else if (name != QLatin1String("release"))
            return std::nullopt;
        rest = rest.mid(m.capturedLength());
    }
    const int code = KeyCodes::fromKeysymName(rest);
    if (code == KeyCodes::None)
        return std::nullopt;
    return SymbolicHotKey { true, code, carbonFromQt(modifiers) };
}

std::optional<SymbolicHotKey> SystemShortcuts::fromPortableKeySequence(const QString &sequence)
{
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    // Text that Qt cannot read as a key gives nothing. Of a sequence with several steps the first
    // one is used, as in the validator's menu check.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown)
        return std::nullopt;
    const QKeyCombination combination = keys[0];
    const int code = KeyCodes::fromQtKey(
        combination.key(), combination.keyboardModifiers().testFlag(Qt::KeypadModifier));
    if (code == KeyCodes::None)
        return std::nullopt;
    return SymbolicHotKey { true, code, carbonFromQt(combination.keyboardModifiers()) };
}
