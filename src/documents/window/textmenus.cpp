/*
 * Fills a text window's menus with items that act on one VXTextView. Items do their work through
 * lambdas holding a plain pointer to the view, so the view has to outlive them. Check marks,
 * titles and enabled states are copies of the view's state, refreshed when a menu is about to show
 * and, for undo and the ruler, also on signals. Changes of font and alignment pass through a guard
 * that beeps on plain text.
 */
#include "src/documents/window/textmenus.h"

#include "src/documents/checking/textspeaker.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/texttoolbaractions.h"

#include "platform/core/stringstable.h"

#include <QApplication>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace TextMenus
{

// Remembers the item that follows the File menu, so new menus go in just before it. In a bar of
// File, Window and Help that is Window. When File is null, absent or last, m_before is not set
// here.
MenuBarInserter::MenuBarInserter(QMenuBar *bar, QMenu *file)
    : m_bar(bar)
{
    const QList<QAction *> items = bar->actions();
    const qsizetype fileIndex = file ? items.indexOf(file->menuAction()) : -1;
    if (fileIndex >= 0 && fileIndex + 1 < items.size())
        m_before = items[fileIndex + 1];
}

QMenu *MenuBarInserter::addMenu(const QString &title, const QString &objectName)
{
    auto *menu = new QMenu(title, m_bar);
    menu->setObjectName(objectName);
    // The insertion point stays the same, so menus appear in the order they are added: Edit and
    // then Format before Window gives File, Edit, Format, Window. insertMenu() does not take
    // ownership; the bar owns the menu as its parent.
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
    // One row for each on/off option, with a member pointer naming the field it flips, so one loop
    // can build items for both menus.
    struct Toggle {
        QMenu *menu;
        const char *name;
        const char *title;
        bool TextCheckingOptions::*option;
    };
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
        // Copied because the lambdas outlive this function, while the toggles array and the
        // reference into it do not.
        const auto option = toggle.option;
        QAction *item = addItem(toggle.menu, toggle.name,
            vx::localized(QString::fromUtf8(toggle.title)), QKeySequence(), [view, option] {
                // Reads the options at the time of the click, flips one field and writes the whole
                // set back, so changes made elsewhere to the other options survive. The new value
                // comes from the view, not from the item's check mark.
                TextCheckingOptions options = view->textCheckingOptions();
                options.*option = !(options.*option);
                view->setTextCheckingOptions(options);
            });
        item->setCheckable(true);
        // The check mark follows the view, whoever changed its options.
        QObject::connect(toggle.menu, &QMenu::aboutToShow, item,
            [view, item, option] { item->setChecked(view->textCheckingOptions().*option); });
        // Gives the right mark from the start, before the menu has first been shown.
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
    // Takes the titles from the view's action names, so a name of "Typing" gives "Undo Typing"
    // untranslated, and no name gives plain "Undo". An item is enabled if the view names an action
    // or the text document has a step of its own.
    auto updateUndoItems = [view, undo, redo] {
        const QString undoName = view->undoActionName();
        const QString redoName = view->redoActionName();
        undo->setText(undoName.isEmpty() ? vx::localized(QStringLiteral("Undo"))
                                         : vx::localized(QStringLiteral("Undo %1")).arg(undoName));
        redo->setText(redoName.isEmpty() ? vx::localized(QStringLiteral("Redo"))
                                         : vx::localized(QStringLiteral("Redo %1")).arg(redoName));
        undo->setEnabled(!undoName.isEmpty() || view->document()->isUndoAvailable());
        redo->setEnabled(!redoName.isEmpty() || view->document()->isRedoAvailable());
    };
    QObject::connect(edit, &QMenu::aboutToShow, undo, updateUndoItems);
    // A disabled QAction ignores its shortcut, so refreshing only when the menu opens would leave
    // the undo keys dead after a first edit. These connections belong to the document the view has
    // now; one set later would be noticed only when the menu opens.
    QObject::connect(view->document(), &QTextDocument::undoCommandAdded, undo, updateUndoItems);
    QObject::connect(view->document(), &QTextDocument::undoAvailable, undo, updateUndoItems);
    QObject::connect(view->document(), &QTextDocument::redoAvailable, undo, updateUndoItems);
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

namespace
{

    // Changes the point size of every run of the selection (or of what is typed next) by
    // `step`, keeping the runs' different sizes apart; one undo step.
    void changeFontSize(VXTextView *view, double step)
    {
        QTextCursor selection = view->textCursor();
        // Builds a format holding nothing but the new size, so merging it leaves weight, colour
        // and the rest alone. A font sized in pixels reports no positive point size and counts as
        // 12. The result never falls below 1: 12 with a step of -1 gives 11, while 1 stays at 1.
        const auto resized = [step](QTextCharFormat format) {
            const double size = format.font().pointSizeF() > 0 ? format.font().pointSizeF() : 12.0;
            QTextCharFormat change;
            change.setFontPointSize(qMax(1.0, size + step));
            return change;
        };
        if (!selection.hasSelection()) {
            // With nothing selected only the typing format changes, so the text already there
            // keeps its size.
            view->mergeCurrentCharFormat(resized(view->currentCharFormat()));
            return;
        }
        const int start = selection.selectionStart();
        const int end = selection.selectionEnd();
        QTextDocument *document = view->document();
        // The runs first, then the changes, so that each run is measured before any grows.
        QList<std::tuple<int, int, QTextCharFormat>> runs;
        // Starts at the block holding the selection's start, which may begin before it, and stops
        // at the first block that begins at or after its end.
        for (QTextBlock block = document->findBlock(start);
             block.isValid() && block.position() < end; block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Cuts the fragment down to the selection. With 5 to 20 selected, a fragment from
                // 0 to 8 gives 5 to 8, while one from 0 to 4 gives 5 to 4 and is dropped by the
                // test below.
                const int from = qMax(start, fragment.position());
                const int to = qMin(end, fragment.position() + fragment.length());
                if (from < to)
                    runs.append({ from, to, fragment.charFormat() });
            }
        // A separate cursor makes the changes, so the user's selection is not moved.
        QTextCursor edit(document);
        edit.beginEditBlock();
        // The stored positions stay valid throughout, since merging a format adds and removes no
        // characters. Merging during the walk above could instead split or join the very fragments
        // being visited.
        for (const auto &[from, to, format] : runs) {
            edit.setPosition(from);
            edit.setPosition(to, QTextCursor::KeepAnchor);
            edit.mergeCharFormat(resized(format));
        }
        edit.endEditBlock();
    }

} // namespace

void addFontAndTextMenus(QMenu *format, VXTextView *view)
{
    QMenu *font = format->addMenu(vx::localized(QStringLiteral("Font")));
    font->setObjectName(QStringLiteral("fontMenu"));
    QMenu *text = format->addMenu(vx::localized(QStringLiteral("Text")));
    text->setObjectName(QStringLiteral("textMenu"));
    QList<QAction *> items;
    // Runs the change on rich text only.
    const auto rich = [view](auto change) {
        return [view, change] {
            if (!view->isRichText()) {
                QApplication::beep();
                return;
            }
            change();
        };
    };
    items << addItem(font, "orderFrontFontPanel", vx::localized(QStringLiteral("Show Fonts")),
        QKeySequence(Qt::CTRL | Qt::Key_T),
        rich([view] { TextToolbarActions::showFontPanel(view); }));
    font->addSeparator();
    QAction *bold = addItem(
        font, "bold", vx::localized(QStringLiteral("Bold")), QKeySequence::Bold, rich([view] {
            QTextCharFormat change;
            // The current format decides for the whole selection: Bold or heavier turns everything
            // Normal, and anything lighter turns everything Bold, so a mixed selection ends up
            // uniform.
            change.setFontWeight(view->currentCharFormat().fontWeight() >= QFont::Bold
                    ? QFont::Normal
                    : QFont::Bold);
            view->mergeCurrentCharFormat(change);
        }));
    QAction *italic = addItem(
        font, "italic", vx::localized(QStringLiteral("Italic")), QKeySequence::Italic, rich([view] {
            QTextCharFormat change;
            change.setFontItalic(!view->currentCharFormat().fontItalic());
            view->mergeCurrentCharFormat(change);
        }));
    QAction *underline = addItem(font, "underline", vx::localized(QStringLiteral("Underline")),
        QKeySequence::Underline, rich([view] {
            QTextCharFormat change;
            change.setFontUnderline(!view->currentCharFormat().fontUnderline());
            view->mergeCurrentCharFormat(change);
        }));
    items << bold << italic << underline;
    font->addSeparator();
    items << addItem(font, "modifyFontBigger", vx::localized(QStringLiteral("Bigger")),
        QKeySequence(Qt::CTRL | Qt::Key_Plus), rich([view] { changeFontSize(view, 1.0); }));
    items << addItem(font, "modifyFontSmaller", vx::localized(QStringLiteral("Smaller")),
        QKeySequence(Qt::CTRL | Qt::Key_Minus), rich([view] { changeFontSize(view, -1.0); }));
    font->addSeparator();
    items << addItem(font, "orderFrontColorPanel", vx::localized(QStringLiteral("Show Colors")),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        rich([view] { TextToolbarActions::showColorPanel(view); }));
    // Triggering a checkable item flips its mark by itself; the update below sets it again from
    // the actual format whenever the menu opens.
    for (QAction *item : { bold, italic, underline })
        item->setCheckable(true);

    struct Alignment {
        const char *name;
        const char *title;
        Qt::Alignment alignment;
        QKeySequence shortcut;
    };
    // AlignAbsolute makes left and right mean the sides of the page; without it Qt swaps them in
    // right-to-left paragraphs.
    const Alignment alignments[] = {
        { "alignLeft", "Align Left", Qt::AlignLeft | Qt::AlignAbsolute,
            QKeySequence(Qt::CTRL | Qt::Key_BraceLeft) },
        { "alignCenter", "Center", Qt::AlignHCenter, QKeySequence(Qt::CTRL | Qt::Key_Bar) },
        { "alignJustified", "Justify", Qt::AlignJustify, QKeySequence() },
        { "alignRight", "Align Right", Qt::AlignRight | Qt::AlignAbsolute,
            QKeySequence(Qt::CTRL | Qt::Key_BraceRight) },
    };
    for (const Alignment &entry : alignments) {
        // Copied for the lambda, as the table is gone by the time the item is triggered.
        const Qt::Alignment alignment = entry.alignment;
        items << addItem(text, entry.name, vx::localized(QString::fromLatin1(entry.title)),
            entry.shortcut, rich([view, alignment] { view->setAlignment(alignment); }));
    }

    // The lambda copies the list of items, so it must be made after the last one has been added; a
    // later item would never be enabled or disabled with the others.
    auto update = [view, items, bold, italic, underline] {
        for (QAction *item : items)
            item->setEnabled(view->isRichText());
        const QTextCharFormat format = view->currentCharFormat();
        bold->setChecked(format.fontWeight() >= QFont::Bold);
        italic->setChecked(format.fontItalic());
        underline->setChecked(format.fontUnderline());
    };
    // Disabled items would not take their keys: plain text keeps them enabled until a menu
    // shows them, and the change itself beeps.
    QObject::connect(format, &QMenu::aboutToShow, font, update);
    // The Font menu refreshes on its own opening too, so its marks are current even if the format
    // changed after the outer menu was shown.
    QObject::connect(font, &QMenu::aboutToShow, font, update);
    // Enables the items whatever the kind of text, which leaves the check in rich() as the one
    // thing that keeps these shortcuts from formatting plain text.
    const auto enableKeys = [items] {
        for (QAction *item : items)
            item->setEnabled(true);
    };
    QObject::connect(font, &QMenu::aboutToHide, font, enableKeys);
    QObject::connect(format, &QMenu::aboutToHide, font, enableKeys);
}

QAction *addRulerItem(QMenu *menu, VXTextView *view)
{
    // Created without a title because update() below supplies it.
    QAction *item = addItem(
        menu, "toggleRuler", QString(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), [view] {
            // A view that does not use a ruler is left as it is, so the item cannot switch on a
            // ruler for it.
            if (view->usesRuler())
                view->setRulerVisible(!view->isRulerVisible());
        });
    auto update = [view, item] {
        // Both conditions count: a view may have its ruler set visible while not using one, and
        // the title then still offers to show it.
        const bool shown = view->usesRuler() && view->isRulerVisible();
        item->setText(
            vx::localized(shown ? QStringLiteral("Hide Ruler") : QStringLiteral("Show Ruler")));
        item->setEnabled(view->usesRuler());
    };
    QObject::connect(menu, &QMenu::aboutToShow, item, update);
    // The ruler can also be switched from elsewhere, and this keeps the title right without
    // waiting for the menu to open.
    QObject::connect(view, &VXTextView::rulerChanged, item, update);
    // Needed once here, or the item would have an empty title until the first signal.
    update();
    return item;
}

} // namespace TextMenus
