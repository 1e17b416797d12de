/*
 * Builds the editing panel of a step from the "parameter_info" rows of its catalogue entry and
 * keeps the panel and the step in agreement. A user's edit goes through setParameter into the
 * step; the step's change notice comes back to refreshBindings, which passes each stored value to
 * the function its control registered with bind. m_refreshing is set during that pass, so signals
 * from widgets being filled are not written back as edits. The entry and the delegate have to be
 * set before view() is first called, because that call builds the controls, connects to the step
 * and fills them in. ApplyCleanerStepEditor changes only how the title is made.
 */
#include "src/editor/steps/stepeditor.h"

#include "common/foundation/dictionaryutilities.h"
#include "common/foundation/supportfolder.h"
#include "model/clientcleanerlibrary.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/workspace.h"
#include "src/editor/steps/stepbox.h"
#include "src/editor/steps/stepcatalogue.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace
{

QStringList sortedCaseInsensitive(QStringList list)
{
    list.sort(Qt::CaseInsensitive);
    return list;
}

QString workflowsFolder()
{
    return DirectoryLocations::applicationSupportSubDirectory(QStringLiteral("Workflows"));
}

QColor toQColor(const vx::Color &color)
{
    // The components are read only after conversion to calibrated RGB, because the stored colour
    // may be in another colour space.
    const vx::Color rgb = color.toCalibratedRgb();
    return QColor::fromRgbF(
        float(rgb.red()), float(rgb.green()), float(rgb.blue()), float(rgb.alpha()));
}

// A combo box whose items carry the stored values; an unknown stored value is shown as an
// extra item so that nothing is silently changed.
void selectValue(QComboBox *combo, const QVariant &value)
{
    // Values are compared as text, so a stored "3" finds the item that carries the number 3.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toString() == value.toString()) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // The extra item carries the value as its data, so the next refresh with the same value finds
    // it and adds no second one.
    combo->addItem(value.toString(), value);
    combo->setCurrentIndex(combo->count() - 1);
}

// Shows the cleaner a step applies. Older steps hold the cleaner's name rather than its token:
// that name still picks its cleaner's item, without rewriting the step. A cleaner outside the
// list is shown by its name as an extra item, never by its raw token.
void selectCleaner(QComboBox *combo, const QString &value)
{
    const ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    // The value is tried as a token first and as a name second, so a token match wins where both
    // would fit. An empty value finds the "None" item that makeCleanerControl puts first.
    for (const QString &candidate : { value, library.tokenForName(value) }) {
        const int index = combo->findData(candidate);
        if (index >= 0) {
            combo->setCurrentIndex(index);
            return;
        }
    }
    combo->addItem(library.nameForToken(value), value);
    combo->setCurrentIndex(combo->count() - 1);
}

} // namespace

// An empty name becomes the basic one. The name decides in loadView between the notice and the
// form, and it is also the object name of the form.
StepEditor::StepEditor(const QString &nibName, QObject *parent)
    : QObject(parent)
    , m_nibName(nibName.isEmpty() ? StepCatalogue::BasicNibName : nibName)
{
}

StepEditor::~StepEditor()
{
    // The panel lives in the box's view, which may be gone already.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget *StepEditor::view()
{
    // The view is made on first request. loadView registers the bindings, so it has to run before
    // awakeFromNib, which fills the controls through them.
    if (!m_view) {
        m_view = loadView();
        awakeFromNib();
    }
    return m_view;
}

QVariantMap StepEditor::parameters() const
{
    return m_delegate ? m_delegate->parameters() : QVariantMap();
}

void StepEditor::setParameter(const QString &key, const QVariant &value)
{
    // While controls are being filled their signals arrive here too, and this test stops them from
    // changing the step.
    if (m_refreshing || !m_delegate)
        return;
    // An unchanged value is not written, so it causes no change notice. A key the step lacks
    // yields an invalid variant, which differs from 0 and from an empty text, so those are still
    // written for it.
    if (m_delegate->parameters().value(key) == value)
        return;
    m_delegate->atom()->setParamValue(value, key);
}

QString StepEditor::calculateTitle(const QString &identifier) const
{
    // The plain name, whatever the parameters hold. ApplyCleanerStepEditor falls back to this when
    // no cleaner is chosen.
    return StepCatalogue::localizedActionName(identifier);
}

QStringList StepEditor::fontArray()
{
    // Family and style as one name, the closest this desktop has to a font's own name.
    QStringList names;
    for (const QString &family : QFontDatabase::families())
        for (const QString &style : QFontDatabase::styles(family))
            names << family + QLatin1Char('-') + QString(style).remove(QLatin1Char(' '));
    // Spaces are taken out of the style but kept in the family: "DejaVu Sans" with "Bold Oblique"
    // gives "DejaVu Sans-BoldOblique".
    return sortedCaseInsensitive(names);
}

QStringList StepEditor::fontFamilyArray()
{
    return sortedCaseInsensitive(QFontDatabase::families());
}

QStringList StepEditor::clArray()
{
    return ClientCleanerLibrary::sharedInstance().ccApplyList();
}

QVariantList StepEditor::cleanerArray()
{
    QVariantList list;
    const ClientCleanerLibrary &library = ClientCleanerLibrary::sharedInstance();
    const QStringList &names = library.ccApplyList();
    const QStringList &tokens = library.ccApplyTokens();
    // The two lists are paired by index, and the loop stops at the end of the shorter one, so a
    // name without a token is left out.
    for (qsizetype i = 0; i < names.size() && i < tokens.size(); ++i)
        list << QVariantMap { { QStringLiteral("token"), tokens.at(i) },
            { QStringLiteral("name"), names.at(i) } };
    return list;
}

QStringList StepEditor::workflowList()
{
    QStringList list;
    const QString folder = workflowsFolder();
    if (folder.isEmpty())
        return list;
    const QDir root(folder);
    QDirIterator it(
        folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Subfolders are searched as well and paths are kept relative to the folder, for example
    // "Mail/Send.workflow". That is the form editCurrentWorkflow joins to the folder again. The
    // suffix test is case-sensitive, and the list keeps the order in which the directory iterator
    // delivers it.
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).suffix() == QLatin1String("workflow"))
            list << root.relativeFilePath(path);
    }
    return list;
}

QStringList StepEditor::subroutineList() const
{
    return m_delegate ? m_delegate->subroutineList() : QStringList();
}

void StepEditor::clearFontTraits()
{
    // Acts only when the step now holds a true "font_plain", so the caller must store that
    // parameter first. Switching plain off leaves bold and italic as they are.
    if (!DictionaryUtilities::boolForKey(parameters(), QStringLiteral("font_plain")))
        return;
    setParameter(QStringLiteral("font_bold"), qint64(0));
    setParameter(QStringLiteral("font_italic"), qint64(0));
}

bool StepEditor::editCurrentWorkflow()
{
    const QString name
        = DictionaryUtilities::stringForKey(parameters(), QStringLiteral("workflow_name"));
    // With no workflow chosen there is nothing to open, and this ends without the beep the later
    // failures give.
    if (name.isEmpty())
        return false;
    const QString folder = workflowsFolder();
    // The name comes from a cleaner file: it must not lead out of the folder or to anything but
    // a plain file there.
    const QFileInfo file(QDir(folder).filePath(name));
    // Canonical paths have links and ".." resolved, and are empty for a path that does not exist,
    // so a deleted workflow ends in the beep. The "/" added to the folder matters: without it, a
    // file in a sibling such as "Workflows2" would pass as lying inside "Workflows".
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    if (folder.isEmpty() || canonicalFolder.isEmpty() || canonicalFile.isEmpty() || !file.isFile()
        || !canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'))) {
        vx::Workspace::beep();
        return false;
    }
    if (!vx::Workspace::openFile(canonicalFile)) {
        vx::Workspace::beep();
        return false;
    }
    return true;
}

QWidget *StepEditor::loadView()
{
    // Only this one name leads to the notice. Other names get a form, whose content depends on the
    // entry and not on the name.
    if (m_nibName == StepCatalogue::MissingNibName)
        return buildMissingView();
    return buildForm();
}

void StepEditor::awakeFromNib()
{
    // The connection is made only if the delegate is already set; a panel built without one shows
    // empty values and does not follow the step. The editor is the context object, so the
    // connection ends with it.
    if (m_delegate)
        connect(
            m_delegate->atom().get(), &Observable::objectChanged, this, [this](const QString &key) {
                if (key == QLatin1String("parameters"))
                    refreshBindings();
            });
    // The first fill, since the connection above reports later changes only.
    refreshBindings();
}

void StepEditor::bind(const QString &key, std::function<void(const QVariant &)> refresh)
{
    // One key may have several functions: makeFlagsControl registers one for each check box under
    // the same key.
    m_bindings.append({ key, std::move(refresh) });
}

void StepEditor::refreshBindings()
{
    // One copy of the parameters serves the whole pass. A key the step lacks reaches its function
    // as an invalid variant, which reads as empty text, 0 or false.
    const QVariantMap params = parameters();
    m_refreshing = true;
    for (const auto &[key, refresh] : m_bindings)
        refresh(params.value(key));
    // Cleared only after the last control is filled; a flag left set would make setParameter drop
    // the user's edits.
    m_refreshing = false;
}

QWidget *StepEditor::buildMissingView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("action-missing"));
    auto *layout = new QVBoxLayout(view);
    auto *label = new QLabel(vx::localized(
        QStringLiteral("This step cannot be edited here: its kind is unknown to this version.")));
    label->setObjectName(QStringLiteral("missingNotice"));
    label->setWordWrap(true);
    // No binding is registered here, so this panel offers nothing that could alter the parameters
    // of a step it does not know.
    layout->addWidget(label);
    view->resize(400, 44);
    return view;
}

QWidget *StepEditor::buildForm(const QStringList &skipKeys)
{
    auto *view = new QWidget;
    view->setObjectName(m_nibName);
    auto *form = new QFormLayout(view);
    form->setContentsMargins(10, 6, 10, 6);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // Rows appear in the order of the entry. A row is left out when its key is in skipKeys, when
    // it has no key, or when its kind has no factory.
    for (const QVariant &item : m_entry.value(QStringLiteral("parameter_info")).toList()) {
        const QVariantMap info = item.toMap();
        if (skipKeys.contains(info.value(QStringLiteral("key")).toString()))
            continue;
        QWidget *control = makeControl(info, view);
        if (!control)
            continue;
        // Controls can be found in the panel by parameter key. For a workflow or a table this
        // names the box around the widgets, not the combo box or table inside.
        control->setObjectName(info.value(QStringLiteral("key")).toString());
        const QString kind = info.value(QStringLiteral("kind")).toString();
        const QString label = vx::localized(info.value(QStringLiteral("label")).toString());
        // A check box shows its own label, so its row gets an empty one instead of the same text
        // twice.
        if (kind == QLatin1String("bool"))
            form->addRow(QString(), control);
        else
            form->addRow(label + QLatin1Char(':'), control);
    }
    // The lower limit of 10 keeps a form without rows from having no height.
    view->resize(400, qMax(view->sizeHint().height(), 10));
    return view;
}

QWidget *StepEditor::makeControl(const QVariantMap &info, QWidget *parent)
{
    // The control of each kind of parameter; a kind not listed here gets none.
    static const QHash<QString, ControlFactory> factories {
        { QStringLiteral("text"), &StepEditor::makeTextControl },
        { QStringLiteral("multiline"), &StepEditor::makeMultilineControl },
        { QStringLiteral("integer"), &StepEditor::makeIntegerControl },
        { QStringLiteral("bool"), &StepEditor::makeBoolControl },
        { QStringLiteral("choice"), &StepEditor::makeChoiceControl },
        { QStringLiteral("flags"), &StepEditor::makeFlagsControl },
        { QStringLiteral("colour"), &StepEditor::makeColourControl },
        { QStringLiteral("font_family"), &StepEditor::makeNameListControl },
        { QStringLiteral("font_name"), &StepEditor::makeNameListControl },
        { QStringLiteral("subroutine"), &StepEditor::makeNameListControl },
        { QStringLiteral("workflow"), &StepEditor::makeNameListControl },
        { QStringLiteral("cleaner"), &StepEditor::makeCleanerControl },
        { QStringLiteral("table"), &StepEditor::makeTableControl },
    };
    const QString key = info.value(QStringLiteral("key")).toString();
    // An unlisted kind yields a null member pointer, which the next test turns into no control.
    const ControlFactory factory = factories.value(info.value(QStringLiteral("kind")).toString());
    if (key.isEmpty() || !factory)
        return nullptr;
    return (this->*factory)(key, info, parent);
}

QWidget *StepEditor::makeTextControl(const QString &key, const QVariantMap &, QWidget *parent)
{
    // textEdited is sent for typing but not for setText, so filling the field causes no write.
    auto *edit = new QLineEdit(parent);
    connect(edit, &QLineEdit::textEdited, this,
        [this, key](const QString &text) { setParameter(key, text); });
    bind(key, [edit](const QVariant &v) {
        // The text is set only when it differs. Typing comes back here through the step's change
        // notice, and setting the same text again would move the cursor to the end.
        if (edit->text() != v.toString())
            edit->setText(v.toString());
    });
    return edit;
}

QWidget *StepEditor::makeMultilineControl(const QString &key, const QVariantMap &, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    edit->setMinimumHeight(48);
    // Unlike textEdited, this signal is also sent for setPlainText; m_refreshing keeps such a fill
    // from being written.
    connect(edit, &QPlainTextEdit::textChanged, this,
        [this, key, edit] { setParameter(key, edit->toPlainText()); });
    bind(key, [edit](const QVariant &v) {
        // Setting equal text again would reset the cursor and the undo history while the user
        // types.
        if (edit->toPlainText() != v.toString())
            edit->setPlainText(v.toString());
    });
    return edit;
}

QWidget *StepEditor::makeIntegerControl(
    const QString &key, const QVariantMap &info, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    // The range is set before the signal is connected. With a minimum of 1 the spin box moves from
    // 0 to 1 here, and a connected handler would write that 1 into the step.
    spin->setRange(info.value(QStringLiteral("min"), -999999).toInt(),
        info.value(QStringLiteral("max"), 999999).toInt());
    connect(spin, &QSpinBox::valueChanged, this,
        [this, key](int value) { setParameter(key, qint64(value)); });
    // A stored value outside the range is shown at the nearest limit, and the step keeps its own
    // value until the user changes it.
    bind(key, [spin](const QVariant &v) { spin->setValue(int(v.toLongLong())); });
    return spin;
}

QWidget *StepEditor::makeBoolControl(const QString &key, const QVariantMap &info, QWidget *parent)
{
    const QString label = vx::localized(info.value(QStringLiteral("label")).toString());
    auto *check = new QCheckBox(label, parent);
    connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
        // Stored before clearFontTraits runs, because that reads "font_plain" back from the step.
        setParameter(key, on);
        if (key == QLatin1String("font_plain"))
            clearFontTraits();
    });
    bind(key, [check](const QVariant &v) { check->setChecked(v.toBool()); });
    return check;
}

QWidget *StepEditor::makeChoiceControl(const QString &key, const QVariantMap &info, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    for (const QVariant &choice : info.value(QStringLiteral("choices")).toList()) {
        const QVariantList pair = choice.toList();
        // A choice is a pair of value and title; an item of another size is skipped.
        if (pair.size() == 2)
            combo->addItem(vx::localized(pair.at(1).toString()), pair.at(0).toLongLong());
    }
    // activated is sent only for a choice made by the user, so selecting an item during a refresh
    // writes nothing.
    connect(combo, &QComboBox::activated, this,
        [this, key, combo](int index) { setParameter(key, combo->itemData(index)); });
    // A missing parameter counts as 0. If no choice has the value 0, selectValue shows it as an
    // extra item "0".
    bind(key, [combo](const QVariant &v) { selectValue(combo, v.toLongLong()); });
    return combo;
}

QWidget *StepEditor::makeFlagsControl(const QString &key, const QVariantMap &info, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    int cell = 0;
    for (const QVariant &choice : info.value(QStringLiteral("choices")).toList()) {
        const QVariantList pair = choice.toList();
        if (pair.size() != 2)
            continue;
        const qint64 bit = pair.at(0).toLongLong();
        auto *check = new QCheckBox(vx::localized(pair.at(1).toString()), box);
        check->setObjectName(key + QLatin1Char('_') + QString::number(bit));
        // Two check boxes to a row: the fourth one, cell 3, goes to row 1, column 1.
        grid->addWidget(check, cell / 2, cell % 2);
        ++cell;
        connect(check, &QCheckBox::toggled, this, [this, key, bit](bool on) {
            // The number is read afresh from the step on each toggle, so the check boxes share one
            // value and bits without a check box are kept. With 5 stored, switching bit 1 off
            // gives 4, and switching bit 2 on gives 7.
            qint64 flags = parameters().value(key).toLongLong();
            flags = on ? (flags | bit) : (flags & ~bit);
            setParameter(key, flags);
        });
        bind(key, [check, bit](const QVariant &v) { check->setChecked(v.toLongLong() & bit); });
    }
    return box;
}

QWidget *StepEditor::makeColourControl(const QString &key, const QVariantMap &, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setAutoDefault(false);
    const auto show = [button](const QColor &color) {
        // The button shows the colour as "#FF0000" for pure red, with the same colour behind the
        // text; alpha is not part of either.
        button->setText(color.name(QColor::HexRgb).toUpper());
        button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
    };
    connect(button, &QPushButton::clicked, this, [this, key, button] {
        const QColor current = toQColor(DictionaryUtilities::colorForKey(parameters(), key));
        const QColor chosen = QColorDialog::getColor(current, button);
        // Cancelling the dialog gives an invalid colour, and the step stays as it is.
        if (!chosen.isValid())
            return;
        // setColor writes into a map, so a temporary one takes the colour in its stored form and
        // only that value is passed on.
        QVariantMap holder;
        DictionaryUtilities::setColor(holder,
            vx::Color::calibratedRgb(
                chosen.redF(), chosen.greenF(), chosen.blueF(), chosen.alphaF()),
            key);
        setParameter(key, holder.value(key));
    });
    // The value handed in is ignored: colorForKey does the decoding and needs the whole parameter
    // map.
    bind(key, [this, key, show](const QVariant &) {
        show(toQColor(DictionaryUtilities::colorForKey(parameters(), key)));
    });
    return button;
}

// Fonts, sub-routines and workflows: a list of names; a workflow comes with its Edit button.
QWidget *StepEditor::makeNameListControl(
    const QString &key, const QVariantMap &info, QWidget *parent)
{
    const QString kind = info.value(QStringLiteral("kind")).toString();
    auto *combo = new QComboBox(parent);
    // Font names can be typed, so a font absent from this machine can still be shown and entered.
    // The other kinds are limited to the list.
    combo->setEditable(kind.startsWith(QLatin1String("font")));
    const auto fill = [this, combo, kind, key] {
        // Taken before clear() empties the combo box, so that an editable one gets its text back
        // after the refill.
        const QString current = combo->currentText();
        QSignalBlocker block(combo);
        combo->clear();
        QStringList items = kind == QLatin1String("font_family") ? fontFamilyArray()
            : kind == QLatin1String("font_name")                 ? fontArray()
            : kind == QLatin1String("subroutine")                ? subroutineList()
                                                                 : workflowList();
        for (const QString &item : items)
            combo->addItem(item, item);
        // A new list must not show an item the step does not hold.
        if (combo->isEditable())
            combo->setCurrentText(current);
        else if (m_delegate)
            selectValue(combo, parameters().value(key).toString());
    };
    fill();
    // Of these lists only the sub-routines are filled again while the panel exists; the others
    // keep what they had when the control was made.
    if (kind == QLatin1String("subroutine"))
        connect(this, &StepEditor::subroutineListChanged, combo, fill);
    connect(combo, &QComboBox::textActivated, this,
        [this, key](const QString &text) { setParameter(key, text); });
    // An editable combo box takes an unknown name as plain text. One that is not editable needs an
    // item for it, which selectValue adds.
    bind(key, [combo](const QVariant &v) {
        if (combo->isEditable())
            combo->setCurrentText(v.toString());
        else
            selectValue(combo, v.toString());
    });
    if (kind != QLatin1String("workflow"))
        return combo;
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout moves the combo box from the form into this box.
    row->addWidget(combo, 1);
    auto *edit = new QPushButton(vx::localized(QStringLiteral("Edit…")), box);
    edit->setObjectName(QStringLiteral("editWorkflowButton"));
    connect(edit, &QPushButton::clicked, this, [this] { editCurrentWorkflow(); });
    row->addWidget(edit);
    return box;
}

QWidget *StepEditor::makeCleanerControl(const QString &key, const QVariantMap &, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    const auto fill = [combo] {
        combo->clear();
        // "None" carries an empty string, so choosing it stores an empty value under the key
        // instead of removing the key.
        combo->addItem(vx::localized(QStringLiteral("None")), QString());
        for (const QVariant &item : cleanerArray()) {
            const QVariantMap cleaner = item.toMap();
            combo->addItem(cleaner.value(QStringLiteral("name")).toString(),
                cleaner.value(QStringLiteral("token")));
        }
    };
    fill();
    // Refilling loses the selection and any extra item, so the selection is made again from the
    // step's value. A renamed cleaner then appears under its new name while the stored token stays
    // the same.
    connect(this, &StepEditor::libraryChanged, combo, [this, combo, fill, key] {
        fill();
        selectCleaner(combo, parameters().value(key).toString());
    });
    // The step keeps the token, so that a renamed cleaner is still the one applied.
    connect(combo, &QComboBox::activated, this,
        [this, key, combo](int index) { setParameter(key, combo->itemData(index).toString()); });
    bind(key, [combo](const QVariant &v) { selectCleaner(combo, v.toString()); });
    return combo;
}

QWidget *StepEditor::makeTableControl(const QString &key, const QVariantMap &info, QWidget *parent)
{
    QStringList keys;
    QStringList titles;
    for (const QVariant &column : info.value(QStringLiteral("columns")).toList()) {
        // A column is a pair of parameter key and title. The order of the keys is the order of the
        // columns, which writing and filling below both rely on.
        keys << column.toList().value(0).toString();
        titles << vx::localized(column.toList().value(1).toString());
    }
    auto *table = new QTableWidget(0, int(keys.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setVisible(false);
    table->setMinimumHeight(90);
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table, 1);
    auto *buttons = new QHBoxLayout;
    auto *add = new QToolButton(box);
    add->setText(QStringLiteral("+"));
    add->setObjectName(key + QStringLiteral("_add"));
    auto *removeRow = new QToolButton(box);
    removeRow->setText(QStringLiteral("−"));
    removeRow->setObjectName(key + QStringLiteral("_remove"));
    buttons->addWidget(add);
    buttons->addWidget(removeRow);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The whole list is rebuilt from the cells on every edit. Each row becomes a map with one text
    // for every column key, and a cell without an item counts as empty: a new row under the keys
    // "a" and "b" is stored as two empty texts.
    const auto writeBack = [this, key, keys, table] {
        QVariantList rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            QVariantMap row;
            for (int c = 0; c < keys.size(); ++c) {
                const QTableWidgetItem *cell = table->item(r, c);
                row.insert(keys.at(c), cell ? cell->text() : QString());
            }
            rows << row;
        }
        setParameter(key, rows);
    };
    connect(table, &QTableWidget::itemChanged, this, [this, writeBack] {
        // setParameter would drop the write during a refresh anyway; this test spares collecting
        // all the cells first.
        if (!m_refreshing)
            writeBack();
    });
    connect(add, &QToolButton::clicked, this, [table, writeBack] {
        // A new row has no items yet and so sends no itemChanged, which is why the write is made
        // explicitly.
        table->insertRow(table->rowCount());
        writeBack();
    });
    connect(removeRow, &QToolButton::clicked, this, [table, writeBack] {
        const int row = table->currentRow();
        // The current row is -1 when no cell is current, and then nothing is removed.
        if (row < 0)
            return;
        table->removeRow(row);
        writeBack();
    });
    bind(key, [table, keys](const QVariant &v) {
        const QVariantList rows = v.toList();
        // setItem sends itemChanged for each cell, and the blocker holds those back while the
        // table is only partly filled.
        QSignalBlocker block(table);
        // Surplus rows are dropped here. In the rows that remain, setItem deletes the old item and
        // the table owns the new one.
        table->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QVariantMap row = rows.at(r).toMap();
            for (int c = 0; c < keys.size(); ++c)
                table->setItem(r, c, new QTableWidgetItem(row.value(keys.at(c)).toString()));
        }
    });
    return box;
}

ApplyCleanerStepEditor::ApplyCleanerStepEditor(const QString &nibName, QObject *parent)
    : StepEditor(nibName, parent)
{
    // The title contains the cleaner's name, so a change in the library can alter it although the
    // step itself has not changed. Without a box there is no title to renew.
    connect(this, &StepEditor::libraryChanged, this, [this] {
        if (StepBox *box = delegate())
            box->titleChangedNotification();
    });
}

QString ApplyCleanerStepEditor::calculateTitle(const QString &identifier) const
{
    const QVariant value = parameters().value(altTitleParameterKey());
    // Only a non-empty text names a cleaner; a missing value or one of another type gives the
    // plain step name.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return StepEditor::calculateTitle(identifier);
    // If the customized title is "Apply %@" and the cleaner is called "Trim", the result is "Apply
    // Trim". A title without "%@" comes out unchanged, as does the plain name used when the table
    // has no customized title.
    return StepCatalogue::localizedCustomizedActionTitle(identifier)
        .replace(QStringLiteral("%@"), displayNameForValue(value.toString()));
}

QString ApplyCleanerStepEditor::displayNameForValue(const QString &value) const
{
    return ClientCleanerLibrary::sharedInstance().nameForToken(value);
}
