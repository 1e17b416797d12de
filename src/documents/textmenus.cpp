/*
 * Builds the Edit menu, its text checking submenus and the ruler item as actions that call the
 * text view. The view holds the real state: texts, check marks and enabled states are read from it
 * once at creation and again whenever a menu is about to open. MenuBarInserter decides where new
 * menus go in the bar, and addEditMenu() uses it before filling the menu in display order. The
 * handlers keep a plain pointer to the view, so the view must outlive the menus.
 */
#include "src/documents/textmenus.h"

#include "src/documents/find/textfinderpanel.h"
#include "src/documents/textspeaker.h"
#include "src/documents/vxtextview.h"

#include "platform/core/stringstable.h"

#include <QMenuBar>
#include <QTextDocument>

namespace TextMenus
{

MenuBarInserter::MenuBarInserter(QMenuBar *bar, QMenu *file)
    : m_bar(bar)
{
    const QList<QAction *> items = bar->actions();
    const qsizetype fileIndex = file ? items.indexOf(file->menuAction()) : -1;
    // The item after the file menu becomes the fixed insertion point. With no file menu, one that
    // is not in this bar or one that is last, no such item is taken.
    if (fileIndex >= 0 && fileIndex + 1 < items.size())
        m_before = items[fileIndex + 1];
}

QMenu *MenuBarInserter::addMenu(const QString &title, const QString &objectName)
{
    auto *menu = new QMenu(title, m_bar);
    menu->setObjectName(objectName);
    // Each new menu goes in front of the same item, so menus appear in the order of the calls:
    // adding Edit and then Format to File, Help gives File, Edit, Format, Help. A null insertion
    // point appends at the end.
    m_bar->insertMenu(m_before, menu);
    return menu;
}

void addTextCheckingMenus(QMenu *edit, VXTextView *view)
{
    QMenu *spelling = edit->addMenu(vx::localized(QStringLiteral("Spelling")));
    spelling->setObjectName(QStringLiteral("spellingMenu"));
    addItem(spelling, "showGuessPanel", vx::localized(QStringLiteral("Show Spelling…")),
        QKeySequence(Qt::CTRL | Qt::Key_Colon), [view] { view->showGuessPanel(); });
    QMenu *substitutions = edit->addMenu(vx::localized(QStringLiteral("Substitutions")));
    substitutions->setObjectName(QStringLiteral("substitutionsMenu"));
    struct Toggle {
        QMenu *menu;
        const char *name;
        const char *title;
        bool TextCheckingOptions::*option;
    };
    // Each row ties an item to one flag of the options through a pointer to member, so a single
    // handler serves them all. A new switch needs only a row here and its flag.
    const Toggle toggles[] = {
        { spelling, "toggleContinuousSpellChecking", "Check Spelling While Typing",
            &TextCheckingOptions::continuousSpellChecking },
        { spelling, "toggleAutomaticSpellingCorrection", "Correct Spelling Automatically",
            &TextCheckingOptions::automaticSpellingCorrection },
        { substitutions, "toggleSmartInsertDelete", "Smart Copy/Paste",
            &TextCheckingOptions::smartCopyPaste },
        { substitutions, "toggleAutomaticQuoteSubstitution", "Smart Quotes",
            &TextCheckingOptions::smartQuotes },
        { substitutions, "toggleAutomaticDashSubstitution", "Smart Dashes",
            &TextCheckingOptions::smartDashes },
        { substitutions, "toggleAutomaticLinkDetection", "Smart Links",
            &TextCheckingOptions::smartLinks },
    };
    for (const Toggle &toggle : toggles) {
        // Copied out because the handlers run long after this local table is gone.
        const auto option = toggle.option;
        QAction *item = addItem(toggle.menu, toggle.name,
            vx::localized(QString::fromUtf8(toggle.title)), QKeySequence(), [view, option] {
                // The flag is flipped from the view's present value, not from the item's check
                // mark, which a checkable action has already toggled by itself. Reading the whole
                // set first keeps the other options as they are.
                TextCheckingOptions options = view->textCheckingOptions();
                options.*option = !(options.*option);
                view->setTextCheckingOptions(options);
            });
        item->setCheckable(true);
        // The check mark follows the view, whoever changed its options.
        QObject::connect(toggle.menu, &QMenu::aboutToShow, item,
            [view, item, option] { item->setChecked(view->textCheckingOptions().*option); });
        item->setChecked(view->textCheckingOptions().*option);
    }
}

QMenu *addEditMenu(MenuBarInserter &menus, VXTextView *view)
{
    QMenu *edit = menus.addMenu(vx::localized(QStringLiteral("&Edit")), QStringLiteral("editMenu"));
    QAction *undo = addItem(edit, "undo", vx::localized(QStringLiteral("Undo")), QKeySequence::Undo,
        [view] { view->undo(); });
    QAction *redo = addItem(edit, "redo", vx::localized(QStringLiteral("Redo")), QKeySequence::Redo,
        [view] { view->redo(); });
    // A named step shows in the text, so "Typing" gives "Undo Typing"; without a name the plain
    // word stands.
    auto updateUndoItems = [view, undo, redo] {
        const QString undoName = view->undoActionName();
        const QString redoName = view->redoActionName();
        undo->setText(undoName.isEmpty() ? vx::localized(QStringLiteral("Undo"))
                                         : vx::localized(QStringLiteral("Undo %1")).arg(undoName));
        redo->setText(redoName.isEmpty() ? vx::localized(QStringLiteral("Redo"))
                                         : vx::localized(QStringLiteral("Redo %1")).arg(redoName));
        // Either source is enough: a step the view can name, or one the document has without a
        // name.
        undo->setEnabled(!undoName.isEmpty() || view->document()->isUndoAvailable());
        redo->setEnabled(!redoName.isEmpty() || view->document()->isRedoAvailable());
    };
    QObject::connect(edit, &QMenu::aboutToShow, undo, updateUndoItems);
    // Refreshing on opening alone would not do, because a disabled action ignores its shortcut
    // while the menu is closed. These signals keep the enabled state right between openings.
    QObject::connect(view->document(), &QTextDocument::undoCommandAdded, undo, updateUndoItems);
    QObject::connect(view->document(), &QTextDocument::undoAvailable, undo, updateUndoItems);
    QObject::connect(view->document(), &QTextDocument::redoAvailable, undo, updateUndoItems);
    // Sets the texts and states before any signal has arrived.
    updateUndoItems();
    edit->addSeparator();
    addItem(edit, "cut", vx::localized(QStringLiteral("Cut")), QKeySequence::Cut,
        [view] { view->cut(); });
    addItem(edit, "copy", vx::localized(QStringLiteral("Copy")), QKeySequence::Copy,
        [view] { view->copy(); });
    addItem(edit, "paste", vx::localized(QStringLiteral("Paste")), QKeySequence::Paste,
        [view] { view->paste(); });
    addItem(edit, "selectAll", vx::localized(QStringLiteral("Select All")), QKeySequence::SelectAll,
        [view] { view->selectAll(); });
    edit->addSeparator();
    NewTextFinderProxy::shared().addFindMenu(edit);
    addTextCheckingMenus(edit, view);
    TextSpeaker::addSpeechMenu(edit, view);
    return edit;
}

QAction *addRulerItem(QMenu *menu, VXTextView *view)
{
    // Created without a title, since update() below supplies it before the function returns.
    QAction *item = addItem(menu, "toggleRuler", QString(),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), [view] {
            if (view->usesRuler())
                view->setRulerVisible(!view->isRulerVisible());
        });
    auto update = [view, item] {
        // A view that does not use a ruler gets "Show Ruler", greyed out, even if its ruler is
        // flagged visible.
        const bool shown = view->usesRuler() && view->isRulerVisible();
        item->setText(vx::localized(shown ? QStringLiteral("Hide Ruler") : QStringLiteral("Show Ruler")));
        item->setEnabled(view->usesRuler());
    };
    QObject::connect(menu, &QMenu::aboutToShow, item, update);
    // Keeps the wording right when something other than this item shows or hides the ruler.
    QObject::connect(view, &VXTextView::rulerChanged, item, update);
    update();
    return item;
}

} // namespace TextMenus
