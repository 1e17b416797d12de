#pragma once

#include <QString>

#include <functional>

// What the model needs from layers above it, injected at start-up so that this library does
// not depend upward. Until something is installed the model uses safe fallbacks: a token is
// its own display name, and a refused edit makes no sound.
namespace VXModelServices
{

using NameForToken = std::function<QString(const QString &token)>;
using Beep = std::function<void()>;

// The display name of a cleaner token, as the in-process cleaner library answers it.
void setNameForToken(NameForToken lookup);
QString nameForToken(const QString &token);

// The audible refusal of a user edit.
void setBeep(Beep beep);
void beep();

// The full name of the logged-in user: the account's real-name field up to its first comma,
// else the login name.
QString userFullName();
// The same rule over an account's fields.
QString fullNameFromAccount(const QString &realNameField, const QString &login);

} // namespace VXModelServices
