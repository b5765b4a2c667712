#pragma once

#include "data/StockFigures.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class Services;

// What the stock of one ration is reckoned from, read from the backend at
// once: the quantities received as stored now, the materials snapshot, the
// persons of the families snapshot (counted by the backend), what was handed
// out (the same figures as the ration's details), the adjustments and the
// arrival notes. The families snapshot and the delivery records never travel.
// Throws sb::BackendError when a read fails, PGRST116 when the ration is gone.
QCoro::Task<QList<stock::MaterialStock>> readRationStock(QPointer<Services> services, QString rationId);
