#pragma once
// File dialogs go through this interface, so tests choose files without a modal window.
#include <QString>
#include <QWidget>
#include <optional>

namespace uikit {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path, or nullopt when the operator cancelled. `filter` is in the
    // "Description(*.ext)|*.ext||" form the station's texts use. A name typed without an
    // extension means the name with `extension` (Save) or with the filter's first extension
    // (Open); the overwrite question is asked for the name that will be written.
    virtual std::optional<QString> SaveFile(QWidget* owner, const QString& filter, const QString& extension) = 0;
    virtual std::optional<QString> OpenFile(QWidget* owner, const QString& filter) = 0;
};

// The platform's file dialogs.
class DialogFileChooser final : public FileChooser {
public:
    std::optional<QString> SaveFile(QWidget* owner, const QString& filter, const QString& extension) override;
    std::optional<QString> OpenFile(QWidget* owner, const QString& filter) override;
};

// "配置文件(*.ini)|*.ini||" -> "配置文件(*.ini)": the part Qt's dialogs understand.
QString QtFilter(const QString& filter);
// "配置文件(*.ini)|*.ini||" -> "ini": the extension of the filter's first pattern, if any.
QString FilterExtension(const QString& filter);

}  // namespace uikit
