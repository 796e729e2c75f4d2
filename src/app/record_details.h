#pragma once
// The records' details view: where the records are kept, the state of both databases and the
// counters per position since their last reset. Modeless; it never blocks the station.
#include <QWidget>

namespace app {

class RecordKeeper;

// Opens (or raises) the view; it refreshes itself while open. Returns it (for tests).
QWidget* ShowRecordDetails(RecordKeeper& keeper, QWidget* parent);

}  // namespace app
