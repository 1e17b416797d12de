#pragma once

#include <QString>

namespace vx
{

// Removes what is at the path: a file, a link (never what it points to), or a folder with
// everything inside it. False when nothing was there or it could not all be removed.
bool removePath(const QString &path);

} // namespace vx
