#include "uikit/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace uikit {
namespace {

QString WithoutDot(const QString& extension) {
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

// Runs a file dialog that takes a name without extension as the name with it, so what the
// operator is asked about (overwrite, not found) is the file that will really be used.
std::optional<QString> Choose(QWidget* owner, const QString& filter, const QString& suffix, bool save) {
    QFileDialog dialog(owner, QString(), QString(), QtFilter(filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    // Saving: a name without extension takes the file type chosen in the dialog.
    QString chosenSuffix = suffix;
    if (save && !suffix.isEmpty())
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& nameFilter) {
            static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9_]+)"));
            const QRegularExpressionMatch match = pattern.match(nameFilter);
            if (!match.hasMatch()) return;
            chosenSuffix = match.captured(1);
            dialog.setDefaultSuffix(chosenSuffix);
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString path = dialog.selectedFiles().first();
    if (path.isEmpty()) return std::nullopt;
    if (chosenSuffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;

    // A platform dialog may hand back the name as typed: the extension is added here, and
    // the overwrite question asked here for the name that will be written.
    const QString withSuffix = path + QLatin1Char('.') + chosenSuffix;
    if (!save) return QFileInfo::exists(path) || !QFileInfo::exists(withSuffix) ? path : withSuffix;
    if (QFileInfo::exists(withSuffix) &&
        QMessageBox::question(owner, QString(),
                              QStringLiteral("%1 已存在。\n要替换它吗？").arg(QFileInfo(withSuffix).fileName())) !=
            QMessageBox::Yes)
        return std::nullopt;
    return withSuffix;
}

}  // namespace

QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList names;
    for (int i = 0; i + 1 < parts.size(); i += 2) names << parts[i];
    return names.isEmpty() ? filter : names.join(QStringLiteral(";;"));
}

QString FilterExtension(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return QString();
    static const QRegularExpression pattern(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)"));
    const QRegularExpressionMatch match = pattern.match(parts[1].trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

std::optional<QString> DialogFileChooser::SaveFile(QWidget* owner, const QString& filter,
                                                   const QString& extension) {
    return Choose(owner, filter, WithoutDot(extension), true);
}

std::optional<QString> DialogFileChooser::OpenFile(QWidget* owner, const QString& filter) {
    return Choose(owner, filter, FilterExtension(filter), false);
}

}  // namespace uikit
