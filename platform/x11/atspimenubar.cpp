/*
 * Finds the menu item behind a keyboard shortcut in another application's accessible tree. A
 * caller first gets a menu bar from an application object and a window title, then hands that bar
 * to the shortcut search. The search parses the key-binding text of the items it reaches and
 * compares the result with the wanted key. Nothing is kept between calls, so both steps read the
 * tree anew through AtspiObject.
 */
#include "platform/x11/atspimenubar.h"

namespace vx
{

namespace
{

    // How far below a frame its menu bar may sit (toolkits wrap it in a panel or two).
    constexpr int MenuBarDepth = 4;
    // How far below the application its frames sit.
    constexpr int FrameDepth = 2;

    // Returns whether the part names a key. Modifiers are set as they are read, so a false return
    // can leave some set: pass a fresh binding and drop it on failure.
    bool readPart(QString part, AtspiKeyBinding *binding)
    {
        part = part.trimmed();
        if (part.isEmpty() || part.contains(u':'))
            return false;
        const auto modifier = [binding](const QString &name) {
            const QString n = name.trimmed().toLower();
            if (n == u"ctrl" || n == u"control" || n == u"primary" || n == u"ctl")
                binding->control = true;
            else if (n == u"shift")
                binding->shift = true;
            else if (n == u"alt" || n == u"mod1" || n == u"meta")
                binding->alt = true;
            else if (n == u"super" || n == u"mod4" || n == u"hyper")
                binding->super = true;
            else
                return false;
            return true;
        };
        if (part.startsWith(u'<')) {
            // "<Control><Shift>c"
            while (part.startsWith(u'<')) {
                // For "<Control><Shift>c" the first pass finds '>' at index 8, reads the 7
                // characters "Control" and leaves "<Shift>c"; the second leaves "c". A missing '>'
                // or an unknown modifier rejects the whole part.
                const qsizetype end = part.indexOf(u'>');
                if (end < 0 || !modifier(part.mid(1, end - 1)))
                    return false;
                part = part.mid(end + 1);
            }
        } else if (part.size() > 1 && part.contains(u'+')) {
            // "Ctrl+Shift+C"; a last "+" is the plus key itself ("Ctrl++").
            QStringList pieces = part.split(u'+');
            QString key = pieces.takeLast();
            // "Ctrl++" splits into "Ctrl", "" and "", so both the key and the piece before it are
            // empty. "Ctrl+" has only one empty piece, leaves the key empty and is rejected below.
            if (key.isEmpty() && !pieces.isEmpty() && pieces.last().isEmpty()) {
                pieces.removeLast();
                key = QStringLiteral("+");
            }
            for (const QString &piece : pieces)
                if (!modifier(piece))
                    return false;
            part = key;
        } else if (part.startsWith(u'_')) {
            return false; // a mnemonic, not a key binding
        }
        if (part.isEmpty())
            return false;
        binding->key = part.toUpper();
        return true;
    }

    // Modifiers must agree exactly, so Ctrl+Shift+C does not answer a search for Ctrl+C. A bare
    // mnemonic such as "c" parses as a key too, but fails for want of Control.
    bool matches(const AtspiObject &item, QChar key, bool shift)
    {
        const QString wanted = QString(key).toUpper();
        for (const AtspiKeyBinding &binding : AtspiKeyBinding::parse(item.keyBinding()))
            if (binding.control && binding.shift == shift && !binding.alt && !binding.super
                && binding.key == wanted)
                return true;
        return false;
    }

    bool isMenu(const AtspiObject &object)
    {
        const int role = object.role();
        return role == AtspiObject::MenuRole || role == AtspiObject::PopupMenuRole;
    }

    // The items of a menu-bar entry: a toolkit shows an entry either as the menu itself or as
    // an item whose last child is the menu.
    QList<AtspiObject> menuItems(const AtspiObject &entry)
    {
        const QList<AtspiObject> children = entry.children();
        if (!children.isEmpty() && isMenu(children.last()))
            return children.last().children();
        return children;
    }

} // namespace

QList<AtspiKeyBinding> AtspiKeyBinding::parse(const QString &text)
{
    QList<AtspiKeyBinding> bindings;
    for (const QString &part : text.split(u';')) {
        AtspiKeyBinding binding;
        if (readPart(part, &binding))
            bindings.append(binding);
    }
    return bindings;
}

AtspiObject AtspiMenuBar::ofApplication(const AtspiObject &application, const QString &windowTitle)
{
    if (application.isNull())
        return {};
    QList<AtspiObject> frames;
    application.findDescendant(
        [&](const AtspiObject &object) {
            if (object.role() == AtspiObject::FrameRole)
                frames.append(object);
            // Refusing each object keeps the walk going, so it gathers the frames within the depth
            // instead of stopping at the first.
            return false;
        },
        FrameDepth);
    // The frame the user works in first.
    std::stable_sort(frames.begin(), frames.end(), [&](const AtspiObject &a, const AtspiObject &b) {
        // Lower sorts first: with the title "Notes", a frame of that name gets 0, another active
        // frame 1, the rest 2. The stable sort keeps the application's order within a rank.
        const auto rank = [&](const AtspiObject &frame) {
            if (!windowTitle.isEmpty() && frame.name() == windowTitle)
                return 0;
            return frame.isActive() ? 1 : 2;
        };
        return rank(a) < rank(b);
    });
    for (const AtspiObject &frame : frames) {
        AtspiObject bar = frame.findDescendant(
            [](const AtspiObject &object) { return object.role() == AtspiObject::MenuBarRole; },
            MenuBarDepth);
        if (!bar.isNull())
            return bar;
    }
    return {};
}

AtspiObject AtspiMenuBar::itemWithShortcut(const AtspiObject &menuBar, QChar key, bool shift)
{
    for (const AtspiObject &entry : menuBar.children()) {
        for (const AtspiObject &item : menuItems(entry)) {
            const QList<AtspiObject> children = item.children();
            if (children.isEmpty()) {
                if (matches(item, key, shift))
                    return item;
                continue;
            }
            // A submenu: its items, one level deep only.
            for (const AtspiObject &subitem : children.last().children())
                if (matches(subitem, key, shift))
                    return subitem;
        }
    }
    return {};
}

} // namespace vx
