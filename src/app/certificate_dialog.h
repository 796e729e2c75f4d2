#pragma once
// The software copyright certificate (dialog 152): a fixed picture with OK and Cancel.
#include <QWidget>

namespace app {

// Shows the certificate modally; nothing follows.
void ShowCertificate(QWidget* parent);

}  // namespace app
