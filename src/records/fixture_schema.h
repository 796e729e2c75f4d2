#pragma once
// The tables of golden panels, golden runs and fixture contact counters (schema version 6).
#include <QStringList>

namespace records {

// Statements that create them; `local`: the station's SQLite file, else the line database.
QStringList GoldenFixtureTables(bool local);

}  // namespace records
