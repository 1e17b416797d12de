// vxtargetwindow: the "front application" of the desktop tests. A window with a text field
// and an Edit menu, driven over standard input one command a line:
//   text          answers "text:<the field's text>"
//   select        selects the whole field, answers "ok"
//   activate      asks for the window to become active, answers "ok"
//   number        answers "number:<the spin box's value>" (with --number)
// When its window is shown and active it prints "ready <process id> <window id>".
//
//   --text TEXT       the field's first text
//   --rich HTML       the field is a rich text box (as a word processor's, offering HTML when
//                     it copies) holding HTML
//   --class NAME      the window class (WM_CLASS) the window carries
//   --terminal        copy and paste sit on Ctrl+Shift+C / Ctrl+Shift+V, as in a terminal,
//                     and the plain Ctrl+C / Ctrl+V of the field do nothing
//   --no-menu         no menu bar at all
//   --number          a spin box (0 to 100, starting at 5) in a tool bar beside the field
//   --menu-text-width TEXT
//                     prints the width in pixels of TEXT in a menu's font, and ends

#include "tests/platform/x11/peerprogram.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <unistd.h>

namespace
{

// Swallows the field's own copy, paste and select-all keys, as a terminal does.
class TerminalKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plainStandardKey = key->matches(QKeySequence::Copy)
            || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll);
        return plainStandardKey && !(key->modifiers() & Qt::ShiftModifier);
    }
};

using x11peer::answer;

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption textOption(QStringLiteral("text"), QString(), QStringLiteral("text"));
    const QCommandLineOption richOption(QStringLiteral("rich"), QString(), QStringLiteral("html"));
    const QCommandLineOption classOption(
        QStringLiteral("class"), QString(), QStringLiteral("name"));
    const QCommandLineOption terminalOption(QStringLiteral("terminal"));
    const QCommandLineOption noMenuOption(QStringLiteral("no-menu"));
    const QCommandLineOption numberOption(QStringLiteral("number"));
    const QCommandLineOption widthOption(
        QStringLiteral("menu-text-width"), QString(), QStringLiteral("text"));
    parser.addOptions({ textOption, richOption, classOption, terminalOption, noMenuOption,
        numberOption, widthOption });
    parser.process(app);
    if (parser.isSet(widthOption)) {
        // What a menu of another program needs to draw the text whole.
        const QMenu menu;
        answer(QString::number(menu.fontMetrics().horizontalAdvance(parser.value(widthOption))));
        return 0;
    }
    if (parser.isSet(classOption))
        QApplication::setApplicationName(parser.value(classOption));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Target"));
    // One field: a line, or a rich text box.
    QLineEdit *line = nullptr;
    QTextEdit *rich = nullptr;
    QWidget *field = nullptr;
    if (parser.isSet(richOption)) {
        rich = new QTextEdit(&window);
        rich->setHtml(parser.value(richOption));
        field = rich;
    } else {
        line = new QLineEdit(parser.value(textOption), &window);
        field = line;
    }
    field->setObjectName(QStringLiteral("field"));
    window.setCentralWidget(field);
    const auto fieldText = [&] { return line ? line->text() : rich->toPlainText(); };
    QSpinBox *number = nullptr;
    if (parser.isSet(numberOption)) {
        number = new QSpinBox;
        number->setObjectName(QStringLiteral("number"));
        number->setAccessibleName(QStringLiteral("Number"));
        number->setRange(0, 100);
        number->setValue(5);
        window.addToolBar(QStringLiteral("Tools"))->addWidget(number);
    }
    const bool terminal = parser.isSet(terminalOption);
    if (terminal)
        field->installEventFilter(new TerminalKeys(field));

    // The commands work by their keys with or without a menu bar to show them.
    const int shift = terminal ? int(Qt::SHIFT) : 0;
    const auto command = [&](const char *title, QKeySequence keys, auto lineSlot, auto richSlot) {
        auto *action = new QAction(QString::fromUtf8(title), &window);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, field, [&, lineSlot, richSlot] {
            if (line)
                (line->*lineSlot)();
            else
                (rich->*richSlot)();
        });
        window.addAction(action);
        return action;
    };
    QAction *copy = command("&Copy", QKeySequence(int(Qt::CTRL) | shift | Qt::Key_C),
        &QLineEdit::copy, &QTextEdit::copy);
    QAction *paste = command("&Paste", QKeySequence(int(Qt::CTRL) | shift | Qt::Key_V),
        &QLineEdit::paste, &QTextEdit::paste);
    QAction *selectAll = command("Select &All", QKeySequence(int(Qt::CTRL) | Qt::Key_A),
        &QLineEdit::selectAll, &QTextEdit::selectAll);
    if (!parser.isSet(noMenuOption)) {
        QMenu *file = window.menuBar()->addMenu(QStringLiteral("&File"));
        file->addAction(QStringLiteral("&Quit"), QKeySequence::Quit, &app, &QApplication::quit);
        QMenu *edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
        edit->addActions({ copy, paste, selectAll });
        if (!terminal)
            edit->addAction(QStringLiteral("Copy &Special"),
                QKeySequence(int(Qt::CTRL) | int(Qt::SHIFT) | Qt::Key_C), field, [&] {
                    if (line)
                        line->setText(QStringLiteral("copy special"));
                    else
                        rich->setPlainText(QStringLiteral("copy special"));
                });
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            app.quit();
            return;
        }
        const QString command = QString::fromUtf8(buffer).trimmed();
        if (command == QLatin1String("text")) {
            answer(QStringLiteral("text:") + fieldText());
        } else if (command == QLatin1String("number") && number) {
            answer(QStringLiteral("number:%1").arg(number->value()));
        } else if (command == QLatin1String("select")) {
            field->setFocus();
            if (line)
                line->selectAll();
            else
                rich->selectAll();
            answer(QStringLiteral("ok"));
        } else if (command == QLatin1String("activate")) {
            window.activateWindow();
            answer(QStringLiteral("ok"));
        } else {
            answer(QStringLiteral("unknown"));
        }
    });

    window.resize(320, 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    x11peer::announceWhenShown(window);
    return app.exec();
}
