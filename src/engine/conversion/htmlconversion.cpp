/*
 * Converts between HTML source and styled text through the GUI text system. Both directions first
 * check that a GUI application exists and give no value if not, which callers must take as "leave
 * the text alone".
 */
#include "src/engine/conversion/htmlconversion.h"

#include "platform/core/log.h"
#include "platform/gui/htmlcodec.h"

#include <QGuiApplication>
#include <QStringDecoder>

namespace HtmlConversion
{

namespace
{
    bool textSystemAvailable(const char *operation)
    {
        // The cast gives null for a console application and also when no application object
        // exists.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return true;
        vx::log("%s: the HTML text system needs a GUI application; the text is left as it was",
            operation);
        return false;
    }
} // namespace

std::optional<vx::AttributedString> styledTextFromHtml(const QString &html)
{
    if (!textSystemAvailable("HTML import"))
        return std::nullopt;
    return vx::Html::importHtml(html.toUtf8());
}

std::optional<QString> htmlFromStyledText(const vx::AttributedString &text)
{
    if (!textSystemAvailable("HTML export"))
        return std::nullopt;
    const QByteArray data = vx::Html::exportHtml(text, { QStringLiteral("font") });
    // Stateless makes a character cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding takes place on conversion to QString, so hasError has to be asked after this line.
    QString html = decoder.decode(data);
    if (decoder.hasError()) {
        vx::log("HTML export: the exported text is no valid UTF-8; the text is left as it was");
        return std::nullopt;
    }
    return html;
}

} // namespace HtmlConversion
