#pragma once

#include "SheetWriter.h"
#include "data/StockFigures.h"

#include <QList>
#include <QString>

namespace sheets {

// A ration's stock as a sheet: per material its unit, what was received, due,
// handed out, lost and found, what is left in store, the surplus to return,
// its adjustments with their reasons and its arrival note.
Table stockTable(const QString &rationNumber, const QList<stock::MaterialStock> &materials);

} // namespace sheets
