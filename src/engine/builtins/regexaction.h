#pragma once

#include "src/engine/core/baseaction.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class RegexFindReplaceHandler;

// A regular-expression find and replace over the whole text: every match is replaced by its
// expansion of the replacement template ($1, $U...$E and so on), optionally passed through a
// per-match transform.
class RegExAction : public BaseAction
{
public:
    // The option bits of a find (TextFinderRegexFlag): 2 ignore case, 16 "^" and "$" match at
    // every line break.
    static constexpr quint64 IgnoreCaseOption = 2;
    static constexpr quint64 LinesOption = 16;

    RegExAction(const QString &find, const QString &replace, quint64 options);
    ~RegExAction() override;

    static std::shared_ptr<RegExAction> actionWithRegEx(
        const QString &find, const QString &replace, bool noCase = false);
    // "^" and "$" match at every line break; the pattern still runs once over the whole text.
    static std::shared_ptr<RegExAction> actionWithRegExLines(
        const QString &find, const QString &replace, bool noCase = false);
    static std::shared_ptr<RegExAction> actionWithUserRegEx(
        const QString &find, const QString &replace, bool noCase);

    void performAction(vx::AttributedString &text) override;
    // For the patterns and replacements RegexFindReplaceHandler::replaceAllUtf8 takes.
    std::optional<qsizetype> performActionOnUtf8(QByteArray &text) override;
    // Also the handler's: a null delegate switches the per-match transform off.
    void setDelegate(QObject *delegate) override;

    // Every replacement goes through the MIME or the HTML-entity transform.
    void setupTransformMimeCallback();
    void setupTransformHTMLEntityCallback();
    static QString transformMimeText(const QString &match);
    static QString transformHTMLEntityText(const QString &match);

    // A literal replace-all that keeps attributes: the escapes of both texts are expanded,
    // every occurrence is replaced from the end of the text towards its start, each by the
    // replacement with the attributes of the occurrence's first character. Case-insensitive
    // when the options are exactly the ignore-case bit.
    void applyFindReplace(vx::AttributedString &text, const QString &find, const QString &replace);
    // The attributed pieces of the text between the matches of a pattern.
    static QList<vx::AttributedString> splitAttributedString(
        const vx::AttributedString &text, const QString &pattern);

    const QString &findString() const { return m_find; }
    const QString &replaceString() const { return m_replace; }
    quint64 options() const { return m_options; }
    // Kept for the stored form; always 0.
    qint64 syntax() const { return 0; }

private:
    QString m_find;
    QString m_replace;
    quint64 m_options = 0;
    std::unique_ptr<RegexFindReplaceHandler> makeHandler() const;

    // The per-match transform; none when empty.
    std::function<QString(const QString &)> m_transform;
};
