#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The feedback form: a bug report, a feature request or a support question, with the user's
// name and e-mail address and, when wanted, a short profile of the machine, sent as a
// multipart form post to the feedback address ("JRFeedbackURL" of the defaults, else of the
// application's information). At most one form is open; asking again brings it forward.
class FeedbackForm : public QWidget
{
    Q_OBJECT
public:
    enum Section { BugSection = 0, FeatureSection = 1, SupportSection = 2 };
    inline static const QString FeedbackURLKey = QStringLiteral("JRFeedbackURL");
    inline static const QString StringsTable = QStringLiteral("JRFeedbackProvider");
    inline static const QString SuppressedProfile = QStringLiteral("<systemProfile suppressed>");

    // Opens the form, empty or with the text put in, after checking that the feedback host can
    // be reached (or the user wants to go on anyway).
    static void showFeedback();
    static void showFeedbackWithBugDetails(const QString &details);
    // The open form, or null.
    static FeedbackForm *openForm();
    // The feedback address; empty, logged as "JRFeedbackURL not defined", when none is set.
    static QUrl postURL();
    // How the host is checked; a name lookup unless replaced.
    static void setReachabilityCheck(std::function<bool(const QString &host)> check);

    // "BUG", "FEATURE" or "SUPPORT".
    static QString feedbackType(int section);
    // A few lines about this machine and system, read from the system's files; blocking.
    static QString systemProfile();
    // Splits the form's templates at "\n\n--\n\n" into the three sections' texts.
    static QStringList sectionTemplates(const QString &text);

    ~FeedbackForm() override;

    int currentSection() const { return m_currentSection; }
    QString sectionText(int section) const;
    bool includeContactInfo() const { return m_includeContactInfo; }
    void setIncludeContactInfo(bool include) { m_includeContactInfo = include; }
    bool isSending() const { return m_sending; }

    void setTextViewStringTo(const QString &text);
    void switchSectionAction(int section);
    void submitAction();
    void cancelAction();
    void closeFeedback();
    // Sends the form with the profile text.
    void postFeedback(const QString &profile);
    // The fields postFeedback sends.
    QVariantMap formFields(const QString &profile) const;
    // How the system profile is gathered (on its own thread); systemProfile unless replaced.
    static void setProfileSource(std::function<QString()> source);
    // Profiles being gathered whose result has not reached the main thread yet.
    static int profilesInFlight();

Q_SIGNALS:
    // The post ended: the alert has been answered and the form is about to close.
    void feedbackFinished(bool sent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit FeedbackForm(QWidget *parent = nullptr);
    void windowDidLoad();
    void showSection(int section);
    void postFinished(QNetworkReply *reply);
    // Tells the user the feedback was not sent and keeps the form open with it.
    void sendFailed();
    void displayAlertMessage(const QString &message, const QString &informativeText);

    QTextEdit *m_textView;
    QCheckBox *m_includeHardwareDetailsCheckbox;
    QLineEdit *m_nameTextField;
    QComboBox *m_emailAddressComboBox;
    QProgressBar *m_progress;
    QButtonGroup *m_segmentedControl;
    QPushButton *m_cancelButton;
    QPushButton *m_sendButton;
    QStringList m_sectionStrings;
    int m_currentSection = BugSection;
    bool m_includeContactInfo = true;
    bool m_sending = false;
    bool m_closing = false;
    QNetworkAccessManager *m_network = nullptr;
};
