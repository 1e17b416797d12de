/*
 * Runs a stored list of cleaners on the text. The tokens are read and filtered for each run and
 * handed to a MultiAction made for that run alone, so nothing is kept between runs.
 */
#include "src/engine/builtins/zaruvadaction.h"

#include "model/vxdatabase.h"
#include "src/engine/core/multiaction.h"

namespace
{
constexpr qint64 zaRuvadVersion = 1;
const QString zaRuvadToken = QStringLiteral("#ZARUVAD");
} // namespace

std::shared_ptr<ZaRuvadAction> ZaRuvadAction::action()
{
    return std::make_shared<ZaRuvadAction>();
}

QStringList ZaRuvadAction::zaRuvadTokens()
{
    qint64 version = 0;
    const QVariant data
        = VXDatabase::sharedDB().retrieveObjectForKey(VXDatabase::ZaRuvadMember, &version);
    QStringList tokens;
    // The version starts at 0, so a read that does not set it is refused like a wrong version.
    if (version == zaRuvadVersion) {
        for (const QVariant &token : data.toList()) {
            // Its own token in the list could start this action again without end.
            if (token.typeId() == QMetaType::QString && token.toString() != zaRuvadToken)
                tokens.append(token.toString());
        }
    }
    if (tokens.isEmpty())
        tokens.append(QStringLiteral("#ZAVER"));
    return tokens;
}

void ZaRuvadAction::performAction(vx::AttributedString &text)
{
    MultiAction::actionWithPerformNames(zaRuvadTokens())->performAction(text);
}
