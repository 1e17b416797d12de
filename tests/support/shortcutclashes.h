#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMap>
#include <QSet>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

namespace vxtest
{

// The key sequences that more than one command of a window answers to (its menus, tool bars,
// own actions and QShortcut objects, enabled or not), each with the commands: Qt runs none of
// them on such a key. Empty when every key has one command.
inline QStringList shortcutClashes(const QWidget *window)
{
    QMap<QString, QStringList> commands;
    QSet<const QObject *> seen;
    auto note = [&](const QObject *command, const QList<QKeySequence> &keys, const QString &name) {
        if (seen.contains(command))
            return;
        seen.insert(command);
        for (const QKeySequence &key : keys)
            if (!key.isEmpty())
                commands[key.toString(QKeySequence::PortableText)].append(name);
    };
    QList<QAction *> actions = window->findChildren<QAction *>();
    actions += window->actions();
    for (const QAction *action : std::as_const(actions))
        note(action, action->shortcuts(),
            action->objectName().isEmpty() ? action->text() : action->objectName());
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>())
        note(shortcut, shortcut->keys(),
            shortcut->objectName().isEmpty() ? QStringLiteral("QShortcut")
                                             : shortcut->objectName());
    QStringList clashes;
    for (auto it = commands.cbegin(); it != commands.cend(); ++it)
        if (it.value().size() > 1)
            clashes.append(it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", ")));
    return clashes;
}

} // namespace vxtest
