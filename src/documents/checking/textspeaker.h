#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QTextEdit;

// Reads text aloud through the desktop's speech engine, one text at a time: a new text stops
// the one being spoken. Where no engine can speak (Qt's speech module or every speech plug-in
// missing, or the engine failing), a request beeps and logs "Speech is not available: …".
// Main thread only.
class TextSpeaker : public QObject
{
    Q_OBJECT
public:
    // What speaks. The desktop's engine unless another is installed (tests record instead).
    class Engine
    {
    public:
        virtual ~Engine() = default;
        // Empty while the engine can speak, else why it cannot.
        virtual QString unavailableReason() const = 0;
        virtual void say(const QString &text) = 0;
        virtual void stop() = 0;
        virtual bool isSpeaking() const = 0;
    };

    static TextSpeaker &shared();
    explicit TextSpeaker(QObject *parent = nullptr);
    ~TextSpeaker() override;

    // Speaks the text; false (with the beep and the log line) when nothing can speak it.
    bool startSpeaking(const QString &text);
    // Speaks the view's selection, or its whole text when nothing is selected.
    bool startSpeaking(const QTextEdit *view);
    void stopSpeaking();
    bool isSpeaking() const;

    // Replaces the engine (null: the desktop's engine again, made when first needed).
    void setEngine(std::unique_ptr<Engine> engine);

    // The Edit menu's "Speech" submenu: Start Speaking the view's text, Stop Speaking.
    static QMenu *addSpeechMenu(QMenu *editMenu, const QTextEdit *view);

private:
    Engine &engine();
    std::unique_ptr<Engine> m_engine;
};
