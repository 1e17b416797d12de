/*
 * Maps a toolbar item's command word to work on the text view it is given. perform compares the
 * word with the ones it knows, calls the view, a shared panel, the speaker or the application
 * delegate, and answers whether the word was its own. Font and colour choices go through
 * replaceable choosers kept in function-local statics, with Qt's modal dialogs as the fallback. A
 * choice comes back as an optional, so a cancelled dialog leaves the view untouched.
 */
#include "src/documents/window/texttoolbaractions.h"

#include "src/documents/checking/textspeaker.h"
#include "src/documents/find/textfinderpanel.h"
#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/documenttoolbar.h"
#include "src/documents/window/toolbarcustomizationpalette.h"

#include "model/appservices.h"
#include "platform/core/log.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QToolBar>

namespace TextToolbarActions
{

namespace
{

    // Returns a reference, so setFontChooser assigns the very object that chooseFont reads. It
    // starts out as an empty function, which tests false there.
    FontChooser &fontChooser()
    {
        static FontChooser chooser;
        return chooser;
    }

    ColorChooser &colorChooser()
    {
        static ColorChooser chooser;
        return chooser;
    }

    // An empty result means the user cancelled. The flag is needed because QFontDialog::getFont
    // returns the initial font on cancel, which can't be told from choosing that same font.
    std::optional<QFont> chooseFont(const QFont &current, QWidget *parent)
    {
        if (const FontChooser &chooser = fontChooser())
            return chooser(current, parent);
        bool chosen = false;
        const QFont font = QFontDialog::getFont(&chosen, current, parent);
        return chosen ? std::optional<QFont>(font) : std::nullopt;
    }

    // Works like chooseFont, but no flag is needed: QColorDialog::getColor returns an invalid
    // colour when it is cancelled.
    std::optional<QColor> chooseColor(const QColor &current, QWidget *parent)
    {
        if (const ColorChooser &chooser = colorChooser())
            return chooser(current, parent);
        const QColor color = QColorDialog::getColor(current, parent);
        return color.isValid() ? std::optional<QColor>(color) : std::nullopt;
    }

    void performClipboard(const QString &argument, VXTextView *view)
    {
        if (argument == QLatin1String("cut")) {
            view->cut();
        } else if (argument == QLatin1String("copy")) {
            view->copy();
        } else if (argument == QLatin1String("paste")) {
            view->paste();
        } else if (argument == QLatin1String("copyall")) {
            // copy works on the selection, so everything is selected first; nothing here puts the
            // earlier selection back.
            view->selectAll();
            view->copy();
        }
    }

    // The item's parent tells which toolbar it sits in. When the parent is not a QToolBar, the
    // manager is asked for the toolbar of the view's window; the palette's run accepts null and
    // then does nothing.
    void customizeToolbar(const DocumentToolbarItem *item, VXTextView *view)
    {
        DocumentToolbar &manager = DocumentToolbar::shared();
        auto *toolbar = qobject_cast<QToolBar *>(item->parent());
        ToolbarCustomizationPalette::run(
            manager, toolbar ? toolbar : manager.toolbarInWindow(view->window()));
    }

} // namespace

void setFontChooser(FontChooser chooser)
{
    fontChooser() = std::move(chooser);
}

void setColorChooser(ColorChooser chooser)
{
    colorChooser() = std::move(chooser);
}

// The method is looked up by name at run time, so it must be a slot or Q_INVOKABLE. The message is
// logged both when the installed services are absent or not a QObject and when the call can't be
// made.
void sendToApplicationDelegate(const char *method)
{
    auto *delegate = dynamic_cast<QObject *>(VXApplicationServices::installed().get());
    if (!delegate || !QMetaObject::invokeMethod(delegate, method))
        vx::log("No application to show the cleaner editor (%@)", QString::fromLatin1(method));
}

void showFontPanel(VXTextView *view)
{
    if (const std::optional<QFont> font = chooseFont(view->currentFont(), view->window()))
        view->setCurrentFont(*font);
}

void showColorPanel(VXTextView *view)
{
    if (const std::optional<QColor> color = chooseColor(view->textColor(), view->window()))
        view->setTextColor(*color);
}

bool perform(const DocumentToolbarItem *item, VXTextView *view)
{
    return perform(item, view, QGuiApplication::queryKeyboardModifiers());
}

// True means the command word is known here, not that something changed: "find" and an unknown
// clipboard argument also give true. Taking the modifiers as a parameter lets a caller state them
// without a key being held.
bool perform(const DocumentToolbarItem *item, VXTextView *view, Qt::KeyboardModifiers modifiers)
{
    const QString action = item->command();
    if (action == QLatin1String("clipboard")) {
        performClipboard(item->myArgument(), view);
    } else if (action == QLatin1String("undo")) {
        view->undo();
    } else if (action == QLatin1String("redo")) {
        view->redo();
    } else if (action == QLatin1String("findpanel")) {
        TextFinderPanel::shared().showFindPanel();
    } else if (action == QLatin1String("find")) {
        // The search field item does its work itself.
    } else if (action == QLatin1String("speak")) {
        // This tests only the Alt bit, so Alt together with Shift also stops the speech.
        if (modifiers & Qt::AltModifier)
            TextSpeaker::shared().stopSpeaking();
        else
            TextSpeaker::shared().startSpeaking(view);
    } else if (action == QLatin1String("fonts")) {
        showFontPanel(view);
    } else if (action == QLatin1String("colors")) {
        showColorPanel(view);
    } else if (action == QLatin1String("spell")) {
        view->showGuessPanel();
    } else if (action == QLatin1String("cceditor")) {
        sendToApplicationDelegate("editCustomCleaners");
    } else if (action == QLatin1String("editgroups")) {
        sendToApplicationDelegate("editCustomGroups");
    } else if (action == QLatin1String("customize")) {
        customizeToolbar(item, view);
    } else {
        return false;
    }
    return true;
}

} // namespace TextToolbarActions
