/*
 * Builds the Support window as a set of tabs from tables of commands, each entry tying a button to
 * a member function of the controller. The constructor creates every page first and then calls
 * windowDidLoad(), which drops the developer page unless its preference is on and restores the
 * stored frame; closeEvent() stores that frame again. The commands themselves are thin: they clear
 * keys in the same user defaults or call on the importer, the update checker and the first-launch
 * work.
 */
#include "src/app/about/supportcontroller.h"

#include "model/legacy/vxcleanerimporter.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appcontroller.h"
#include "src/app/defaultpreferences.h"
#include "src/app/firsttime.h"
#include "src/app/previouscomponents.h"
#include "src/engine/core/icleanerlibrary.h"
#include "widgets/windowplacement.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

namespace
{

// Written by closeEvent() and read by windowDidLoad(), so both must use this one key.
const QString FrameKey = QStringLiteral("NSWindow Frame SupportPanel");

QString localized(const char *key)
{
    // The English text doubles as the lookup key. It is decoded as UTF-8 because some keys hold
    // characters outside ASCII, such as the ellipsis in "Remove Older Components…".
    return vx::localized(QString::fromUtf8(key));
}

} // namespace

SupportController &SupportController::shared()
{
    // Created on first use and never deleted, so no widget destructor runs during static teardown,
    // when the QApplication may already be gone.
    static SupportController *controller = new SupportController(vx::UserDefaults::standard());
    return *controller;
}

void SupportController::showShared()
{
    shared().showSupportWindow();
}

SupportController::SupportController(vx::UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
    , m_tabArea(new QTabWidget(this))
{
    setObjectName(QStringLiteral("SupportPanel"));
    m_tabArea->setObjectName(QStringLiteral("tabArea"));
    setWindowTitle(localized("Vermilox Support"));

    // Each page: an explanation, then its commands, each with a line on what it does.
    const auto addPage
        = [this](const QString &identifier, const QString &title, const QString &intro,
              const QList<std::tuple<QString, QString, QString, void (SupportController::*)()>>
                  &commands) {
              auto *page = new QWidget(m_tabArea);
              // The identifier is what windowDidLoad() compares to find the developer page; the
              // visible title is localized and would not do for that.
              page->setObjectName(identifier);
              auto *layout = new QVBoxLayout(page);
              auto *explanation = new QLabel(intro, page);
              explanation->setWordWrap(true);
              layout->addWidget(explanation);
              for (const auto &[name, buttonTitle, description, action] : commands) {
                  auto *button = new QPushButton(buttonTitle, page);
                  button->setObjectName(name);
                  // The action is a pointer to a member function, so each table entry connects
                  // directly to its command on this controller.
                  connect(button, &QPushButton::clicked, this, action);
                  auto *text = new QLabel(description, page);
                  text->setWordWrap(true);
                  text->setContentsMargins(8, 0, 0, 6);
                  QFont small = text->font();
                  // The description is set a tenth smaller than the label's own font: 10 points
                  // become 9.
                  small.setPointSizeF(small.pointSizeF() * 0.9);
                  text->setFont(small);
                  layout->addWidget(button, 0, Qt::AlignLeft);
                  layout->addWidget(text);
              }
              // The stretch takes up spare height, so the commands stay together at the top of a
              // page that has fewer of them.
              layout->addStretch();
              m_tabArea->addTab(page, title);
          };
    addPage(QStringLiteral("troubleshooting"), localized("Troubleshooting"),
        localized("If Vermilox does not behave as it should, these commands repair what it keeps "
                  "about itself. None of them touches your cleaners or documents."),
        {
            { QStringLiteral("resetAppButton"), localized("Reset After Update"),
                localized("Runs the work of a new version's first launch again: the Services and "
                          "the login item are brought up to date."),
                &SupportController::resetApp },
            { QStringLiteral("clearPickerInfoButton"), localized("Reset Cleaner Pickers"),
                localized("Forgets the places and groups the cleaner pickers remember."),
                &SupportController::clearPickerInfo },
            { QStringLiteral("removeOlderPluginsButton"), localized("Remove Older Components…"),
                localized("Looks for components of older versions and offers to remove them."),
                &SupportController::removeOlderPlugins },
            { QStringLiteral("triggerImportButton"), localized("Import Older Cleaners"),
                localized("Imports the cleaners of the previous versions once more."),
                &SupportController::triggerImport },
        });
    // This page is always built, then removed in windowDidLoad() when it is not wanted. Its
    // identifier has to stay DeveloperTab for that search to find it.
    addPage(DeveloperTab, localized("Developer"), localized("Commands for testing Vermilox."),
        {
            { QStringLiteral("toggleAppcastFeedButton"), localized("Reset Update Feed"),
                localized("Chooses the update feed for the current settings again."),
                &SupportController::toggleAppcastFeed },
            { QStringLiteral("resetLaunchServicesButton"), localized("Register With the Desktop"),
                localized("Nothing to do on this system: the desktop reads the installed entries."),
                &SupportController::resetLaunchServices },
            { QStringLiteral("updateSupportInfoButton"), localized("Update Support Information"),
                localized("Nothing to update on this system."),
                &SupportController::updateSupportInfo },
        });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabArea);
    // A starting size; a frame stored by an earlier closing replaces it in windowDidLoad(), which
    // therefore runs last.
    resize(460, 400);
    WindowPlacement::keep(this, QStringLiteral("SupportPanel"));
    // Escape closes it as it closes a dialog, Ctrl+W as it closes every window.
    AppController::installWindowKeys(this);
    windowDidLoad();
}

void SupportController::windowDidLoad()
{
    if (!m_defaults.boolForKey(QStringLiteral("DebugShowDeveloperTab"))) {
        for (int i = 0; i < m_tabArea->count(); ++i) {
            if (m_tabArea->widget(i)->objectName() == DeveloperTab) {
                QWidget *page = m_tabArea->widget(i);
                // removeTab() only takes the page out of the tab widget without deleting it, so
                // the page pointer is fetched beforehand and the page deleted separately.
                m_tabArea->removeTab(i);
                page->deleteLater();
                // Removing a tab shifts the indexes after it, so the loop must not simply carry
                // on; one page bears this identifier.
                break;
            }
        }
    }
    // Empty until the window has been closed once; the size set in the constructor is then left
    // alone.
    const QByteArray frame = m_defaults.dataForKey(FrameKey);
    if (!frame.isEmpty())
        restoreGeometry(frame);
}

void SupportController::showSupportWindow()
{
    // show() does nothing for a window that is already visible, so raising and activating bring an
    // open one to the front.
    show();
    raise();
    activateWindow();
}

void SupportController::closeEvent(QCloseEvent *event)
{
    // The geometry is taken before the base class handles the event, while the window is still on
    // screen.
    m_defaults.setObject(saveGeometry(), FrameKey);
    QWidget::closeEvent(event);
}

void SupportController::resetLaunchServices()
{
    // The desktop finds the application through its installed entry; nothing to register.
}

void SupportController::removeOlderPlugins()
{
    PreviousComponents::laterCheckAndRemove();
}

void SupportController::updateSupportInfo() { }

void SupportController::triggerImport()
{
    // Three outcomes: nothing added logs the reason, an import that met unknown classes logs its
    // summary, and a complete import logs nothing.
    const VXImportResult result = VXCleanerImporter::importManager().importFromOlderDatabases();
    if (!result.addedAnything())
        vx::log("Nothing was imported from the older versions: %@", result.reason);
    else if (!result.unknownClasses.isEmpty())
        vx::log("%@", result.summary());
}

void SupportController::toggleAppcastFeed()
{
    AppController *controller = AppController::sharedInstance();
    // Both the controller and the update checker may be absent; the command then does nothing.
    if (controller && controller->components().updates)
        controller->components().updates->resetAppcast();
}

void SupportController::resetApp()
{
    // Both records have to be gone before FirstTime::process() runs below, since it is given these
    // same defaults.
    m_defaults.removeObject(AppDefaultPreferences::LastVersionRunKey);
    m_defaults.removeObject(QStringLiteral("AppLastBuildNumber"));
    AppController *controller = AppController::sharedInstance();
    // The callback holds its own copy of the controller pointer, which may be null, so it checks
    // before launching the menu application.
    FirstTime::process(m_defaults, CleanerLibrary::sharedInstance(), [controller] {
        if (controller)
            controller->launchVermiloxMenuApp();
    });
}

void SupportController::clearPickerInfo()
{
    // Two pickers with a frame and a group each; a key added to either picker has to be listed
    // here to be forgotten too.
    for (const char *key : { "PickCleaner.Frame", "PickCleaner.Group", "PickCleanerAlt.Frame",
             "PickCleanerAlt.Group" })
        m_defaults.removeObject(QString::fromLatin1(key));
    m_defaults.synchronize();
}
