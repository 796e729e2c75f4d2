#include "uikit/file_chooser.h"

#include <QFileDialog>

namespace uikit {

QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i];
    return names.isEmpty() ? filter : names.join(QStringLiteral(";;"));
}

std::optional<QString> DialogFileChooser::SaveFile(QWidget* owner, const QString& filter,
                                                   const QString& extension) {
    QString path = QFileDialog::getSaveFileName(owner, QString(), QString(), QtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    if (!extension.isEmpty() && !path.endsWith(extension, Qt::CaseInsensitive)) path += extension;
    return path;
}

std::optional<QString> DialogFileChooser::OpenFile(QWidget* owner, const QString& filter) {
    const QString path = QFileDialog::getOpenFileName(owner, QString(), QString(), QtFilter(filter));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace uikit
