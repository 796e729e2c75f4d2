#pragma once
// File > "Golden panels..." (register, list, retire) and File > "Fixture maintenance..."
// (contact counters per position, reset with a reason). Both are modeless over the station,
// which keeps measuring: a registration takes its cycles from the live readings.
#include <QDialog>

namespace uikit {
class MessagePresenter;
}

namespace app {

class TrustKeeper;

// Each opens its dialog (deleted on close) and returns it.
QDialog* OpenGoldenPanels(TrustKeeper& keeper, uikit::MessagePresenter& messages, QWidget* parent);
QDialog* OpenFixtureMaintenance(TrustKeeper& keeper, QWidget* parent);

}  // namespace app
