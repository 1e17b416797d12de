/*
 * Puts a keyboard letter on menu items just while their menu shows. One shared event filter is
 * installed on the bar and on the submenus reached from it: a menu's Show event marks its items,
 * its Hide event restores them. What is needed to restore an item lies in dynamic properties of
 * the item itself, so the filter keeps no state per menu. The text functions stop at the tab, so a
 * key's name is neither read nor marked.
 */
#include "platform/gui/menumnemonics.h"

#include <QAction>
#include <QActionEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidgetAction>

namespace vx
{

namespace
{

    // The item's own text while the menu shows a text with a mnemonic, and that shown text.
    const char *OwnTextProperty = "vxTextWithoutMnemonic";
    const char *ShownTextProperty = "vxTextWithMnemonic";

    // The end of the part of a menu text that can hold a mnemonic: before a tab and a key.
    qsizetype labelEnd(const QString &text)
    {
        const qsizetype tab = text.indexOf(u'\t');
        return tab < 0 ? text.size() : tab;
    }

    // Positions of the letters that start a word, then of the others; "&&" is skipped.
    QList<qsizetype> candidatePositions(const QString &text)
    {
        // "Save as" gives the word starts 0 and 5, then 1, 2, 3 and 6.
        QList<qsizetype> wordStarts;
        QList<qsizetype> others;
        const qsizetype end = labelEnd(text);
        bool inWord = false;
        for (qsizetype i = 0; i < end; ++i) {
            const QChar c = text[i];
            // A shown "&" ends the word, so in "R&&D" both R and D are word starts.
            if (c == u'&' && i + 1 < end && text[i + 1] == u'&') {
                ++i;
                inWord = false;
                continue;
            }
            if (c.isLetter())
                (inWord ? others : wordStarts).append(i);
            // Digits and apostrophes continue a word: the t of "Don't" is no word start.
            inWord = c.isLetterOrNumber() || c == u'\'';
        }
        return wordStarts + others;
    }

    class MnemonicGiver : public QObject
    {
    public:
        static MnemonicGiver &instance()
        {
            // Never deleted, so it outlasts the menus it watches, even late in shutdown.
            static auto *giver = new MnemonicGiver;
            return *giver;
        }

        void watch(QObject *menuOrBar)
        {
            // Installing again moves the filter to the front; it is never installed twice.
            menuOrBar->installEventFilter(this);
            const QWidget *widget = qobject_cast<QWidget *>(menuOrBar);
            if (!widget)
                return;
            for (const QAction *item : widget->actions()) {
                if (QMenu *menu = item->menu())
                    watch(menu);
            }
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            switch (event->type()) {
            case QEvent::ActionAdded:
                if (QMenu *menu = static_cast<QActionEvent *>(event)->action()->menu())
                    watch(menu);
                break;
            case QEvent::Show:
                // The bar is watched as well, for added menus; the cast gives null for it, so
                // showing it marks nothing.
                if (auto *menu = qobject_cast<QMenu *>(watched))
                    mark(menu);
                break;
            case QEvent::Hide:
                if (auto *menu = qobject_cast<QMenu *>(watched))
                    unmark(menu);
                break;
            default:
                break;
            }
            // The event still reaches the menu, which has to handle it as usual.
            return false;
        }

    private:
        static bool takesMnemonic(const QAction *item)
        {
            // A hidden item gets no letter and does not reserve its own either.
            return !item->isSeparator() && item->isVisible() && !item->text().isEmpty()
                && !qobject_cast<const QWidgetAction *>(item);
        }

        void mark(QMenu *menu)
        {
            // Letters the items already have are gathered first, so an earlier item cannot take a
            // later one's: beside "&Stop", "Save" becomes "S&ave".
            const QList<QAction *> items = menu->actions();
            QSet<QChar> taken;
            for (const QAction *item : items) {
                if (!takesMnemonic(item))
                    continue;
                if (const QChar letter = menuMnemonic(item->text()); !letter.isNull())
                    taken.insert(letter);
            }
            for (QAction *item : items) {
                // Catches a submenu that was set on an item after the item was added.
                if (QMenu *submenu = item->menu())
                    watch(submenu);
                if (!takesMnemonic(item))
                    continue;
                const QString own = item->text();
                // This also passes over an item still marked from an earlier Show, so its saved
                // text is not replaced by the marked one.
                if (!menuMnemonic(own).isNull())
                    continue;
                const QString shown = withMenuMnemonic(own, taken);
                if (shown == own)
                    continue;
                // The next item must avoid this letter too: two items "Copy" become "&Copy" and
                // "C&opy".
                taken.insert(menuMnemonic(shown));
                item->setProperty(OwnTextProperty, own);
                item->setProperty(ShownTextProperty, shown);
                item->setText(shown);
            }
        }

        static void unmark(QMenu *menu)
        {
            for (QAction *item : menu->actions()) {
                const QVariant own = item->property(OwnTextProperty);
                if (!own.isValid())
                    continue;
                // A text the program set while the menu showed is kept.
                if (item->text() == item->property(ShownTextProperty).toString())
                    item->setText(own.toString());
                // An invalid value removes the property, so a later hide does not bring back an
                // outdated text.
                item->setProperty(OwnTextProperty, QVariant());
                item->setProperty(ShownTextProperty, QVariant());
            }
        }
    };

} // namespace

QChar menuMnemonic(const QString &text)
{
    const qsizetype end = labelEnd(text);
    for (qsizetype i = 0; i + 1 < end; ++i) {
        if (text[i] != u'&')
            continue;
        // Both characters are skipped, so "R&&&D" yields d, from the third "&".
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

QString withMenuMnemonic(const QString &text, const QSet<QChar> &taken)
{
    if (!menuMnemonic(text).isNull())
        return text;
    for (const qsizetype position : candidatePositions(text)) {
        if (taken.contains(text[position].toLower()))
            continue;
        // With o taken, "Open\tCtrl+O" becomes "O&pen\tCtrl+O".
        QString marked = text;
        marked.insert(position, u'&');
        return marked;
    }
    return text;
}

void giveMenuMnemonics(QMenuBar *menuBar)
{
    if (menuBar)
        MnemonicGiver::instance().watch(menuBar);
}

} // namespace vx
