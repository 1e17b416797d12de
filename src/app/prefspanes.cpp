/*
 * Builds panes of the preferences window, which show values from the defaults and write a change
 * back as soon as the user makes it. Where other code must react, the value is stored first and a
 * change method or signal follows, so that listeners read the new one. The colour well and the
 * skin popup appear in more than one pane, over the same keys. The data file pane goes further: it
 * saves the database, moves or picks the package, records its address and then has the database
 * relocate, in that order.
 */
#include "src/app/prefspanes.h"
#include "src/app/defaultpreferences.h"
#include "src/app/move/foldermove.h"

#include "model/groupmanager.h"
#include "model/vxdatabase.h"
#include "platform/core/bundle.h"
#include "platform/core/color.h"
#include "platform/core/log.h"
#include "platform/core/typedstream.h"
#include "platform/core/userdefaults.h"
#include "platform/dbus/distributednotificationcenter.h"
#include "platform/gui/alerts.h"
#include "platform/gui/filepanels.h"
#include "src/documents/window/vxprefsnewdocscontroller.h"
#include "src/documents/workspace/clipworkspacedefaults.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>

namespace
{

void postInvisiblesColorChanged()
{
    vx::DistributedNotificationCenter::shared().post(VXInvisiblesColorChangedNotification);
}

// The skins of the clipboard workspace by tag, named after the colour of the frame the
// workspace draws for them; 0 heads the list.
const QList<QPair<int, const char *>> &skins()
{
    // The tag is what the defaults store; the title is only marked for translation here and is
    // translated in setupSkinPopup(). Entry 0 serves as a heading and is disabled there.
    static const QList<QPair<int, const char *>> list {
        { 0, QT_TRANSLATE_NOOP("Prefs", "Workspace skin:") },
        { 1, QT_TRANSLATE_NOOP("Prefs", "Brick") },
        { 2, QT_TRANSLATE_NOOP("Prefs", "Terracotta") },
        { 3, QT_TRANSLATE_NOOP("Prefs", "Silver") },
    };
    return list;
}

// The skin's picture "clipback<tag>" among the resources, or else a swatch of the colour the
// workspace frames its text with.
QIcon skinImage(int tag, const QSize &size)
{
    const QString path = vx::Bundle::main().pathForResource(
        QStringLiteral("clipback%1").arg(tag), QStringLiteral("png"));
    // A missing or unreadable picture gives a null pixmap, which leads on to the swatch; with no
    // valid colour either, the entry has no icon.
    const QPixmap image(path);
    if (!image.isNull())
        return QIcon(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    const QColor colour = ClipWorkspaceDefaults::skinColor(tag);
    if (!colour.isValid())
        return {};
    QPixmap swatch(size);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // A one-pixel outline reaches one pixel beyond its rectangle on the right and bottom, hence
    // the -1: at 20 by 12 the rectangle is 19 by 11 and the outline just fits the pixmap.
    painter.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    // White goes over the middle, leaving a coloured frame: at 20 by 12 the white part is 14 by 6.
    painter.drawRect(QRect(QPoint(0, 0), size).adjusted(3, 3, -3, -3));
    return QIcon(swatch);
}

QPushButton *button(const QString &title, const char *name)
{
    auto *b = new QPushButton(title);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The invisibles colour well and its button that goes back to the built-in colour. Every
// change, either way, is announced to the text views of all processes.
QHBoxLayout *invisiblesColorRow(ColorWell *well)
{
    auto *row = new QHBoxLayout;
    auto *clear
        = button(QCoreApplication::translate("Prefs", "Default Colour"), "clearInvisiblesColor");
    row->addWidget(well);
    row->addWidget(clear);
    row->addStretch();
    // One connection covers both ways: the clear button calls ColorWell::clear(), which emits
    // colorChanged just as setColor() does.
    QObject::connect(well, &ColorWell::colorChanged, well, &postInvisiblesColorChanged);
    QObject::connect(clear, &QPushButton::clicked, well, &ColorWell::clear);
    return row;
}

} // namespace

ColorWell::ColorWell(vx::UserDefaults &defaults, const QString &key, QWidget *parent)
    : QPushButton(parent)
    , m_defaults(defaults)
    , m_key(key)
{
    setObjectName(QStringLiteral("colorWell"));
    setFixedSize(52, 24);
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor chosen
            = QColorDialog::getColor(color(), this, QString(), QColorDialog::ShowAlphaChannel);
        // Cancelling the dialog gives an invalid colour, and the stored one then stays.
        if (chosen.isValid())
            setColor(chosen);
    });
    refresh();
}

// Nothing stored, or data that cannot be read, gives an invalid colour; refresh() takes that to
// mean the default one.
QColor ColorWell::color() const
{
    const std::optional<vx::Color> stored
        = vx::TypedStream::readColor(m_defaults.dataForKey(m_key));
    if (!stored)
        return {};
    return QColor::fromRgbF(float(stored->red()), float(stored->green()), float(stored->blue()),
        float(stored->alpha()));
}

// Stores the colour as archived data, alpha included. refresh() reads it back from the defaults,
// and the signal comes last so that listeners find the new value there.
void ColorWell::setColor(const QColor &color)
{
    m_defaults.setObject(vx::TypedStream::writeColor(vx::Color::calibratedRgb(
                             color.redF(), color.greenF(), color.blueF(), color.alphaF())),
        m_key);
    refresh();
    emit colorChanged();
}

// Removes the key instead of storing some standard colour, so the well shows whatever the defaults
// give without it.
void ColorWell::clear()
{
    m_defaults.removeObject(m_key);
    refresh();
    emit colorChanged();
}

void ColorWell::refresh()
{
    // The swatch is drawn from the defaults rather than from a colour passed in, so it shows what
    // is stored. An invalid colour leaves it transparent.
    const QColor c = color();
    QPixmap swatch(36, 14);
    swatch.fill(c.isValid() ? c : Qt::transparent);
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
    // A swatch says nothing to a screen reader: the colour is told in words.
    setAccessibleDescription(c.isValid() ? c.name(QColor::HexRgb) : tr("Default colour"));
}

void setupSkinPopup(QComboBox *popup, const vx::UserDefaults &defaults, const QSize &imageSize)
{
    popup->clear();
    popup->setIconSize(imageSize);
    // A single entry is disabled through its item in the model; should the popup have another kind
    // of model, the heading stays selectable.
    auto *model = qobject_cast<QStandardItemModel *>(popup->model());
    for (const auto &[tag, title] : skins()) {
        popup->addItem(skinImage(tag, imageSize), QCoreApplication::translate("Prefs", title), tag);
        if (tag == 0 && model)
            model->item(popup->count() - 1)->setEnabled(false);
    }
    // Shows the stored skin without writing anything. A stored 3 is found at index 3, while 0
    // finds the heading and an unknown tag gives -1, and both of these fall back to index 1.
    const int index = popup->findData(int(defaults.integerForKey(ClipWorkspaceBorderKey)));
    popup->setCurrentIndex(index > 0 ? index : 1);
}

VXPrefsGeneralController::VXPrefsGeneralController(vx::UserDefaults &defaults, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
    , m_agentItem(std::make_unique<LoginItemsManager>(AgentBundleIdentifier, defaults))
{
    setObjectName(QStringLiteral("prefs.general"));
    auto *form = new QFormLayout(this);
    m_launchAgent = new QCheckBox(tr("Start the Vermilox agent when I log in"));
    m_launchAgent->setObjectName(QStringLiteral("launchAgentAtLogin"));
    m_launchAgent->setChecked(m_agentItem->isInstalled());
    form->addRow(tr("Agent:"), m_launchAgent);

    m_colorWell = new ColorWell(defaults, InvisiblesColorKey);
    m_colorWell->setAccessibleName(tr("Colour of invisible characters"));
    form->addRow(tr("Invisible characters:"), invisiblesColorRow(m_colorWell));

    m_skinButton = new QComboBox;
    m_skinButton->setObjectName(QStringLiteral("skinButton"));
    form->addRow(tr("Clipboard workspace:"), m_skinButton);

    // The reporter starts with the application, so a change counts from the next start.
    auto *crashReports = new QCheckBox(tr("Send crash reports"));
    crashReports->setObjectName(QStringLiteral("enableCrashReports"));
    crashReports->setToolTip(tr("Takes effect the next time Vermilox starts."));
    crashReports->setChecked(defaults.boolForKey(AppDefaultPreferences::EnableCrashReportsKey));
    form->addRow(tr("Crashes:"), crashReports);
    connect(crashReports, &QCheckBox::toggled, this, [this](bool on) {
        // Needs this-> because the constructor's parameter of the same name hides the method, and
        // the lambda does not capture it.
        this->defaults().setBool(on, AppDefaultPreferences::EnableCrashReportsKey);
    });

    // setInstalled() comes first because toggleLaunchAgentAtLogin() is not given the state of the
    // box but asks the item.
    connect(m_launchAgent, &QCheckBox::toggled, this, [this](bool on) {
        m_agentItem->setInstalled(on);
        toggleLaunchAgentAtLogin();
    });
    // activated comes from the user's choice alone, so filling the popup below writes nothing.
    connect(m_skinButton, &QComboBox::activated, this, [this] {
        this->defaults().setInteger(m_skinButton->currentData().toInt(), ClipWorkspaceBorderKey);
        clipboardSkinChanged();
    });

    updateVermiloxMenuState();
    setupSkinPopup(m_skinButton, defaults, QSize(20, 12));
}

void VXPrefsGeneralController::switchInView()
{
    updateVermiloxMenuState();
}

// Acts only where the two answers disagree: installed but not running leads to removeItem(),
// running but not installed to terminateItem(). It runs when the pane is built and again on each
// switchInView().
void VXPrefsGeneralController::updateVermiloxMenuState()
{
    const bool installed = m_agentItem->isInstalled();
    const bool running = m_agentItem->isRunning();
    if (installed && !running)
        m_agentItem->removeItem();
    else if (running && !installed)
        m_agentItem->terminateItem();
}

// An agent marked as installed is updated when it already runs and installed when it does not; one
// no longer marked is removed.
void VXPrefsGeneralController::toggleLaunchAgentAtLogin()
{
    if (m_agentItem->isInstalled()) {
        if (m_agentItem->isRunning())
            m_agentItem->updateItem();
        else
            m_agentItem->installItem();
    } else {
        m_agentItem->removeItem();
    }
}

// Goes through the well, so that the stored value, the swatch and the announcement change
// together.
void VXPrefsGeneralController::clearInvisiblesColor()
{
    m_colorWell->clear();
}

QStringList VXPrefsGeneralController::groupNames()
{
    const GroupManager &groups = GroupManager::sharedManager();
    return groups.builtinGroupNames() + groups.userCreatedGroupNames();
}

VXPrefsClipWorkspaceController::VXPrefsClipWorkspaceController(
    vx::UserDefaults &defaults, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
{
    setObjectName(QStringLiteral("prefs.clipworkspace"));
    auto *form = new QFormLayout(this);
    m_skinButton = new QComboBox;
    m_skinButton->setObjectName(QStringLiteral("skinButton"));
    form->addRow(tr("Skin:"), m_skinButton);
    auto *enabled = new QCheckBox(tr("Use the clipboard workspace"));
    enabled->setObjectName(QStringLiteral("clipWorkspaceEnabled"));
    enabled->setChecked(defaults.boolForKey(QStringLiteral("ClipWorkspaceEnabled")));
    form->addRow(QString(), enabled);
    connect(enabled, &QCheckBox::toggled, this,
        [this](bool on) { this->defaults().setBool(on, QStringLiteral("ClipWorkspaceEnabled")); });
    connect(m_skinButton, &QComboBox::activated, this, [this] {
        // The same key as in the general pane, so the two popups set one value.
        this->defaults().setInteger(m_skinButton->currentData().toInt(), ClipWorkspaceBorderKey);
        clipboardSkinChanged();
    });
    setupSkinPopup(m_skinButton, defaults, QSize(22, 15));
}

VXPrefsNewDocumentsController::VXPrefsNewDocumentsController(
    vx::UserDefaults &defaults, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
{
    setObjectName(QStringLiteral("prefs.newdocs"));
    m_format = new QComboBox;
    m_format->setObjectName(QStringLiteral("newDocTextFormat"));
    // The item data is what TextFormatKey stores: true for rich text, false for plain.
    m_format->addItem(tr("Rich text"), true);
    m_format->addItem(tr("Plain text"), false);
    connect(m_format, &QComboBox::activated, this,
        [this] { this->defaults().setBool(m_format->currentData().toBool(), TextFormatKey); });
    m_fonts = new VXPrefsNewDocsController;
    m_fonts->layout()->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout(this);
    form->addRow(tr("New documents are:"), m_format);
    form->addRow(m_fonts);
    // Has to wait until both m_format and m_fonts exist, since it fills them in. Called from the
    // constructor, it runs this class's version even if a subclass overrides it.
    switchInView();
}

void VXPrefsNewDocumentsController::switchInView()
{
    // The indexes follow the order in which the constructor adds the items. Setting one by program
    // does not raise activated, so reading does not write.
    m_format->setCurrentIndex(defaults().boolForKey(TextFormatKey) ? 0 : 1);
    m_fonts->readPreferences();
}

bool VXPrefsNewDocumentsController::changeFont(const QFont &font)
{
    m_fonts->changeFont(font);
    return true;
}

VXPrefsAppearanceController::VXPrefsAppearanceController(
    vx::UserDefaults &defaults, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
{
    setObjectName(QStringLiteral("prefs.appearance"));
    auto *form = new QFormLayout(this);
    m_colorWell = new ColorWell(defaults, InvisiblesColorKey);
    m_colorWell->setAccessibleName(tr("Colour of invisible characters"));
    form->addRow(tr("Invisible characters:"), invisiblesColorRow(m_colorWell));
    auto *grayscale = new QCheckBox(tr("Grey toolbar icons"));
    grayscale->setObjectName(QStringLiteral("grayscaleToolbar"));
    grayscale->setChecked(defaults.boolForKey(QStringLiteral("GrayscaleToolbar")));
    form->addRow(tr("Toolbar:"), grayscale);

    connect(grayscale, &QCheckBox::toggled, this, [this](bool on) {
        this->defaults().setBool(on, QStringLiteral("GrayscaleToolbar"));
        toolbarColorChanged();
    });
}

void VXPrefsAppearanceController::clearInvisiblesColor()
{
    m_colorWell->clear();
}

namespace
{
// The dot belongs to it, so it can be appended to a bare name as it is; comparisons ignore case.
const QString DataFileSuffix = QStringLiteral(".vermiloxdata");
} // namespace

VXPrefsDatafileController::VXPrefsDatafileController(
    vx::UserDefaults &defaults, VXDatabase *database, QWidget *parent)
    : VXPrefsViewController(defaults, parent)
    , m_database(database)
{
    setObjectName(QStringLiteral("prefs_datafile"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(tr("Your groups and custom cleaners are kept in this data file:")));
    m_path = new QLabel;
    m_path->setObjectName(QStringLiteral("datafilePath"));
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    layout->addWidget(m_path);
    auto *buttons = new QHBoxLayout;
    m_chooseDatafileButton = button(tr("Choose Data File…"), "chooseDatafileButton");
    m_moveDatafileButton = button(tr("Move Data File…"), "moveDatafileButton");
    buttons->addStretch();
    buttons->addWidget(m_chooseDatafileButton);
    buttons->addWidget(m_moveDatafileButton);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(m_chooseDatafileButton, &QPushButton::clicked, this,
        &VXPrefsDatafileController::chooseDatafile);
    connect(m_moveDatafileButton, &QPushButton::clicked, this,
        &VXPrefsDatafileController::moveDatafile);
    showPath();
}

// The shared database is looked up at the time of use, so a pane built without one does not touch
// it until the user moves or chooses a file.
VXDatabase &VXPrefsDatafileController::database() const
{
    return m_database ? *m_database : VXDatabase::sharedDB();
}

QString VXPrefsDatafileController::currentPath() const
{
    const QString stored = defaults().stringForKey(DatafileURLKey);
    const QUrl url(stored);
    return url.isLocalFile() ? url.toLocalFile() : stored;
}

void VXPrefsDatafileController::showPath()
{
    m_path->setText(QDir::toNativeSeparators(currentPath()));
}

void VXPrefsDatafileController::switchInView()
{
    showPath();
}

void VXPrefsDatafileController::datafileAlert(const QString &message, const QString &information)
{
    vx::Alert alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.style = vx::Alert::Style::Critical;
    // window() is the top-level window, so the alert belongs to that and not to the pane inside
    // it.
    alert.window = window();
    vx::Alerts::shared().run(alert);
}

// Returns true only when the package has moved and the new address is stored. On the earlier exits
// the address stays as it was.
bool VXPrefsDatafileController::moveDatafile()
{
    const QString current = currentPath();
    vx::SavePanelRequest request;
    request.title = tr("Move to Selected Folder");
    request.directory = QFileInfo(current).path();
    request.nameFieldValue = QFileInfo(current).fileName();
    request.nameFilters = { tr("Vermilox data (*.vermiloxdata)") };
    // The package's extension goes in before the panel asks about a file of that name, so the
    // question is about the folder the move makes.
    request.finalPath = [](const QString &path, const QString &) {
        return path.endsWith(DataFileSuffix, Qt::CaseInsensitive) ? path : path + DataFileSuffix;
    };
    request.window = window();
    const vx::SavePanelResult answer = vx::FilePanels::shared().runSavePanel(request);
    if (!answer.accepted || answer.path.isEmpty() || current.isEmpty())
        return false;
    // What the store holds goes into the package before it moves, and the store writes to the
    // new place from then on; otherwise the next write would bring back the old package.
    vx::Error error;
    if (!database().writeDatabase(&error)) {
        vx::log("The data file was not moved: it could not be saved first (%@).", error);
        return false;
    }
    // The package keeps its kind wherever it goes.
    QString target = answer.path;
    // The same rule as in finalPath, applied to the answer itself: "work" becomes
    // "work.vermiloxdata", and a name ending in ".VERMILOXDATA" stays as it is.
    if (!target.endsWith(DataFileSuffix, Qt::CaseInsensitive))
        target += DataFileSuffix;
    QString reason;
    if (!FolderMove::moveFolder(current, target, &reason)) {
        vx::log("The data file was not moved: %@", reason);
        datafileAlert(tr("The data file couldn\u2019t be moved to \u201c%1\u201d.")
                          .arg(QDir::toNativeSeparators(target)),
            tr("It stays where it was. %1").arg(reason));
        return false;
    }
    // A reason can come with success too; it is then logged and the move still counts.
    if (!reason.isEmpty())
        vx::log("The data file was moved, but %@", reason);
    const QString url = QUrl::fromLocalFile(target).toString();
    // relocate() is given no path, and showPath() reads the defaults, so the new address is stored
    // before either runs.
    defaults().setObject(url, DatafileURLKey);
    vx::log("URL: %@", url);
    database().relocate();
    showPath();
    return true;
}

bool VXPrefsDatafileController::chooseDatafile()
{
    vx::OpenPanelRequest request;
    request.title = tr("Use Selected Data File");
    request.directory = QFileInfo(currentPath()).path();
    request.allowsMultipleSelection = false;
    request.canChooseDirectories = true; // a data file is a package, that is a folder
    request.canChooseFiles = false;
    request.nameFilters = { tr("Vermilox data (*.vermiloxdata)") };
    request.window = window();
    const vx::OpenPanelResult answer = vx::FilePanels::shared().runOpenPanel(request);
    if (!answer.accepted || answer.paths.isEmpty())
        return false;
    // Only a data package is taken: any other folder would be rewritten as one.
    const QFileInfo chosen(answer.paths.first());
    // Both tests are needed: a folder named "backup" fails the first, and a plain file named
    // "x.vermiloxdata" fails the second.
    if (!chosen.fileName().endsWith(DataFileSuffix, Qt::CaseInsensitive) || !chosen.isDir()) {
        vx::log("chooseDatafile: refused %@", chosen.filePath());
        datafileAlert(tr("\u201c%1\u201d is not a Vermilox data file.").arg(chosen.fileName()),
            tr("Choose a data file, whose name ends in \u201c%1\u201d.").arg(DataFileSuffix));
        return false;
    }
    // The user's current data stays in the current file; the chosen one is read as it is and
    // used from now on.
    vx::Error error;
    // Must come before the address changes: after relocate() the same call would write the current
    // data into the chosen package.
    if (!database().writeDatabase(&error)) {
        vx::log("The data file was not changed: the current one could not be saved (%@).", error);
        return false;
    }
    const QString url = QUrl::fromLocalFile(answer.paths.first()).toString();
    defaults().setObject(url, DatafileURLKey);
    vx::log("chooseDatafile: %@", url);
    database().relocate();
    // Reading follows relocate() so that it takes in the chosen package. moveDatafile() needs no
    // such step, because the moved package holds what was just saved.
    database().readDatabase();
    showPath();
    return true;
}
