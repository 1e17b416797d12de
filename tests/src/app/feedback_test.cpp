/*
 * Checks the multipart body and headers of a feedback post, the splitting of the section
 * templates, and then the whole form as it posts to an HTTP server held by the fixture. The form
 * is steered through static hooks and the standard user defaults, so the fixture sets these up
 * before a test opens the form. Sending finishes on the event loop: a test submits, waits until a
 * scripted alert has been shown, and only then reads what the server received.
 */
#include "apptestsupport.h"
#include "tests/crashreporting/testserver.h"

#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/core/userdefaults.h"
#include "src/app/feedback/feedbackform.h"
#include "src/app/feedback/postform.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>

namespace
{

TEST(PostForm, BodyIsTheMultipartFormByteForByte)
{
    // The boundary B appears as --B ahead of each part and as --B-- after the last. The first part
    // gets the same leading line break as later ones, so the body itself starts with one.
    EXPECT_EQ(PostForm::body({ { QStringLiteral("a"), QStringLiteral("b") } }, QStringLiteral("B")),
        QByteArray("\r\n--B\r\nContent-Disposition: form-data; name=\"a\"\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\nb\r\n--B--\r\n"));
    // Bytes go as they are, text as UTF-8; anything else is left out.
    vx::LogCapture log;
    // Three fields go in and two parts come out. The byte array d has no Content-Type line, the
    // string t turns é into the two bytes C3 A9, and the int n leaves no trace in the body.
    EXPECT_EQ(PostForm::body(
                  { { QStringLiteral("d"), QByteArray("\x01\xff", 2) }, { QStringLiteral("n"), 7 },
                      { QStringLiteral("t"), QStringLiteral("é") } },
                  QStringLiteral("B")),
        QByteArray("\r\n--B\r\nContent-Disposition: form-data; name=\"d\"\r\n\r\n\x01\xff"
                   "\r\n--B\r\nContent-Disposition: form-data; name=\"t\"\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\n\xc3\xa9\r\n--B--\r\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("unknown value class: int")));

    const QString boundary = PostForm::newBoundary();
    EXPECT_TRUE(boundary.startsWith(QStringLiteral("x-mime-boundary://")));
    // Two calls in a row must differ, so a boundary cannot be a constant.
    EXPECT_NE(boundary, PostForm::newBoundary());
    const QNetworkRequest request
        = PostForm::request(QUrl(QStringLiteral("http://127.0.0.1/")), boundary, "12345");
    EXPECT_EQ(
        request.rawHeader("Content-Type"), "multipart/form-data; boundary=" + boundary.toUtf8());
    // The length is counted from the body handed in: "12345" gives 5.
    EXPECT_EQ(request.rawHeader("Content-Length"), "5");
}

TEST(FeedbackForm, TemplatesSplitIntoThreeSections)
{
    // Only a "--" line with blank lines around it separates sections; the single line break inside
    // "bug\nline" stays.
    EXPECT_EQ(
        FeedbackForm::sectionTemplates(QStringLiteral("bug\nline\n\n--\n\nwish\n\n--\n\nhelp")),
        (QStringList {
            QStringLiteral("bug\nline"), QStringLiteral("wish"), QStringLiteral("help") }));
    // Sections the text does not supply come back empty, so the list still has three entries.
    EXPECT_EQ(FeedbackForm::sectionTemplates(QStringLiteral("only")),
        (QStringList { QStringLiteral("only"), QString(), QString() }));
    const QString profile = FeedbackForm::systemProfile();
    // The values depend on the machine, so only the labels are compared.
    EXPECT_TRUE(profile.contains(QStringLiteral("System Version: ")));
    EXPECT_TRUE(profile.contains(QStringLiteral("Processor Name: ")));
}

// The form of this process, posting to a server of the test.
class FeedbackTest : public ::testing::Test
{
protected:
    FeedbackTest()
        : alerts(std::make_shared<apptest::ScriptedAlerts>())
    {
        AppAlerts::install(alerts);
        // The standard defaults are shared by the whole process, which is why the destructor
        // removes this key again.
        vx::UserDefaults::standard().setObject(
            server.url(QStringLiteral("/feedback")).toString(), FeedbackForm::FeedbackURLKey);
        // The check answers from the fixture instead of the network. It reads the flag at each
        // call, so a test can still change it after construction.
        FeedbackForm::setReachabilityCheck([this](const QString &host) {
            checkedHosts.append(host);
            return reachable;
        });
        // The status is read when a request arrives, so one test can see a 500 first and a 200
        // later.
        server.setHandler([this](const TestHttpRequest &) {
            TestHttpReply reply;
            reply.status = status;
            return reply;
        });
    }
    ~FeedbackTest() override
    {
        // The form is closed and its deletion carried out while the alerts and the URL are still
        // in place; only then are they taken away.
        if (FeedbackForm *form = FeedbackForm::openForm())
            form->closeFeedback();
        settle();
        FeedbackForm::setProfileSource({});
        vx::UserDefaults::standard().removeObject(FeedbackForm::FeedbackURLKey);
        AppAlerts::install(nullptr);
    }
    static void settle()
    {
        // Deferred deletions are sent explicitly because processEvents alone does not deliver them
        // here. Several rounds are run since handling one event may post another. The comma joins
        // both calls into the single statement the loop repeats.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete),
                QCoreApplication::processEvents();
    }
    // Returns null when no form came up, so callers assert on the result before using it.
    FeedbackForm *openForm()
    {
        FeedbackForm::showFeedback();
        return FeedbackForm::openForm();
    }
    QMap<QString, QString> sentFields() const
    {
        // Reads the first request only, even after a second send. Should a part name occur twice,
        // the later part wins.
        QMap<QString, QString> fields;
        for (const TestFormPart &part : parseMultipart(server.requests().value(0)))
            fields.insert(part.name, QString::fromUtf8(part.data));
        return fields;
    }

    TestHttpServer server;
    std::shared_ptr<apptest::ScriptedAlerts> alerts;
    QStringList checkedHosts;
    bool reachable = true;
    int status = 200;
};

TEST_F(FeedbackTest, UnreachableHostAsksBeforeTheFormOpens)
{
    reachable = false;
    // Answer 1 declines, so no form exists afterwards; answer 0 below opens it although the host
    // is still unreachable.
    alerts->answers = { 1 };
    FeedbackForm::showFeedback();
    EXPECT_EQ(checkedHosts, QStringList { QStringLiteral("127.0.0.1") });
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("Feedback Host Not Reachable") });
    EXPECT_EQ(FeedbackForm::openForm(), nullptr);

    alerts->answers = { 0 };
    FeedbackForm *form = openForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // Asking again brings the same form forward.
    EXPECT_EQ(openForm(), form);
}

TEST_F(FeedbackTest, SectionsKeepTheirTextsAcrossSwitches)
{
    FeedbackForm *form = openForm();
    ASSERT_NE(form, nullptr);
    auto *text = form->findChild<QTextEdit *>(QStringLiteral("textView"));
    ASSERT_NE(text, nullptr);
    // The insertion point waits at the start of the second line.
    EXPECT_EQ(text->textCursor().block().blockNumber(), 1);
    text->setPlainText(QStringLiteral("It crashed."));
    // The choice belongs to the section shown. It is still false on the return to the bug section,
    // while the support section, not touched before, has true.
    form->setIncludeContactInfo(false);
    form->switchSectionAction(FeedbackForm::FeatureSection);
    text->setPlainText(QStringLiteral("Please add this."));
    form->switchSectionAction(FeedbackForm::BugSection);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("It crashed."));
    // The feature section is not on display here, so its text must come from what the switch
    // stored.
    EXPECT_EQ(form->sectionText(FeedbackForm::FeatureSection), QStringLiteral("Please add this."));
    EXPECT_FALSE(form->includeContactInfo());
    form->switchSectionAction(FeedbackForm::SupportSection);
    EXPECT_TRUE(form->includeContactInfo());

    const QString folder = qEnvironmentVariable("VX_SCREENSHOT_DIR");
    // Saves a picture of the form only when the variable names a folder; otherwise the test ends
    // here.
    if (!folder.isEmpty()) {
        form->switchSectionAction(FeedbackForm::BugSection);
        form->findChild<QLineEdit *>(QStringLiteral("nameTextField"))
            ->setText(QStringLiteral("Ada Lovelace"));
        form->grab().save(folder + QStringLiteral("/feedback.png"));
    }
}

TEST_F(FeedbackTest, SendsTheFormAndThanksTheUser)
{
    FeedbackForm *form = openForm();
    ASSERT_NE(form, nullptr);
    // Without the profile the field is still sent, with a fixed text in its place, whereas the
    // empty name set next leaves its field out altogether.
    form->findChild<QCheckBox *>(QStringLiteral("includeHardwareDetailsCheckbox"))
        ->setChecked(false);
    form->findChild<QLineEdit *>(QStringLiteral("nameTextField"))->setText(QString());
    form->setTextViewStringTo(QStringLiteral("Steps: open, clean."));
    form->submitAction();
    EXPECT_TRUE(form->isSending());
    // Waiting runs the event loop, which the exchange with the server needs. The alert comes after
    // the reply, so the request is complete by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !alerts->shown.isEmpty(); }, 5000));

    const TestHttpRequest request = server.requests().value(0);
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.path(), QStringLiteral("/feedback"));
    EXPECT_EQ(request.header(QStringLiteral("Content-Length")).toLongLong(), request.body.size());
    EXPECT_TRUE(request.body.startsWith("\r\n--x-mime-boundary://"));
    EXPECT_TRUE(request.body.endsWith("--\r\n"));
    const QMap<QString, QString> fields = sentFields();
    // No section was chosen in this test, so this is the type the form starts with.
    EXPECT_EQ(fields.value(QStringLiteral("feedbackType")), QStringLiteral("BUG"));
    EXPECT_EQ(fields.value(QStringLiteral("feedback")), QStringLiteral("Steps: open, clean."));
    EXPECT_EQ(fields.value(QStringLiteral("systemProfile")),
        QStringLiteral("<systemProfile suppressed>"));
    EXPECT_FALSE(fields.contains(QStringLiteral("name")));
    EXPECT_TRUE(fields.contains(QStringLiteral("appName")));
    EXPECT_TRUE(fields.contains(QStringLiteral("bundleID")));
    EXPECT_TRUE(fields.contains(QStringLiteral("version")));
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("Thank you for your feedback!") });
    settle();
    EXPECT_EQ(FeedbackForm::openForm(), nullptr);
}

// A failed send keeps the form open with what the user typed, ready to send again.
TEST_F(FeedbackTest, ServerErrorIsAFailureThatKeepsTheReport)
{
    status = 500;
    FeedbackForm *form = openForm();
    ASSERT_NE(form, nullptr);
    auto *profile = form->findChild<QCheckBox *>(QStringLiteral("includeHardwareDetailsCheckbox"));
    EXPECT_FALSE(profile->isChecked()) << "the profile goes only when the user asks";
    profile->setChecked(true);
    // Set before submitting, so that the text sent is known and does not depend on the machine.
    FeedbackForm::setProfileSource([] { return QStringLiteral("CPU: test"); });
    form->setTextViewStringTo(QStringLiteral("A long report."));
    vx::LogCapture log;
    form->submitAction();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !alerts->shown.isEmpty(); }, 5000));
    EXPECT_EQ(sentFields().value(QStringLiteral("systemProfile")), QStringLiteral("CPU: test"));
    EXPECT_EQ(alerts->titles(), QStringList { QStringLiteral("An Error Occurred") });
    EXPECT_TRUE(log.contains(QStringLiteral("-[JRFeedback connection:didFailWithError:")));

    settle();
    // Pending deletions have run by now, so finding the same pointer shows that the form was kept,
    // not closed and opened anew.
    ASSERT_EQ(FeedbackForm::openForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isSending());
    auto *text = form->findChild<QTextEdit *>(QStringLiteral("textView"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("A long report."));
    EXPECT_FALSE(text->isReadOnly());
    EXPECT_TRUE(form->findChild<QPushButton *>(QStringLiteral("sendButton"))->isEnabled());
    EXPECT_TRUE(form->windowTitle().startsWith(vx::Bundle::main().displayName()));

    status = 200;
    form->submitAction();
    // The list still holds the error alert of the first attempt, so the second outcome is there
    // when the size reaches 2.
    ASSERT_TRUE(QTest::qWaitFor([this] { return alerts->shown.size() == 2; }, 5000));
    EXPECT_EQ(alerts->titles().last(), QStringLiteral("Thank you for your feedback!"));
}

TEST_F(FeedbackTest, ProfileArrivingAfterTheFormClosedIsDropped)
{
    // Starts at zero, so the profile source blocks until the test releases it. The source
    // therefore has to run off the test's thread, or submitAction would never return; that is also
    // why the flag is atomic.
    QSemaphore release;
    std::atomic<bool> gathered { false };
    FeedbackForm::setProfileSource([&release, &gathered] {
        release.acquire();
        gathered = true;
        return QStringLiteral("late profile");
    });
    FeedbackForm *form = openForm();
    ASSERT_NE(form, nullptr);
    form->findChild<QCheckBox *>(QStringLiteral("includeHardwareDetailsCheckbox"))
        ->setChecked(true);
    form->submitAction();
    form->closeFeedback();
    settle();
    ASSERT_EQ(FeedbackForm::openForm(), nullptr);
    release.release();
    // The source holds references to the semaphore and the flag, so the test must not end before
    // the count of running profiles is back to 0.
    ASSERT_TRUE(QTest::qWaitFor([] { return FeedbackForm::profilesInFlight() == 0; }, 5000));
    EXPECT_TRUE(gathered);
    // The profile was gathered, yet neither a request nor an alert followed from it.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(alerts->shown.isEmpty());
}

} // namespace
