/*
 * Speaks a text or a view's selection through a replaceable engine and builds the menu that
 * controls it. Both startSpeaking() overloads end in the one taking a string, which asks the
 * engine for a reason it cannot speak before handing it the text. The desktop's engine is made at
 * the first such request. Failures before and during speech go through reportUnavailable().
 */
#include "src/documents/checking/textspeaker.h"

#include "platform/core/log.h"
#include "platform/core/stringstable.h"
#include "platform/dbus/workspace.h"

#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>

#ifdef VX_HAVE_TEXT_TO_SPEECH
#include <QTextToSpeech>
#endif

namespace
{

void reportUnavailable(const QString &reason)
{
    vx::log("Speech is not available: %@", reason);
    vx::Workspace::beep();
}

#ifdef VX_HAVE_TEXT_TO_SPEECH
// The desktop's speech engine through Qt's speech plug-ins.
class DesktopSpeechEngine : public TextSpeaker::Engine
{
public:
    // Without a plug-in m_speech stays null, which unavailableReason() turns into a message.
    DesktopSpeechEngine()
    {
        // Asked first: Qt warns on its own when it has to start without any plug-in.
        if (QTextToSpeech::availableEngines().isEmpty())
            return;
        m_speech = std::make_unique<QTextToSpeech>();
        // An engine can fail after startSpeaking() has returned true, so such errors are reported
        // from here. The speech object is also the context, so the connection ends with it.
        QObject::connect(m_speech.get(), &QTextToSpeech::errorOccurred, m_speech.get(),
            [](QTextToSpeech::ErrorReason, const QString &message) { reportUnavailable(message); });
    }

    QString unavailableReason() const override
    {
        if (!m_speech)
            return QStringLiteral("no speech engine is installed (a Qt speech plug-in such as "
                                  "qt6-speech-speechd-plugin or qt6-speech-flite-plugin)");
        if (m_speech->state() != QTextToSpeech::Error)
            return {};
        const QString message = m_speech->errorString();
        return message.isEmpty()
            ? QStringLiteral("the speech engine \"%1\" failed").arg(m_speech->engine())
            : message;
    }
    // Needs m_speech, so unavailableReason() must have returned an empty string first, as
    // startSpeaking() makes sure.
    void say(const QString &text) override { m_speech->say(text); }
    void stop() override
    {
        if (m_speech)
            m_speech->stop();
    }
    bool isSpeaking() const override
    {
        return m_speech && m_speech->state() == QTextToSpeech::Speaking;
    }

private:
    std::unique_ptr<QTextToSpeech> m_speech;
};
#else
// Bears the same name as the class above, so engine() needs no conditional code. Its reason is
// never empty, so startSpeaking() stops before say().
class DesktopSpeechEngine : public TextSpeaker::Engine
{
public:
    QString unavailableReason() const override
    {
        return QStringLiteral("this program was built without Qt's speech module");
    }
    void say(const QString &) override { }
    void stop() override { }
    bool isSpeaking() const override { return false; }
};
#endif

} // namespace

TextSpeaker &TextSpeaker::shared()
{
    // The object behind a static pointer is not destroyed at exit, so no speech engine is shut
    // down during static destruction.
    static TextSpeaker *speaker = new TextSpeaker;
    return *speaker;
}

TextSpeaker::TextSpeaker(QObject *parent)
    : QObject(parent)
{
}

TextSpeaker::~TextSpeaker() = default;

// Code that merely stops or queries tests m_engine itself, so that it does not start the desktop's
// engine for nothing.
TextSpeaker::Engine &TextSpeaker::engine()
{
    if (!m_engine)
        m_engine = std::make_unique<DesktopSpeechEngine>();
    return *m_engine;
}

void TextSpeaker::setEngine(std::unique_ptr<Engine> engine)
{
    // The old engine is silenced first, as stopSpeaking() can no longer reach it once it is
    // replaced.
    if (m_engine)
        m_engine->stop();
    m_engine = std::move(engine);
}

// An empty text returns false without a beep. A text already being spoken is stopped only after
// the engine is known to be usable.
bool TextSpeaker::startSpeaking(const QString &text)
{
    if (text.isEmpty())
        return false;
    Engine &speech = engine();
    if (const QString reason = speech.unavailableReason(); !reason.isEmpty()) {
        reportUnavailable(reason);
        return false;
    }
    if (speech.isSpeaking())
        speech.stop();
    speech.say(text);
    return true;
}

bool TextSpeaker::startSpeaking(const QTextEdit *view)
{
    const QTextCursor cursor = view->textCursor();
    // toPlainText() already separates paragraphs with line feeds, so only a selection needs the
    // replacements below.
    if (!cursor.hasSelection())
        return startSpeaking(view->toPlainText());
    // A selection separates its paragraphs with U+2029, which engines read as nothing.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return startSpeaking(text);
}

void TextSpeaker::stopSpeaking()
{
    if (m_engine)
        m_engine->stop();
}

bool TextSpeaker::isSpeaking() const
{
    return m_engine && m_engine->isSpeaking();
}

QMenu *TextSpeaker::addSpeechMenu(QMenu *editMenu, const QTextEdit *view)
{
    QMenu *speech = editMenu->addMenu(vx::localized(QStringLiteral("Speech")));
    speech->setObjectName(QStringLiteral("speechMenu"));
    QAction *start = speech->addAction(vx::localized(QStringLiteral("Start Speaking")));
    start->setObjectName(QStringLiteral("startSpeaking"));
    // The view is captured as a plain pointer and must outlive the menu.
    QObject::connect(start, &QAction::triggered, speech, [view] { shared().startSpeaking(view); });
    QAction *stop = speech->addAction(vx::localized(QStringLiteral("Stop Speaking")));
    stop->setObjectName(QStringLiteral("stopSpeaking"));
    QObject::connect(stop, &QAction::triggered, speech, [] { shared().stopSpeaking(); });
    // The state is read when the menu opens, so Stop Speaking does not follow speech that ends
    // while the menu is showing.
    QObject::connect(
        speech, &QMenu::aboutToShow, stop, [stop] { stop->setEnabled(shared().isSpeaking()); });
    return speech;
}
