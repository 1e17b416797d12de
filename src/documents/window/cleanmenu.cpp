/*
 * Fills a menu with the cleaners of the library's "Library" list and applies the chosen one to a
 * text view. A notification that the library changed only sets a flag; the work happens when the
 * menu is about to show and the flag is still set. Each rebuilt action holds its token, and
 * triggering it looks up the text view at that moment, so the target is the window in use then and
 * not at build time.
 */
#include "src/documents/window/cleanmenu.h"

#include "src/documents/textview/vxtextview.h"
#include "src/documents/window/vxeditwindow.h"

#include "model/clientcleanerlibrary.h"
#include "platform/core/menutext.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"

#include <QApplication>
#include <QCollator>
#include <QMenu>
#include <QRegularExpression>

#include <algorithm>

namespace
{

// Sorts after every ordinary name, even one that begins with "z".
const QString SortLastPrefix = QStringLiteral("zzzzzzzzzzzzzzzz ");

// Keys, not the names themselves, are compared, so a cleaner named "#Notes" sorts as
// "zzzzzzzzzzzzzzzz #Notes" and lands after the ordinary names.
QString sortKey(const QString &token)
{
    const QString name = ClientCleanerLibrary::sharedInstance().nameForToken(token);
    if (ClientCleanerLibrary::tokenIsSeparator(token) || name.startsWith(QLatin1String("-a:"))
        || name.startsWith(QLatin1String("$$")) || name.startsWith(u'#'))
        return SortLastPrefix + name;
    return name;
}

// Compares runs of digits by their value ("item9" before "item10") and the rest through the
// collator: not every collator of the platform has a numeric mode.
int naturalCompare(const QCollator &collator, const QString &a, const QString &b)
{
    static const QRegularExpression pieces(QStringLiteral("\\d+|\\D+"));
    auto left = pieces.globalMatch(a);
    auto right = pieces.globalMatch(b);
    while (left.hasNext() && right.hasNext()) {
        const QString x = left.next().captured();
        const QString y = right.next().captured();
        const bool numbers = x[0].isDigit() && y[0].isDigit();
        int order = 0;
        if (numbers) {
            // Leading zeros are dropped so that "007" and "7" tie; the "|$" makes a run of zeros
            // match at its end and become empty instead of finding nothing.
            const QString xs = x.mid(x.indexOf(QRegularExpression(QStringLiteral("[^0]|$"))));
            const QString ys = y.mid(y.indexOf(QRegularExpression(QStringLiteral("[^0]|$"))));
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order as text: "9" against "10" is 1 digit against 2, giving -1. No conversion to an
            // integer means long runs cannot overflow.
            order = xs.size() != ys.size() ? (xs.size() < ys.size() ? -1 : 1) : xs.compare(ys);
        } else {
            order = collator.compare(x, y);
        }
        if (order != 0)
            return order;
    }
    // All shared pieces were equal, so the text with pieces left over comes second: "item" before
    // "item2".
    return left.hasNext() ? 1 : (right.hasNext() ? -1 : 0);
}

} // namespace

CleanMenu::CleanMenu(QMenu *menu)
    : QObject(menu)
    , m_menu(menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CleanMenu::menuNeedsUpdate);
    // The callback holds a guarded pointer, so a notification delivered after this object is gone
    // does nothing.
    QPointer<CleanMenu> self = this;
    m_libraryObserver = vx::DistributedNotificationCenter::shared().observe(
        VXCleanerLibraryChangedNotification, QString(), [self](const auto &) {
            if (self)
                self->libraryChanged();
        });
}

CleanMenu::~CleanMenu()
{
    if (m_libraryObserver)
        vx::DistributedNotificationCenter::shared().removeObserver(m_libraryObserver);
}

QStringList CleanMenu::sortedTokens(const QStringList &tokens)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<std::pair<QString, QString>> keyed;
    for (const QString &token : tokens)
        keyed.append({ sortKey(token), token });
    // A stable sort keeps tokens with equal keys in library order. Keys are computed once
    // beforehand, which saves a library lookup in each comparison.
    std::stable_sort(keyed.begin(), keyed.end(), [&collator](const auto &a, const auto &b) {
        return naturalCompare(collator, a.first, b.first) < 0;
    });
    QStringList sorted;
    for (const auto &entry : keyed)
        sorted.append(entry.second);
    return sorted;
}

void CleanMenu::menuNeedsUpdate()
{
    // The sort default is read only during a rebuild, so a change to it shows once
    // setNeedsRefresh(true) or a library change has brought one about.
    if (!m_needsRefresh || !m_menu)
        return;
    ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    QStringList tokens = library.namedList(QStringLiteral("Library"));
    if (vx::UserDefaults::standard().boolForKey(SortedLibraryKey))
        tokens = sortedTokens(tokens);
    m_menu->clear();
    for (const QString &token : std::as_const(tokens)) {
        if (ClientCleanerLibrary::tokenIsSeparator(token)) {
            m_menu->addSeparator();
            continue;
        }
        if (ClientCleanerLibrary::tokenIsLabel(token))
            continue;
        QAction *item = m_menu->addAction(vx::menuText(library.nameForToken(token)));
        item->setData(token);
        connect(item, &QAction::triggered, this, [this, token] { cleanTextWith(token); });
    }
    // Cleared before the signal, so a slot that asks for another refresh is not overruled.
    m_needsRefresh = false;
    emit menuRebuilt();
}

void CleanMenu::cleanTextWith(const QString &token)
{
    VXTextView *editor = currentTextEditor();
    if (!token.isEmpty() && editor)
        editor->applyCleaner(token);
}

VXTextView *CleanMenu::currentTextEditor()
{
    // The active window may be a dialog or there may be none; the loop below then settles for the
    // last edit window in Qt's list, whose order is not the stacking order.
    if (auto *main = qobject_cast<VXEditWindow *>(QApplication::activeWindow()))
        if (main->mainTextView())
            return main->mainTextView();
    VXTextView *last = nullptr;
    bool found = false;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *edit = qobject_cast<VXEditWindow *>(window)) {
            last = edit->mainTextView();
            found = true;
        }
    }
    return found ? last : nullptr;
}
