#pragma once

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <deque>
#include <functional>

class AgentPickCleaner;
class CleanerPickerView;
class VXAgent;

// The pick-a-cleaner panel's window. It cannot be closed from its title bar and ignores
// Escape, so the only ways out are choosing a cleaner and cancelling (Ctrl+W or the button).
class AgentPickCleanerPanel : public QDialog
{
    Q_OBJECT

public:
    explicit AgentPickCleanerPanel(QWidget *parent = nullptr);

    AgentPickCleaner *handler = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The modal panel a script or a Services request uses to let the user pick a cleaner: a group
// pop-up, a search field and the group's cleaners. The answer is the cleaner's token, or
// "#CANCEL" for every way out but a choice. One controller per process keeps the group and
// the search between picks.
//
// The panel does not hold up the agent: a pick is answered through its callback once the user
// has answered, and the agent serves other requests meanwhile. A pick asked for while the
// panel is up waits its turn; it never ends the pick the user is making. The panel opens
// ready for the keyboard: typing searches, Return picks the first match.
class AgentPickCleaner : public QObject
{
    Q_OBJECT

public:
    inline static const QString CancelAnswer = QStringLiteral("#CANCEL");

    // The window in front, remembered while the panel is up and brought back after it.
    struct FrontWindow {
        std::function<quint32()> current;
        std::function<void(quint32)> activate;
    };
    // The desktop's own (X11's active window); tests replace it.
    static FrontWindow &frontWindow();

    using Answer = std::function<void(const QString &token)>;

    // The controller of the process, made on first use.
    static AgentPickCleaner &shared();
    // Shows the panel and answers a token or "#CANCEL" through `answer`. A non-empty
    // starting group is shown first; otherwise the group and search of the last pick stay.
    static void showPickList(const QString &startingGroup, Answer answer);
    // The current answer.
    static QString selectedCleaner();

    explicit AgentPickCleaner(VXAgent &agent, QObject *parent = nullptr);
    ~AgentPickCleaner() override;

    AgentPickCleanerPanel *window();

    // A pick on this controller (showPickList() on the shared one); while the panel is up
    // for an earlier pick it waits, and the panel opens for it after that one's answer.
    void pick(const QString &startingGroup, Answer answer);
    // The panel is up for a pick.
    bool isPicking() const { return m_picking; }
    // Picks asked for and not yet answered, the one on the panel included.
    qsizetype pendingPicks() const { return qsizetype(m_requests.size()); }

    QString selectedListName() const { return m_selectedListName; }
    void setSelectedListName(const QString &name);
    QStringList cleanerList() const;
    QStringList filteredList() const;
    QString lastFilter() const { return m_lastFilter; }
    bool hideEditOption() const { return m_hideEditOption; }
    void setHideEditOption(bool hide);
    bool hideUserLists() const { return m_hideUserLists; }
    void setHideUserLists(bool hide);

    void updateCleanerList();
    void updateWithSearchString(const QString &text);

    QString nameForToken(const QString &token) const;
    QString descriptionForToken(const QString &token) const;
    // The tip of a row: the name, or the description while Ctrl is held; none for separators
    // and labels.
    QString toolTipForRow(int row, Qt::KeyboardModifiers modifiers) const;
    // The tokens of the table's row; empty past the rows.
    QString tokenAt(int row) const;

public Q_SLOTS:
    void select();
    void doubleClicked(int row);
    void cancel();
    void closePanel();
    void chooseList(int index);
    void gotoGroups();
    void gotoCleaners();
    void gotoFilter();

private:
    struct Request {
        QString startingGroup;
        Answer answer;
    };

    void build();
    void showSearch();
    void finish(const QString &answer, int code);
    void startNextPick();

    VXAgent &m_agent;
    AgentPickCleanerPanel *m_window = nullptr;
    CleanerPickerView *m_view = nullptr;
    QString m_selectedListName;
    QVariantList m_libraryList;
    QVariantList m_currentGroupData;
    QString m_lastFilter;
    bool m_hideEditOption = false;
    bool m_hideUserLists = false;
    std::deque<Request> m_requests;
    bool m_picking = false;
    quint32 m_previousFront = 0;
};
