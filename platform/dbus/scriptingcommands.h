#pragma once

// The commands of the Scripting interface that both the application
// (com.quillfen.vermilox7.Scripting) and its agent (com.quillfen.vermilox7.agent.Scripting)
// export, declared once: each object puts VX_SCRIPTING_COMMANDS among its public slots, so the
// two interfaces cannot drift apart (moc expands the macro; the introspection of each object lists
// these methods, in this order). The cleaning commands answer a D-Bus error when they failed or
// would do nothing; an optional argument left empty takes the command's default, and an empty
// pasteboard name means the general pasteboard.
//   CleanClipboard(cleanerName)               cleans the clipboard
//   CleanPasteboard(pasteboardName, cleanerName)
//   MakePlainPasteboard(pasteboardName)       leaves only the plain text
//   CleanText(text, cleanerName)              answers the cleaned text, once the engine has
//                                             cleaned it; the object serves other calls meanwhile
//   CleanFile(file, options)                  `file` a file URL or an absolute path, `options`
//                                             the file-cleaning options
//   PickCleaner(asToken, startingGroup)       answered when the user has picked (a caller waits
//                                             as long as a person may take: gdbus --timeout)
//   GroupNames(limitValue), GroupItems(groupName, asTokens), NameToToken(name),
//   TokenToName(token), TextEncodingList(), IsValidTextEncoding(encodingName)
// The limits every method keeps on its arguments are in requestbudget.h.
#define VX_SCRIPTING_COMMANDS                                                                      \
    void CleanClipboard(const QString &cleanerName);                                               \
    void CleanPasteboard(const QString &pasteboardName, const QString &cleanerName);               \
    void MakePlainPasteboard(const QString &pasteboardName);                                       \
    QString CleanText(const QString &text, const QString &cleanerName);                            \
    void CleanFile(const QString &file, const QVariantMap &options);                               \
    QString PickCleaner(bool asToken, const QString &startingGroup);                               \
    QStringList GroupNames(const QString &limitValue);                                             \
    QStringList GroupItems(const QString &groupName, bool asTokens);                               \
    QString NameToToken(const QString &name);                                                      \
    QString TokenToName(const QString &token);                                                     \
    QStringList TextEncodingList();                                                                \
    bool IsValidTextEncoding(const QString &encodingName);
