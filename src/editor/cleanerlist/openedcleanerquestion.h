#pragma once

#include "model/legacy/vxcleanerimporter.h"

#include <QString>

class QWidget;

// The question every way of opening a cleaner file asks when the person's own cleaner of the
// same identity holds something else (it was edited since the file was exported, or the file
// holds another version): replace it, keep both, or leave it as it is. Asked over `window`;
// `beforeAsking` runs first (to bring that window forward).
VXCleanerImporter::OpenedCleanerQuestion openedCleanerQuestion(
    const QString &path, QWidget *window, std::function<void()> beforeAsking = {});
