#include "app/record_details.h"

#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/record_keeper.h"
#include "app/record_texts.h"

namespace app {
namespace {

class RecordDetails : public QDialog {
public:
    RecordDetails(RecordKeeper& keeper, QWidget* parent) : QDialog(parent), keeper_(keeper) {
        setObjectName(QStringLiteral("recordDetails"));
        const bool en = keeper_.English();
        setWindowTitle(record_texts::kDetailsTitle(en));
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        info_ = new QLabel(this);
        info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        info_->setWordWrap(true);
        layout->addWidget(info_);
        table_ = new QTableWidget(0, 6, this);
        table_->setObjectName(QStringLiteral("counters"));
        QStringList columns;
        for (const record_texts::Text& c : record_texts::kColumns) columns << c(en);
        table_->setHorizontalHeaderLabels(columns);
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        layout->addWidget(table_);
        resize(520, 420);
        connect(&timer_, &QTimer::timeout, this, &RecordDetails::Refresh);
        timer_.start(1000);
        Refresh();
    }

    void Refresh() {
        const auto& s = keeper_.Settings();
        const bool en = keeper_.English();
        QString text = record_texts::kDetailsInfo(en).arg(
                                s.station, s.operatorName, QDir::toNativeSeparators(s.databasePath),
                                s.line.Configured() ? s.line.Describe() : record_texts::kNotConfigured(en),
                                keeper_.StatusText());
        info_->setText(text);
        if (!keeper_.Writer()) return;
        const records::Counters counters = keeper_.Writer()->CurrentCounters();
        table_->setRowCount(static_cast<int>(counters.byPosition.size()) + 1);
        int row = 0;
        auto put = [&](const QString& r, const QString& c, const records::Tally& t) {
            const QString yield = t.tested ? QString::number(t.Yield(), 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
            const QStringList cells{r, c, QString::number(t.tested), QString::number(t.passed),
                                    QString::number(t.failed), yield};
            for (int i = 0; i < cells.size(); ++i) table_->setItem(row, i, new QTableWidgetItem(cells[i]));
            ++row;
        };
        for (const auto& [pos, tally] : counters.byPosition)
            put(QString::number(pos.second), QString::number(pos.first), tally);
        put(record_texts::kStationRow(en), QString(), counters.Station());
    }

private:
    RecordKeeper& keeper_;
    QLabel* info_;
    QTableWidget* table_;
    QTimer timer_;
};

}  // namespace

QWidget* ShowRecordDetails(RecordKeeper& keeper, QWidget* parent) {
    static QPointer<RecordDetails> open;
    if (!open || open->parentWidget() != parent) open = new RecordDetails(keeper, parent);
    open->show();
    open->raise();
    return open;
}

}  // namespace app
