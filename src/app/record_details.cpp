/*
 * Builds a modeless dialog that Qt deletes when it is closed, and refreshes it once a second from
 * the RecordKeeper. Refresh writes the station, the operator, both databases, the time of the last
 * counter reset, the production day and the keeper's status into a label. When a writer exists, it
 * then fills a table. The table merges the writer's counters per position with today's tallies
 * read from the local database, in row-then-column order, and ends with a station total.
 * ShowRecordDetails keeps one dialog through a QPointer, which becomes null once the dialog is
 * deleted.
 */
#include "app/record_details.h"

#include <QDateTime>
#include <QDialog>
#include <QPushButton>
#include <map>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/record_keeper.h"
#include "records/time_range.h"

namespace app {
namespace {

QString Tr(bool english, const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); }

QString YieldText(const records::Tally& t) {
    // Yield is shown with one decimal only when something was tested; otherwise the cell shows a
    // dash.
    return t.tested ? QString::number(t.Yield(), 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

class RecordDetails : public QDialog {
public:
    RecordDetails(RecordKeeper& keeper, QWidget* parent) : QDialog(parent), keeper_(keeper) {
        const bool en = keeper_.English();
        setObjectName(QStringLiteral("recordDetails"));
        setWindowTitle(Tr(en, "Records and yield", "测试记录和良率"));
        // Deleting on close is what lets the QPointer in ShowRecordDetails go null, so the next
        // open builds a fresh dialog.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        info_ = new QLabel(this);
        info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        info_->setWordWrap(true);
        layout->addWidget(info_);
        table_ = new QTableWidget(0, 8, this);
        table_->setObjectName(QStringLiteral("counters"));
        table_->setHorizontalHeaderLabels(
            {Tr(en, "Row", "行"), Tr(en, "Col", "列"), Tr(en, "Tested", "已测"), Tr(en, "Passed", "通过"),
             Tr(en, "Failed", "失败"), Tr(en, "Yield", "良率"), Tr(en, "Today tested", "今日已测"),
             Tr(en, "Today yield", "今日良率")});
        table_->verticalHeader()->hide();
        table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        layout->addWidget(table_);
        auto* exportButton = new QPushButton(Tr(en, "Export...", "导出..."), this);
        exportButton->setObjectName(QStringLiteral("export"));
        connect(exportButton, &QPushButton::clicked, this,
                [this] { keeper_.OnCommand(RecordKeeper::kCmdExportRecords); });
        layout->addWidget(exportButton, 0, Qt::AlignRight);
        resize(640, 460);
        connect(&timer_, &QTimer::timeout, this, &RecordDetails::Refresh);
        timer_.start(1000);
        // Refreshing at once keeps the first second from showing an empty view.
        Refresh();
    }

    void Refresh() {
        const bool en = keeper_.English();
        const auto& s = keeper_.Settings();
        // A reset time of 0, or no writer at all, is shown as "the start".
        const std::int64_t since = keeper_.Writer() ? keeper_.Writer()->CountersSinceMs() : 0;
        const QString period = since ? QDateTime::fromMSecsSinceEpoch(since).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                     : Tr(en, "the start", "开始");
        // "Today" is the production day, as station-records counts a date.
        const QString day = records::DateOfDay(records::ShiftDayOf(QDateTime::currentMSecsSinceEpoch()).day).toString(Qt::ISODate);
        // The arguments fill the placeholders by number, so the status (%6) stands last in the
        // text although it is the sixth argument.
        QString text = Tr(en, "Station: %1\nOperator: %2\nDatabase: %3\nLine database: %4\n"
                              "Counters since reset at %5\n"
                              "Today: production day %7 (06:00 to 05:59 the next morning)\n\n%6",
                          "工位：%1\n操作员：%2\n数据库：%3\n产线数据库：%4\n计数自清零于 %5 起\n"
                          "今日：生产日 %7（06:00 至次日 05:59）\n\n%6")
                           .arg(s.station, s.operatorName, QDir::toNativeSeparators(s.databasePath),
                                s.line.Configured() ? s.line.Describe() : Tr(en, "not configured", "未配置"), period,
                                keeper_.StatusText(), day);
        info_->setText(text);
        // Without a writer, only the label is updated and the table keeps whatever it held.
        if (!keeper_.Writer()) return;
        const records::Counters counters = keeper_.Writer()->CurrentCounters();
        // This reads the database on every refresh, once a second while the dialog is open.
        const std::map<std::pair<int, int>, records::Tally> today = keeper_.TodayByPosition();
        // Row by row, as on the grid: (row, col) order.
        std::map<std::pair<int, int>, std::pair<records::Tally, records::Tally>> rows;
        // The keys are swapped to (row, col) so the map's order is the grid's order. A position
        // found in only one source gets an empty tally for the other.
        for (const auto& [pos, tally] : counters.byPosition) rows[{pos.second, pos.first}].first = tally;
        for (const auto& [pos, tally] : today) rows[{pos.second, pos.first}].second = tally;
        // The extra row holds the station total.
        table_->setRowCount(static_cast<int>(rows.size()) + 1);
        int row = 0;
        records::Tally todayAll;
        auto put = [&](const QString& r, const QString& c, const records::Tally& t, const records::Tally& d) {
            const QStringList cells{r, c, QString::number(t.tested), QString::number(t.passed),
                                    QString::number(t.failed), YieldText(t), QString::number(d.tested), YieldText(d)};
            // Every refresh puts new items into all cells, replacing the previous ones.
            for (int i = 0; i < cells.size(); ++i) table_->setItem(row, i, new QTableWidgetItem(cells[i]));
            ++row;
        };
        for (const auto& [pos, tallies] : rows) {
            put(QString::number(pos.first), QString::number(pos.second), tallies.first, tallies.second);
            todayAll += tallies.second;
        }
        // The total pairs the writer's station counters with the sum of today's per-position
        // tallies.
        put(Tr(en, "Station", "工位"), QString(), counters.Station(), todayAll);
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
    // A new dialog is built when none is open or the open one has another parent. The old dialog
    // for another parent is left as it is.
    if (!open || open->parentWidget() != parent) open = new RecordDetails(keeper, parent);
    open->show();
    open->raise();
    return open;
}

}  // namespace app
