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
    // "Description(*.ext)|*.ext||" form the station's texts use.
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

}  // namespace uikit
