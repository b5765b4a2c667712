#pragma once

#include "data/models/ItemStat.h"

#include <QList>
#include <QString>
#include <QVariantList>

// The cells of the home tab's figures table, row after row: per material its
// name, then its received, due, handed-out and adjusted quantities and what is
// left in store, each
// number written as the table writes it and followed by the material's unit.
namespace homefigures {

struct Cell
{
    QString number; // empty for the name's cell
    QString unit;   // the unit, or the material's name in the first column
    bool bold = false;
    bool numeric = false;
    // The received quantity of a material is below what is due.
    bool shortfall = false;

    bool operator==(const Cell &) const = default;
};

inline constexpr int columns = 6;

QList<Cell> cells(const QList<ItemStat> &stats);
// The same from the maps QML holds (ItemStat::toVariantMap), each cell a map
// {number, unit, bold, numeric}.
QVariantList cellsForQml(const QVariantList &stats);

} // namespace homefigures
