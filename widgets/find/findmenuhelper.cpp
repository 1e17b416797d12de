/*
 * Fills the find menus when they open and applies the chosen entry through the delegate.
 * menuNeedsUpdate() first records which field is being edited and then rebuilds the menu; each
 * entry carries its content in QAction::data(), which the selection methods read back. The insert
 * menu uses the recorded field twice, to choose between the find and replace rows and to decide
 * where the text goes, so menuNeedsUpdate() has to run before a menu takes the focus. Saving a
 * pattern takes a detour through a naming sheet, whose result comes back later in sheetDidEnd().
 */
#include "widgets/find/findmenuhelper.h"

#include "widgets/find/textfinderhistory.h"
#include "widgets/find/textfinderoptionshelper.h"

#include "common/foundation/textfinderparams.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/propertylist.h"
#include "platform/core/stringstable.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

VXGrepNamer::VXGrepNamer(QWidget *parent)
    : QDialog(parent)
    , m_titleField(new QLineEdit(this))
    , m_grepField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("GrepNamer"));
    setWindowTitle(vx::localized(QStringLiteral("Save Regular Expression")));
    m_titleField->setObjectName(QStringLiteral("title"));
    m_grepField->setObjectName(QStringLiteral("grepString"));
    auto *layout = new QFormLayout(this);
    layout->addRow(vx::localized(QStringLiteral("Name:")), m_titleField);
    layout->addRow(vx::localized(QStringLiteral("Pattern:")), m_grepField);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Both buttons end in done(), which emits finished() with the code that sheetDidEnd() tests.
    // Escape goes through QDialog::reject() and gives 0 as well.
    connect(buttons, &QDialogButtonBox::accepted, this, &VXGrepNamer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VXGrepNamer::cancel);
    layout->addRow(buttons);
}

QString VXGrepNamer::title() const
{
    return m_titleField->text();
}

void VXGrepNamer::setTitle(const QString &title)
{
    m_titleField->setText(title);
}

QString VXGrepNamer::grepString() const
{
    return m_grepField->text();
}

void VXGrepNamer::setGrepString(const QString &grepString)
{
    m_grepField->setText(grepString);
}

// The menus are held in QPointers and turn null when they are deleted. The delegate is a plain
// pointer, so it must outlive this object.
FindMenuHelper::FindMenuHelper(QMenu *historyMenu, QMenu *grepMenu, QMenu *insertMenu,
    TextFinderOptionsHelperDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_historyMenu(historyMenu)
    , m_grepMenu(grepMenu)
    , m_insertMenu(insertMenu)
    , m_delegate(delegate)
{
}

// The parent must not be null, since its style supplies the icons, and it owns both menus and
// buttons. The menus come back empty and unconnected: the caller has to see that menuNeedsUpdate()
// is called when they open.
FindMenuHelper::MenuButtons FindMenuHelper::makeMenuButtons(QWidget *parent)
{
    const auto menu = [parent](const char *name) {
        auto *made = new QMenu(parent);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    const auto button = [parent](const char *name, const QString &tip, QMenu *opens,
                            QStyle::StandardPixmap icon) {
        auto *made = new QToolButton(parent);
        made->setObjectName(QString::fromLatin1(name));
        made->setToolTip(tip);
        made->setIcon(parent->style()->standardIcon(icon));
        made->setMenu(opens);
        made->setPopupMode(QToolButton::InstantPopup);
        made->setAutoRaise(true);
        // Reached by Tab like the field they belong to; Space opens the menu.
        made->setFocusPolicy(Qt::TabFocus);
        made->setAccessibleName(tip);
        return made;
    };
    MenuButtons made {};
    made.historyMenu = menu("historyMenu");
    made.grepMenu = menu("grepMenu");
    made.insertMenu = menu("insertMenu");
    made.historyButton = button("historyButton", vx::localized(QStringLiteral("Recent Searches")),
        made.historyMenu, QStyle::SP_FileDialogDetailedView);
    made.grepButton
        = button("grepButton", vx::localized(QStringLiteral("Saved Regular Expressions")),
            made.grepMenu, QStyle::SP_DialogSaveButton);
    made.insertButton
        = button("insertSpecialButton", vx::localized(QStringLiteral("Insert Special Character")),
            made.insertMenu, QStyle::SP_FileDialogListView);
    return made;
}

const QVariantMap &FindMenuHelper::insertTable()
{
    // An empty result is kept too, so a resource missing at the first call is not looked for
    // again.
    static const QVariantMap table = [] {
        const QString path = vx::Bundle::main().pathForResource(
            QStringLiteral("TextFinderInsertData"), QStringLiteral("plist"));
        return path.isEmpty() ? QVariantMap() : vx::PropertyList::readFile(path).toMap();
    }();
    return table;
}

void FindMenuHelper::menuNeedsUpdate(QMenu *menu, const QVariantMap &options)
{
    if (!menu)
        return;
    // A menu that opens takes the focus: remember which field was being edited.
    m_editingField = nullptr;
    // Since the field was reset first, a menu opened from elsewhere leaves no stale field behind,
    // and an insertion then falls back to the find field.
    if (m_delegate) {
        if (m_delegate->replaceField() && m_delegate->replaceField()->hasFocus())
            m_editingField = m_delegate->replaceField();
        else if (m_delegate->findField() && m_delegate->findField()->hasFocus())
            m_editingField = m_delegate->findField();
    }
    const bool isHistory = menu == m_historyMenu;
    const bool isGrep = menu == m_grepMenu;
    if (isHistory) {
        // clear() deletes the actions the menu owns and their connections with them, so reopening
        // does not pile up entries or handlers.
        menu->clear();
        // Each entry shows its find and replace texts when pointed at.
        menu->setToolTipsVisible(true);
        QList<QAction *> items = TextFinderHistory::shared().menuItemsArray(menu);
        if (items.isEmpty()) {
            QAction *none = menu->addAction(vx::localized(QStringLiteral("No search history")));
            none->setObjectName(QStringLiteral("noSearchHistory"));
            none->setEnabled(false);
        }
        for (QAction *item : items) {
            connect(item, &QAction::triggered, this,
                [this, item] { updateWithHistoryMenuSelection(item); });
            menu->addAction(item);
        }
    } else if (isGrep) {
        menu->clear();
        for (QAction *item : TextFinderGrepMenu::shared().menuItemsArray(menu)) {
            // Separators come in the same list; they are added in their place but trigger nothing.
            if (!item->isSeparator())
                connect(item, &QAction::triggered, this,
                    [this, item] { updateWithGrepMenuSelection(item); });
            menu->addAction(item);
        }
    } else if (menu == m_insertMenu && !options.isEmpty()) {
        // A map without "type" reads as 0 and gets the textual rows. Empty options do not get this
        // far and leave the insert menu as it was.
        if (options.value(QStringLiteral("type")).toLongLong() == 0)
            buildTextualInsertMenu(menu);
        else
            buildRegexInsertMenu(menu);
    }
    if (isHistory || isGrep) {
        // Starting from the application's menu font and not from the menu's own keeps the size
        // stable: 10 points give 9 at every opening, not 9, then 8.
        QFont font = QApplication::font("QMenu");
        font.setPointSizeF(font.pointSizeF() > 1 ? font.pointSizeF() - 1 : font.pointSizeF());
        menu->setFont(font);
    }
}

void FindMenuHelper::updateWithHistoryMenuSelection(QAction *item)
{
    const QVariantMap entry = item ? item->data().toMap() : QVariantMap();
    if (m_delegate) {
        const TextFinderParams params(entry);
        m_delegate->setFindString(params.findValue());
        // An entry without a replacement leaves the text in the replace field alone, while the
        // settings below are always overwritten.
        if (!params.replaceValue().isEmpty())
            m_delegate->setReplaceString(params.replaceValue());
        m_delegate->setFindType(params.searchType());
        m_delegate->setGranularity(params.searchGranularity());
        m_delegate->setIgnoreCase(params.searchIgnoreCase());
        m_delegate->setRegexFlags(params.searchRegexFlags());
    }
    vx::log("Set Find Params: %@", entry);
}

void FindMenuHelper::updateWithGrepMenuSelection(QAction *item)
{
    if (!item)
        return;
    const int tag = findMenuItemTag(item);
    // Clearing comes before the delegate check because it touches only the shared store and works
    // without a delegate.
    if (tag == TextFinderGrepMenu::ClearTag) {
        TextFinderGrepMenu::shared().clearAll();
        return;
    }
    if (!m_delegate)
        return;
    if (tag == TextFinderGrepMenu::SaveTag) {
        // One naming sheet at a time: while it is open, choosing Save again does nothing.
        if (m_namer)
            return;
        m_namer = new VXGrepNamer(m_delegate->parentWindow());
        m_namer->setGrepString(m_delegate->findString());
        m_namer->setWindowModality(Qt::WindowModal);
        VXGrepNamer *namer = m_namer;
        connect(namer, &QDialog::finished, this,
            [this, namer](int result) { sheetDidEnd(namer, result); });
        // open() returns at once, so nothing is saved yet; finished() delivers the result to
        // sheetDidEnd().
        namer->open();
        return;
    }
    // Any other entry is a saved pattern. It replaces only the find text; the find type and the
    // other options stay as they are.
    m_delegate->setFindString(GrepItem::itemFromDictionary(item->data().toMap()).findValue);
}

void FindMenuHelper::sheetDidEnd(VXGrepNamer *namer, int returnCode)
{
    if (!namer)
        return;
    // 1 is the code of VXGrepNamer::accept(); any other code discards the name and the pattern.
    if (returnCode == 1)
        TextFinderGrepMenu::shared().addGrepString(namer->grepString(), namer->title());
    // The deletion below is deferred, so the QPointer would not turn null yet. Clearing it here
    // lets the next Save open a new sheet straight away.
    if (m_namer == namer)
        m_namer = nullptr;
    namer->hide();
    // This runs inside the sheet's own finished() signal, where deleting it directly would destroy
    // the sender in the middle of its emission.
    namer->deleteLater();
}

void FindMenuHelper::buildTextualInsertMenu(QMenu *menu)
{
    buildInsertMenu(menu, QStringLiteral("textual"));
}

void FindMenuHelper::buildRegexInsertMenu(QMenu *menu)
{
    // The recorded field counts as well, because the focus may already have left the replace
    // field. Without a delegate or a replace field the find rows are used.
    const bool replacing = m_delegate && m_delegate->replaceField()
        && (m_delegate->replaceField()->hasFocus() || m_editingField == m_delegate->replaceField());
    buildInsertMenu(
        menu, replacing ? QStringLiteral("regex-replace") : QStringLiteral("regex-find"));
}

void FindMenuHelper::buildInsertMenu(QMenu *menu, const QString &type)
{
    if (!menu)
        return;
    menu->clear();
    // A type the table does not know gives an empty list, and the menu ends up empty.
    const QVariantList rows = insertTable().value(type).toList();
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        const QString name = row.value(QStringLiteral("name")).toString();
        if (name == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(vx::localized(name));
        // The whole row travels with the action, so insertCharacterMenuSelection() needs no second
        // lookup in the table.
        item->setData(row);
        int level = 1;
        if (row.value(QStringLiteral("special")).toString() == QLatin1String("header")) {
            item->setEnabled(false);
            level = 0;
        } else {
            connect(item, &QAction::triggered, this,
                [this, item] { insertCharacterMenuSelection(item); });
        }
        // An explicit level wins over both defaults, even for a header. A plain row has level 1
        // and is set in by 4 spaces, a row with level 2 by 8, a header by none.
        if (row.contains(QStringLiteral("level")))
            level = row.value(QStringLiteral("level")).toInt();
        // Menus have no indentation of their own: items of a heading are set in.
        if (level > 0)
            item->setText(QString(level * 4, u' ') + item->text());
        item->setProperty("indentationLevel", level);
    }
}

void FindMenuHelper::insertCharacterMenuSelection(QAction *item)
{
    if (!m_delegate || !item)
        return;
    QLineEdit *findField = m_delegate->findField();
    QLineEdit *replaceField = m_delegate->replaceField();
    QLineEdit *editor = nullptr;
    // The field with the focus comes first, then the recorded one, provided it is still one of the
    // delegate's two fields.
    if (replaceField && replaceField->hasFocus())
        editor = replaceField;
    else if (findField && findField->hasFocus())
        editor = findField;
    else if (m_editingField && (m_editingField == findField || m_editingField == replaceField))
        editor = m_editingField;
    if (!editor) {
        editor = findField;
        if (!editor)
            return;
        // With no field being edited the text is appended to the find field. Dropping the
        // selection and moving to the end keeps insert() from replacing what is already there.
        editor->setFocus(Qt::OtherFocusReason);
        editor->deselect();
        editor->end(false);
    }
    const QVariantMap row = item->data().toMap();
    const QString special = row.value(QStringLiteral("special")).toString();
    QString text;
    // A group wraps the selection: with "(" and ")" as its tags, a selected "ab" becomes "(ab)",
    // and without a selection "()" is inserted.
    if (special == QLatin1String("group")) {
        text = row.value(QStringLiteral("tag-open")).toString() + editor->selectedText()
            + row.value(QStringLiteral("tag-close")).toString();
    } else if (!special.isEmpty() || !row.contains(QStringLiteral("value"))) {
        // Headers, other special rows and rows without a value insert nothing.
        return;
    } else {
        text = row.value(QStringLiteral("value")).toString();
    }
    // insert() replaces the selected text, which is why the group case above has to carry the
    // selection along in its own text.
    editor->insert(text);
}
