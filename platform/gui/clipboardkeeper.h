#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QMimeData;

namespace vx
{

// Keeps what a program of the suite leaves on the clipboard available once it has ended. On
// X11 the clipboard lives in the program that owns it: a running clipboard manager takes the
// text over when the program ends (Qt hands it over through the manager's SAVE_TARGETS), and
// where none runs the suite's keeper program ("vxclipboardkeeper") takes ownership of the same
// data, in every form it was offered (plain, RTF, HTML, ...), until another application takes
// the clipboard; then the keeper ends.
class ClipboardKeeper
{
public:
    enum class Outcome {
        NothingToKeep, // the clipboard is another program's, or not an X11 one
        ManagerTakesIt, // a clipboard manager runs and takes the text at exit
        Kept, // the keeper owns the clipboard now
        Failed, // logged
    };
    // Called as the program ends, with its windows still there. keeperPid receives the
    // keeper's process id when it keeps the data. Blocks for the short hand-over only.
    static Outcome keepAfterExit(qint64 *keeperPid = nullptr);

    // The clipboard's forms as they travel to the keeper, and back.
    using Forms = QList<std::pair<QString, QByteArray>>;
    static QByteArray encode(const Forms &forms);
    static std::optional<Forms> decode(const QByteArray &bytes);
    static Forms formsOf(const QMimeData *mime);

    static constexpr int ExitManagerRuns = 3;
    static constexpr int ExitNoDisplay = 4;
};

} // namespace vx
