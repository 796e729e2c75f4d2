/*
 * Builds two modeless dialogs over a TrustKeeper. GoldenDialog registers a golden panel for a
 * chosen position and serial, lists the registered panels and retires one. FixtureDialog shows
 * each position's contact counter and level and resets one counter or all of them with a reason.
 * Both read every value from the keeper and refill their tables after each change. The golden
 * dialog polls the keeper every 200 ms while a registration runs, and learns its end through an
 * observer it installs on the keeper and removes when destroyed; the fixture dialog refills itself
 * once a second.
 */
#include "app/trust_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/record_keeper.h"
#include "app/trust_keeper.h"
#include "app/trust_texts.h"
#include "uikit/message_presenter.h"

namespace app {
namespace {

using namespace trust_texts;

// A time of 0 means none and shows as "-".
QString When(std::int64_t ms) {
    return ms ? QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("-");
}

// The table is read-only, with one whole row selectable at a time and stretched columns; columns
// must hold at least count texts.
QTableWidget* MakeTable(QWidget* parent, const Text* columns, int count, const char* name, bool en) {
    auto* table = new QTableWidget(0, count, parent);
    table->setObjectName(QLatin1String(name));
    QStringList headers;
    for (int i = 0; i < count; ++i) headers << columns[i](en);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return table;
}

// Cells fill columns from 0 onward; the row must already exist, so callers set the row count
// first, and the table takes ownership of each item.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) table->setItem(row, c, new QTableWidgetItem(cells[c]));
}

class GoldenDialog : public QDialog {
public:
    GoldenDialog(TrustKeeper& keeper, uikit::MessagePresenter& messages, QWidget* parent)
        : QDialog(parent), keeper_(keeper), messages_(messages) {
        // The language is read once, so the dialog keeps its texts while it is open.
        const bool en = keeper_.English();
        setObjectName(QStringLiteral("goldenPanels"));
        setWindowTitle(kGoldenTitle(en));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        table_ = MakeTable(this, kGoldenColumns, 6, "panels", en);
        layout->addWidget(table_);
        retired_ = new QCheckBox(kShowRetired(en), this);
        retired_->setObjectName(QStringLiteral("showRetired"));
        // Toggling the box refills the list with or without retired panels.
        connect(retired_, &QCheckBox::toggled, this, [this] { Fill(); });
        layout->addWidget(retired_);
        auto* form = new QFormLayout;
        position_ = new QComboBox(this);
        position_->setObjectName(QStringLiteral("position"));
        // Items run row by row; each carries QPoint(col, row), so x is the column and y the row,
        // while the label reads R<row>C<col>.
        for (int row = 0; row < keeper_.Rows(); ++row)
            for (int col = 0; col < keeper_.Cols(); ++col)
                position_->addItem(QStringLiteral("R%1C%2").arg(row).arg(col), QPoint(col, row));
        form->addRow(kPositionLabel(en), position_);
        serial_ = new QLineEdit(this);
        serial_->setObjectName(QStringLiteral("serial"));
        serial_->setMaxLength(64);
        form->addRow(kSerialLabel(en), serial_);
        layout->addLayout(form);
        // The serial scanned for the position (the usual way), ready to register.
        connect(position_, &QComboBox::currentIndexChanged, this, [this] { TakeBoundSerial(); });
        // This first call fills the serial for the initially selected position.
        TakeBoundSerial();
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setWordWrap(true);
        layout->addWidget(status_);
        auto* buttons = new QHBoxLayout;
        register_ = new QPushButton(kRegister(en), this);
        register_->setObjectName(QStringLiteral("register"));
        connect(register_, &QPushButton::clicked, this, [this] { Register(); });
        retire_ = new QPushButton(kRetire(en), this);
        retire_->setObjectName(QStringLiteral("retire"));
        connect(retire_, &QPushButton::clicked, this, [this] { Retire(); });
        auto* close = new QPushButton(kClose(en), this);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        buttons->addWidget(register_);
        buttons->addWidget(retire_);
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addLayout(buttons);
        // The observer captures this dialog, which is why the destructor installs an empty one.
        keeper_.SetRegistrationObserver([this](const QString& serial, const QString& error) { Registered(serial, error); });
        // The timer only starts once a registration has begun.
        connect(&progress_, &QTimer::timeout, this, [this] { ShowProgress(); });
        resize(680, 460);
        Fill();
    }
    ~GoldenDialog() override { keeper_.SetRegistrationObserver({}); }

private:
    // A position change offers the serial the keeper has for that position.
    void TakeBoundSerial() {
        const QPoint at = position_->currentData().toPoint();
        // Only a serial not typed over is replaced.
        if (serial_->isModified() && !serial_->text().isEmpty()) return;
        serial_->setText(keeper_.SerialAt(at.x(), at.y()));
    }

    // panels_ keeps the same order as the table rows, so Retire can map the current row back to
    // its panel.
    void Fill() {
        const bool en = keeper_.English();
        panels_ = keeper_.Panels(retired_->isChecked());
        table_->setRowCount(static_cast<int>(panels_.size()));
        for (int i = 0; i < static_cast<int>(panels_.size()); ++i) {
            const records::GoldenPanel& p = panels_[static_cast<std::size_t>(i)];
            SetRow(table_, i,
                   {p.serial, p.deviceType, When(p.registeredMs), QString::number(p.cycles),
                    QString::number(p.reference.size()), p.retiredMs ? kRetired(en).arg(When(p.retiredMs)) : kInUse(en)});
        }
    }

    // StartRegistration returns an empty text when the registration starts and an error text
    // otherwise.
    void Register() {
        const QPoint at = position_->currentData().toPoint();
        const QString error = keeper_.StartRegistration(at.x(), at.y(), serial_->text());
        if (!error.isEmpty()) {
            status_->setText(error);
            return;
        }
        // Register stays disabled until Registered re-enables it, so only one registration runs
        // from this dialog at a time.
        register_->setEnabled(false);
        progress_.start(200);
        ShowProgress();
    }

    void ShowProgress() {
        // Once the keeper no longer reports a registration, the label keeps its last text.
        if (!keeper_.Registering()) return;
        const QPoint at = position_->currentData().toPoint();
        // Readings taken so far, the cycles required and the position, e.g. 3 of 10 at R0C1.
        status_->setText(kRegistering(keeper_.English())
                             .arg(keeper_.RegistrationTaken())
                             .arg(keeper_.Settings().golden.cycles)
                             .arg(QStringLiteral("R%1C%2").arg(at.y()).arg(at.x())));
    }

    // Called through the keeper's observer when a registration ends; an empty error means success.
    void Registered(const QString& serial, const QString& error) {
        progress_.stop();
        register_->setEnabled(true);
        const QPoint at = position_->currentData().toPoint();
        status_->setText(error.isEmpty() ? kRegistered(keeper_.English())
                                               .arg(serial, keeper_.DeviceType())
                                               .arg(keeper_.Settings().golden.cycles)
                                               .arg(QStringLiteral("R%1C%2").arg(at.y()).arg(at.x()))
                                         : error);
        Fill();
    }

    // Retire works on the selected table row and ignores rows out of range and panels already
    // retired.
    void Retire() {
        const int row = table_->currentRow();
        if (row < 0 || row >= static_cast<int>(panels_.size())) return;
        const records::GoldenPanel p = panels_[static_cast<std::size_t>(row)];
        if (p.retiredMs) return;
        const bool en = keeper_.English();
        // Nothing changes unless the user confirms the warning.
        if (!messages_.Ask(engine::Message{kRetireAsk(en).arg(p.serial, p.deviceType).toStdString(), std::nullopt,
                                           engine::MessageIcon::Warning, true},
                           this))
            return;
        // On success the error is empty, so the status label is cleared.
        const QString error = keeper_.Retire(p.serial, p.deviceType);
        status_->setText(error);
        Fill();
    }

    TrustKeeper& keeper_;
    uikit::MessagePresenter& messages_;
    QTableWidget* table_ = nullptr;
    QCheckBox* retired_ = nullptr;
    QComboBox* position_ = nullptr;
    QLineEdit* serial_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* register_ = nullptr;
    QPushButton* retire_ = nullptr;
    QTimer progress_;
    // One entry per table row, in display order.
    std::vector<records::GoldenPanel> panels_;
};

class FixtureDialog : public QDialog {
public:
    // The dialog keeps only the keeper; it takes no MessagePresenter and asks no questions.
    FixtureDialog(TrustKeeper& keeper, QWidget* parent) : QDialog(parent), keeper_(keeper) {
        const bool en = keeper_.English();
        setObjectName(QStringLiteral("fixtureMaintenance"));
        setWindowTitle(kFixtureTitle(en));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        info_ = new QLabel(this);
        info_->setObjectName(QStringLiteral("info"));
        layout->addWidget(info_);
        table_ = MakeTable(this, kFixtureColumns, 5, "counters", en);
        layout->addWidget(table_);
        auto* form = new QFormLayout;
        reason_ = new QLineEdit(this);
        reason_->setObjectName(QStringLiteral("reason"));
        reason_->setMaxLength(200);
        form->addRow(kReasonLabel(en), reason_);
        layout->addLayout(form);
        status_ = new QLabel(this);
        status_->setObjectName(QStringLiteral("status"));
        status_->setWordWrap(true);
        layout->addWidget(status_);
        auto* buttons = new QHBoxLayout;
        auto* one = new QPushButton(kResetPosition(en), this);
        one->setObjectName(QStringLiteral("resetPosition"));
        connect(one, &QPushButton::clicked, this, [this] { Reset(false); });
        auto* all = new QPushButton(kResetAll(en), this);
        all->setObjectName(QStringLiteral("resetAll"));
        connect(all, &QPushButton::clicked, this, [this] { Reset(true); });
        auto* close = new QPushButton(kClose(en), this);
        connect(close, &QPushButton::clicked, this, &QDialog::close);
        buttons->addWidget(one);
        buttons->addWidget(all);
        buttons->addStretch(1);
        buttons->addWidget(close);
        layout->addLayout(buttons);
        connect(&timer_, &QTimer::timeout, this, [this] { Fill(); });
        // The once-a-second refill keeps the counters current while the station measures.
        timer_.start(1000);
        resize(560, 460);
        Fill();
    }

private:
    void Fill() {
        const bool en = keeper_.English();
        const records::TrustSettings& s = keeper_.Settings();
        // A limit of 0 or below shows as off; e.g. a warnAt of 0 with a stopAt of 50000 shows off
        // and the grouped 50000.
        auto limit = [&](long long n) { return n > 0 ? records::GroupedNumber(n) : kOff(en); };
        info_->setText(kFixtureInfo(en).arg(keeper_.Fixture().isEmpty() ? kNoFixture(en) : keeper_.Fixture(),
                                            limit(s.limits.warnAt), limit(s.limits.stopAt)));
        // The selected row is saved before the refill and restored at the end if it still exists.
        const int keep = table_->currentRow();
        positions_.clear();
        // Positions are listed row by row and stored as (col, row), matching the order the table
        // shows.
        for (int row = 0; row < keeper_.Rows(); ++row)
            for (int col = 0; col < keeper_.Cols(); ++col) positions_.emplace_back(col, row);
        table_->setRowCount(static_cast<int>(positions_.size()));
        for (int i = 0; i < static_cast<int>(positions_.size()); ++i) {
            const auto [col, row] = positions_[static_cast<std::size_t>(i)];
            const records::ContactCounters::Count c = keeper_.Contacts(col, row);
            const records::ContactLevel level = keeper_.Level(col, row);
            // Stop and Warn get their own texts; any other level shows as normal.
            const Text& state = level == records::ContactLevel::Stop   ? kLevelStop
                                : level == records::ContactLevel::Warn ? kLevelWarn
                                                                       : kLevelNormal;
            SetRow(table_, i, {QString::number(row), QString::number(col), records::GroupedNumber(c.contacts),
                               When(c.sinceMs), state(en)});
        }
        if (keep >= 0 && keep < table_->rowCount()) table_->selectRow(keep);
    }

    void Reset(bool all) {
        const bool en = keeper_.English();
        const int i = table_->currentRow();
        // Resetting one position needs a selected row; resetting all does not.
        if (!all && (i < 0 || i >= static_cast<int>(positions_.size()))) {
            status_->setText(kNeedPosition(en));
            return;
        }
        // For all positions, (-1, -1) is passed to ResetCounter in place of a position.
        const auto [col, row] = all ? std::pair{-1, -1} : positions_[static_cast<std::size_t>(i)];
        // The old count is read before the reset so the message can show it; for all positions the
        // message shows "-".
        const long long before = all ? 0 : keeper_.Contacts(col, row).contacts;
        const QString error = keeper_.ResetCounter(col, row, reason_->text());
        // On an error the typed reason stays in the field for another try.
        if (!error.isEmpty()) {
            status_->setText(error);
            return;
        }
        status_->setText(kResetDone(en).arg(all ? kAllPositions(en) : QStringLiteral("R%1C%2").arg(row).arg(col),
                                            all ? QStringLiteral("-") : records::GroupedNumber(before)));
        // The reason is cleared only after a successful reset.
        reason_->clear();
        Fill();
    }

    TrustKeeper& keeper_;
    QLabel* info_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer timer_;
    // One entry per table row, as (col, row).
    std::vector<std::pair<int, int>> positions_;
};

}  // namespace

// The dialog deletes itself when closed, so the returned pointer is only good while it is open.
QDialog* OpenGoldenPanels(TrustKeeper& keeper, uikit::MessagePresenter& messages, QWidget* parent) {
    auto* dialog = new GoldenDialog(keeper, messages, parent);
    dialog->show();
    return dialog;
}

// As with the golden dialog, the pointer is only good until the dialog is closed.
QDialog* OpenFixtureMaintenance(TrustKeeper& keeper, QWidget* parent) {
    auto* dialog = new FixtureDialog(keeper, parent);
    dialog->show();
    return dialog;
}

}  // namespace app
