/*
 * Keeps one feedback window, collects what the user types in three sections and posts it as a
 * multipart form. showFeedbackWithBugDetails creates or raises the form; submitAction locks it and
 * leads to postFeedback, directly or after a thread has gathered the profile; postFinished then
 * closes the form or lets sendFailed unlock it for another try. The visible section's text lives
 * in the text view and the others in m_sectionStrings, so the view must be stored before another
 * section is shown. Widgets are used on the main thread, and the profile thread just passes a
 * guarded pointer along.
 */
#include "src/app/feedback/feedbackform.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/core/userdefaults.h"
#include "src/app/appalerts.h"
#include "src/app/feedback/postform.h"
#include "widgets/windowplacement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>

#include <pwd.h>
#include <unistd.h>

namespace
{

// The QPointer turns null by itself when the form is deleted; closeFeedback clears it earlier,
// while the deletion is still pending.
QPointer<FeedbackForm> &theForm()
{
    static QPointer<FeedbackForm> form;
    return form;
}

// The default check waits for the name lookup and tells no more than that the name resolves, not
// that a server answers there.
std::function<bool(const QString &)> &reachability()
{
    static std::function<bool(const QString &)> check = [](const QString &host) {
        return QHostInfo::fromName(host).error() == QHostInfo::NoError;
    };
    return check;
}

// submitAction calls this source on a worker thread, so a replacement must not touch widgets.
std::function<QString()> &profileSource()
{
    static std::function<QString()> source = &FeedbackForm::systemProfile;
    return source;
}

QString localized(const char *key)
{
    return vx::localized(QString::fromUtf8(key), FeedbackForm::StringsTable);
}

// Goes up in submitAction and down in the call queued to the main thread, which also runs when the
// form has been closed meanwhile.
std::atomic<int> profilesGathering { 0 };

// DefaultTemplates spells out the same separator; a change to one needs the same change in the
// other, or the default text no longer splits into sections.
const char *const SectionSeparator = "\n\n--\n\n";

// The templates when the string table has none.
const char *const DefaultTemplates = "Bug report:\n\n\n"
                                     "Steps to reproduce:\n\n\n"
                                     "What you expected:\n\n\n"
                                     "What happened:\n"
                                     "\n\n--\n\n"
                                     "Feature request:\n\n\n"
                                     "How it would help you:\n"
                                     "\n\n--\n\n"
                                     "Support question:\n";

// The first value of a "key : value" or "key=value" line of a system file.
QString fileValue(const QString &path, const QString &key, QChar separator)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // The key is compared after trimming, so padding before the separator does not matter.
        if (line.section(separator, 0, 0).trimmed() == key) {
            // Takes everything after the first separator, so later ones stay in the value.
            // PRETTY_NAME="Some=Linux" with '=' gives Some=Linux once the quotes are removed
            // below.
            QString value = line.section(separator, 1).trimmed();
            // The size test keeps a value that is one lone quote from being taken for a quoted
            // pair.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
                && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

// The user's full name from the account database.
QString accountFullName()
{
    // The entry belongs to the C library and must not be freed; it is null when the user has no
    // account record.
    const passwd *entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_gecos)
        return {};
    // The field can hold several parts divided by commas: "Full Name,Room 1,Phone" gives "Full
    // Name".
    return QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
}

} // namespace

// The check has to be callable, since showFeedbackWithBugDetails calls it as it stands.
void FeedbackForm::setReachabilityCheck(std::function<bool(const QString &)> check)
{
    reachability() = std::move(check);
}

// An empty function brings systemProfile back.
void FeedbackForm::setProfileSource(std::function<QString()> source)
{
    profileSource()
        = source ? std::move(source) : std::function<QString()>(&FeedbackForm::systemProfile);
}

int FeedbackForm::profilesInFlight()
{
    return profilesGathering;
}

// The address is looked up afresh on each call, once when the form is asked for and again at each
// send, so a changed default takes effect without reopening the form.
QUrl FeedbackForm::postURL()
{
    QString address = vx::UserDefaults::standard().stringForKey(FeedbackURLKey);
    if (address.isEmpty())
        address = vx::Bundle::main().objectForInfoDictionaryKey(FeedbackURLKey).toString();
    if (address.isEmpty()) {
        vx::log("JRFeedbackURL not defined");
        return {};
    }
    return QUrl(address);
}

void FeedbackForm::showFeedback()
{
    showFeedbackWithBugDetails(QString());
}

// A null text leaves an open form's contents as they are, which is how showFeedback brings the
// form forward without losing what was typed. An empty text that is not null clears the visible
// section.
void FeedbackForm::showFeedbackWithBugDetails(const QString &details)
{
    const QString host = postURL().host();
    // The check runs on the calling thread, so the form does not appear until it has returned.
    if (!reachability()(host)) {
        const int answer = AppAlerts::shared().runModal({ localized("Feedback Host Not Reachable"),
            vx::format(localized("Unreachable Explanation").toUtf8().constData(), host),
            { localized("Proceed Anyway"), localized("Cancel") } });
        // Answer 0 is the first button, "Proceed Anyway"; with another answer no form is created
        // or raised.
        if (answer != 0)
            return;
    }
    if (!theForm())
        theForm() = new FeedbackForm();
    FeedbackForm *form = theForm();
    // A form that is already visible stays where the user put it.
    if (!form->isVisible()) {
        // Centred on the screen, as a new form should be.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - form->rect().center());
    }
    form->show();
    form->raise();
    form->activateWindow();
    if (!details.isNull())
        form->setTextViewStringTo(details);
}

FeedbackForm *FeedbackForm::openForm()
{
    return theForm();
}

// A section outside 0 to 2 gives a null string.
QString FeedbackForm::feedbackType(int section)
{
    static const char *const types[] = { "BUG", "FEATURE", "SUPPORT" };
    return section >= 0 && section < 3 ? QString::fromLatin1(types[section]) : QString();
}

// Returns three entries whatever the text holds, padding with empty ones, because m_sectionStrings
// is later indexed by section number. Separators after the second stay in the third entry.
QStringList FeedbackForm::sectionTemplates(const QString &text)
{
    const QString separator = QString::fromLatin1(SectionSeparator);
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return { text, QString(), QString() };
    const qsizetype second = text.indexOf(separator, first + separator.size());
    const QString bug = text.left(first);
    if (second < 0)
        return { bug, text.mid(first + separator.size()), QString() };
    // The separator is 6 characters long. With one-letter sections A, B and C, first is 1 and
    // second is 8, so the middle part is mid(7, 1), "B", and the last is mid(14), "C".
    return { bug, text.mid(first + separator.size(), second - first - separator.size()),
        text.mid(second + separator.size()) };
}

// Uses no widget and no state of the form, which lets submitAction run it away from the main
// thread.
QString FeedbackForm::systemProfile()
{
    QStringList lines;
    lines << QStringLiteral("Software:");
    const QString system = fileValue(
        QStringLiteral("/etc/os-release"), QStringLiteral("PRETTY_NAME"), QLatin1Char('='));
    lines << QStringLiteral("    System Version: %1")
                 .arg(system.isEmpty() ? QSysInfo::prettyProductName() : system);
    // Passing both values to one arg call fills the places in a single pass, so a "%2" inside the
    // first value would not be replaced.
    lines << QStringLiteral("    Kernel Version: %1 %2")
                 .arg(QSysInfo::kernelType(), QSysInfo::kernelVersion());
    lines << QStringLiteral("    Qt Version: %1").arg(QString::fromLatin1(qVersion()));
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (!desktop.isEmpty())
        lines << QStringLiteral("    Desktop: %1").arg(desktop);
    lines << QStringLiteral("    Session: %1")
                 .arg(qEnvironmentVariable("XDG_SESSION_TYPE", QStringLiteral("unknown")));
    lines << QString() << QStringLiteral("Hardware:");
    lines << QStringLiteral("    Processor Name: %1")
                 .arg(fileValue(QStringLiteral("/proc/cpuinfo"), QStringLiteral("model name"),
                     QLatin1Char(':')));
    lines << QStringLiteral("    Number of Processors: %1").arg(QThread::idealThreadCount());
    lines << QStringLiteral("    Architecture: %1").arg(QSysInfo::currentCpuArchitecture());
    lines << QStringLiteral("    Memory: %1")
                 .arg(fileValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal"),
                     QLatin1Char(':')));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The ampersand in the check box title is doubled because a button label takes a single one as the
// mark of a shortcut key and would not show it. The widgets are children of the form and are
// deleted with it.
FeedbackForm::FeedbackForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_textView(new QTextEdit(this))
    , m_includeHardwareDetailsCheckbox(
          new QCheckBox(localized("Include Hardware & Software Profile")
                            .replace(QLatin1Char('&'), QStringLiteral("&&")),
              this))
    , m_nameTextField(new QLineEdit(this))
    , m_emailAddressComboBox(new QComboBox(this))
    , m_progress(new QProgressBar(this))
    , m_segmentedControl(new QButtonGroup(this))
    , m_cancelButton(new QPushButton(localized("Cancel"), this))
    , m_sendButton(new QPushButton(localized("Send"), this))
{
    setObjectName(QStringLiteral("feedbackWindow"));
    m_textView->setObjectName(QStringLiteral("textView"));
    // Pasted text loses its formatting, in keeping with the plain text that is stored and posted.
    m_textView->setAcceptRichText(false);
    m_includeHardwareDetailsCheckbox->setObjectName(
        QStringLiteral("includeHardwareDetailsCheckbox"));
    // The profile goes only when the user asks for it.
    m_includeHardwareDetailsCheckbox->setChecked(false);
    m_nameTextField->setObjectName(QStringLiteral("nameTextField"));
    m_emailAddressComboBox->setObjectName(QStringLiteral("emailAddressComboBox"));
    m_emailAddressComboBox->setEditable(true);
    m_progress->setObjectName(QStringLiteral("progress"));
    // An empty range makes the bar a busy indicator with no percentage; submitAction shows it
    // while a send is under way.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setDefault(true);

    // The segmented control: three exclusive buttons side by side.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    segments->addStretch();
    // The order must follow the Section enum: the index becomes the button's id, which
    // switchSectionAction receives as the section.
    const char *const titles[] = { "Bug Report", "Feature Request", "Support Request" };
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(localized(titles[i]), this);
        button->setCheckable(true);
        button->setObjectName(QStringLiteral("segment%1").arg(i));
        m_segmentedControl->addButton(button, i);
        segments->addWidget(button);
    }
    segments->addStretch();
    m_segmentedControl->setExclusive(true);
    m_segmentedControl->button(BugSection)->setChecked(true);
    // idClicked comes from clicks alone, so the setChecked call in showSection does not lead back
    // into switchSectionAction.
    connect(m_segmentedControl, &QButtonGroup::idClicked, this, &FeedbackForm::switchSectionAction);

    auto *contact = new QFormLayout;
    contact->addRow(localized("Name:"), m_nameTextField);
    contact->addRow(localized("E-mail:"), m_emailAddressComboBox);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_includeHardwareDetailsCheckbox);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_sendButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(segments);
    layout->addWidget(m_textView, 1);
    layout->addLayout(contact);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &FeedbackForm::cancelAction);
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackForm::submitAction);
    resize(560, 460);
    WindowPlacement::keep(this);
    // Comes last because it fills widgets and checks a segment button that must exist by then.
    windowDidLoad();
}

FeedbackForm::~FeedbackForm() = default;

void FeedbackForm::windowDidLoad()
{
    setWindowTitle(
        vx::format(localized("Title").toUtf8().constData(), vx::Bundle::main().displayName()));
    // Getting the key itself back means the string table has no templates.
    const QString templates = localized("FeedbackTemplates");
    m_sectionStrings = sectionTemplates(templates == QLatin1String("FeedbackTemplates")
            ? QString::fromUtf8(DefaultTemplates)
            : templates);
    // The section texts must be set before this, as showSection copies from them into the view.
    showSection(BugSection);
    // What the account knows of the user; this system keeps no address card with e-mail
    // addresses.
    m_nameTextField->setText(accountFullName());
}

// The stored copy of the visible section may be out of date, so that one is read from the view. An
// unknown section gives an empty string.
QString FeedbackForm::sectionText(int section) const
{
    if (section == m_currentSection)
        return m_textView->toPlainText();
    return m_sectionStrings.value(section);
}

// Overwrites the view without storing it, so a caller that wants to keep the typed text must save
// it first, as switchSectionAction does.
void FeedbackForm::showSection(int section)
{
    m_currentSection = section;
    m_textView->setPlainText(m_sectionStrings.value(section));
    // Puts the cursor on the second line, below a heading such as "Bug report:". In a text of one
    // line the second move fails and the cursor stays at the start.
    QTextCursor cursor(m_textView->document());
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock);
    m_textView->setTextCursor(cursor);
    if (QAbstractButton *button = m_segmentedControl->button(section))
        button->setChecked(true);
}

// Replaces the visible section alone; the stored copy follows at the next switch or send.
void FeedbackForm::setTextViewStringTo(const QString &text)
{
    // The text takes the view's font, whatever was typed before.
    const QFont font = m_textView->currentFont();
    m_textView->setPlainText(text);
    m_textView->document()->setDefaultFont(font);
}

void FeedbackForm::switchSectionAction(int section)
{
    if (section < 0 || section > 2)
        return;
    // Must precede showSection, which changes m_currentSection and replaces the view's text.
    // Clicking the current segment stores and reloads the same text, moving the cursor back to the
    // second line.
    m_sectionStrings[m_currentSection] = m_textView->toPlainText();
    showSection(section);
    // A support request turns contact details on again even if setIncludeContactInfo had turned
    // them off; going to another section does not undo this.
    if (section == SupportSection)
        m_includeContactInfo = true;
}

// Locks the form and starts one send. m_sending blocks a second one until sendFailed clears it;
// after success it stays set, since the form closes.
void FeedbackForm::submitAction()
{
    if (m_sending)
        return;
    m_sending = true;
    m_sendButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_sectionStrings[m_currentSection] = m_textView->toPlainText();
    // formFields reads the view when the post is built, which may be after the profile thread
    // ends, so typing is blocked from here on.
    m_textView->setReadOnly(true);
    m_progress->show();
    if (!m_includeHardwareDetailsCheckbox->isChecked()) {
        // The marker text goes out in place of a profile, so the field is present even when the
        // user declined.
        postFeedback(SuppressedProfile);
        return;
    }
    // The profile may take a moment: it is read on a thread of its own, which touches no
    // window and hands the text back to the main thread, where a form closed meanwhile is
    // simply gone.
    const QPointer<FeedbackForm> form(this);
    // The thread gets its own copy, so a later setProfileSource does not affect a profile already
    // being gathered.
    const std::function<QString()> source = profileSource();
    // Counted before the thread starts, so profilesInFlight covers the whole time of the
    // gathering.
    ++profilesGathering;
    QThread *thread = QThread::create([form, source] {
        const QString profile = source();
        // The application is the context object, not the form: the call then runs on the main
        // thread even when the form is gone, and the count still goes down.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [form, profile] {
                --profilesGathering;
                if (form)
                    form->postFeedback(profile);
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent, so it has to delete itself once it has finished.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QVariantMap FeedbackForm::formFields(const QString &profile) const
{
    const vx::Bundle &bundle = vx::Bundle::main();
    QVariantMap fields {
        { QStringLiteral("feedbackType"), feedbackType(m_currentSection) },
        { QStringLiteral("feedback"), sectionText(m_currentSection) },
        { QStringLiteral("appName"), bundle.name() },
        { QStringLiteral("bundleID"), bundle.identifier() },
        { QStringLiteral("version"), bundle.version() },
    };
    // A null profile leaves the field out, while an empty one that is not null is sent as an empty
    // field.
    if (!profile.isNull())
        fields.insert(QStringLiteral("systemProfile"), profile);
    // Blank contact fields are left out rather than sent empty.
    if (m_includeContactInfo) {
        const QString email = m_emailAddressComboBox->currentText().trimmed();
        const QString name = m_nameTextField->text().trimmed();
        if (!email.isEmpty())
            fields.insert(QStringLiteral("email"), email);
        if (!name.isEmpty())
            fields.insert(QStringLiteral("name"), name);
    }
    return fields;
}

void FeedbackForm::postFeedback(const QString &profile)
{
    const QUrl url = postURL();
    // Without a usable address the send fails at once, through the same path as a network error,
    // so the form is unlocked again.
    if (!url.isValid() || url.isEmpty()) {
        sendFailed();
        return;
    }
    // Body and request must carry the same boundary, and each send makes a new one.
    const QString boundary = PostForm::newBoundary();
    const QByteArray body = PostForm::body(formFields(profile), boundary);
    // Created at the first send and kept for retries. It is a child of the form and owns its
    // replies, so closing the form also ends a post still under way.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->post(PostForm::request(url, boundary, body), body);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { postFinished(reply); });
}

void FeedbackForm::postFinished(QNetworkReply *reply)
{
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
    // A server that answers with an error status did not take the feedback.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is 0 when no HTTP answer arrived, so the network error has to be tested too.
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        vx::log("-[JRFeedback connection:didFailWithError:%@]",
            reply->error() != QNetworkReply::NoError
                ? reply->errorString()
                : QStringLiteral("HTTP status %1").arg(status));
        sendFailed();
        return;
    }
    displayAlertMessage(
        localized("Thank you for your feedback!"), localized("Your feedback has been sent."));
    // Emitted before closeFeedback, so a receiver can still reach the form through openForm().
    Q_EMIT feedbackFinished(true);
    closeFeedback();
}

void FeedbackForm::sendFailed()
{
    // The alert and the signal come before the unlocking, so until both are done isSending() is
    // true and submitAction does nothing.
    displayAlertMessage(localized("An Error Occured"),
        localized("There was a problem sending your feedback.  Please try again at another time"));
    Q_EMIT feedbackFinished(false);
    // What the user typed is not lost: the form stays open with it, ready to send again.
    m_sending = false;
    m_progress->hide();
    m_textView->setReadOnly(false);
    m_sendButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
}

void FeedbackForm::displayAlertMessage(const QString &message, const QString &informativeText)
{
    m_progress->hide();
    AppAlerts::shared().runModal({ message, informativeText, { localized("OK") } });
}

void FeedbackForm::cancelAction()
{
    closeFeedback();
}

// Reached from Cancel, from a successful send and from the window's close button; m_closing makes
// a second call do nothing.
void FeedbackForm::closeFeedback()
{
    if (m_closing)
        return;
    m_closing = true;
    hide();
    // deleteLater takes effect only back in the event loop. Clearing the pointer now makes a
    // request for feedback in between create a new form instead of raising this one.
    if (theForm() == this)
        theForm() = nullptr;
    deleteLater();
}

void FeedbackForm::closeEvent(QCloseEvent *event)
{
    event->accept();
    closeFeedback();
}
