/*
 * A window for picking a time range and showing the failure Pareto for it. It has two tabs, by
 * channel and by position, each with a chart above a table. Pressing Show fetches rows from the
 * supplied source, builds the Pareto, fills both tabs and writes a status line. Until the user
 * edits "To", each Show moves it to the current time. Each Fill puts a new chart into its view and
 * deletes the old one.
 */
#include "stats/pareto_view.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChartView>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "uikit/window_fit.h"
#include "stats/stats_texts.h"

namespace stats {

namespace {
QString Tr(const texts::Text& t, bool english) { return QString::fromUtf8(t(english)); }
}  // namespace

ParetoView::ParetoView(FailureSource source, bool english, QWidget* parent)
    : QWidget(parent, Qt::Window), source_(std::move(source)), english_(english) {
    setWindowTitle(Tr(texts::kParetoTitle, english));
    const QDateTime now = QDateTime::currentDateTime();
    // The range starts as the last day up to the moment the window opened.
    from_ = new QDateTimeEdit(now.addDays(-1));
    to_ = new QDateTimeEdit(now);
    for (QDateTimeEdit* e : {from_, to_}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    auto* show = new QPushButton(Tr(texts::kParetoShow, english));
    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(Tr(texts::kParetoFrom, english)));
    range->addWidget(from_);
    range->addWidget(new QLabel(Tr(texts::kParetoTo, english)));
    range->addWidget(to_);
    range->addWidget(show);
    range->addStretch(1);

    // Builds one tab and sets the caller's table and chart members through the references.
    auto page = [&](QTableWidget*& table, QChartView*& chart) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        chart = new QChartView;
        chart->setMinimumHeight(260);
        // The six columns match the six cells Fill writes per row.
        table = new QTableWidget(0, 6);
        QStringList headers;
        for (const texts::Text& t : texts::kParetoColumns) headers << Tr(t, english);
        table->setHorizontalHeaderLabels(headers);
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Every header wide enough for its text, in either language.
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        l->addWidget(chart, 3);
        l->addWidget(table, 2);
        return w;
    };
    auto* tabs = new QTabWidget;
    tabs->addTab(page(channelTable_, channelChart_), Tr(texts::kParetoByChannel, english));
    tabs->addTab(page(positionTable_, positionChart_), Tr(texts::kParetoByPosition, english));
    status_ = new QLabel;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    layout->addWidget(tabs, 1);
    layout->addWidget(status_);
    connect(show, &QPushButton::clicked, this, &ParetoView::ShowPressed);
    // Only the user's edits mark "To" as chosen; the window's own updates come with the flag set.
    connect(to_, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!settingTo_) toChosen_ = true;
    });
    uikit::FitToScreen(this, QSize(1000, 750));
    uikit::CloseOnEscape(this);
}

QString ParetoView::StatusText() const { return status_->text(); }

void ParetoView::ShowPressed() {
    std::int64_t toMs = to_->dateTime().toMSecsSinceEpoch();
    if (!toChosen_) {
        // Failures recorded since the window opened belong in the range.
        const QDateTime now = QDateTime::currentDateTime();
        settingTo_ = true;
        to_->setDateTime(now);
        settingTo_ = false;
        // The +1 matters because the range excludes its end: a failure stamped at this very
        // millisecond still counts.
        toMs = now.toMSecsSinceEpoch() + 1;
    }
    ShowRange(from_->dateTime().toMSecsSinceEpoch(), toMs);
}

void ParetoView::ShowRange(std::int64_t fromMs, std::int64_t toMs) {
    const ParetoFilter filter{fromMs, toMs, std::string()};
    // With no source set, the Pareto is built from an empty set.
    const FailureSet set = source_ ? source_(fromMs, toMs) : FailureSet{};
    result_ = BuildPareto(set.rows, filter);
    // BuildPareto leaves failedParts at -1, so the count is copied from the fetched set.
    result_.failedParts = set.failedParts;
    // From is written back so a direct ShowRange call also shows its start in the edit; To is left
    // as it is.
    from_->setDateTime(QDateTime::fromMSecsSinceEpoch(fromMs));
    Fill(*channelTable_, *channelChart_, result_.byChannel, true);
    Fill(*positionTable_, *positionChart_, result_.byPosition, false);
    const QString from = QDateTime::fromMSecsSinceEpoch(fromMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString to = QDateTime::fromMSecsSinceEpoch(toMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The empty message is used only when there are no reasons and no failed parts; otherwise the
    // reason total is shown.
    QString text = result_.total == 0 && result_.failedParts <= 0
                       ? Tr(texts::kParetoEmpty, english_).arg(from, to)
                       : Tr(texts::kParetoTotal, english_).arg(result_.total).arg(from, to);
    // The failed-parts note is added only when the count is known and something failed.
    if (result_.failedParts >= 0 && result_.total + result_.failedParts > 0)
        text += Tr(texts::kParetoFailedParts, english_).arg(result_.failedParts);
    if (result_.skipped > 0) text += Tr(texts::kParetoSkipped, english_).arg(result_.skipped);
    status_->setText(text);
}

QString ParetoView::Label(const ParetoBar& bar, bool byChannel) const {
    if (byChannel)
        return bar.channel < 0 ? Tr(texts::kParetoSimilarity, english_) : QString::number(bar.channel);
    const QString position = QStringLiteral("R%1C%2").arg(bar.row).arg(bar.col);
    // A row with no station is labelled just by position, such as R2C3; otherwise the station
    // comes first.
    return bar.station.empty() ? position : QString::fromStdString(bar.station) + QLatin1Char(' ') + position;
}

void ParetoView::Fill(QTableWidget& table, QChartView& view, const std::vector<ParetoBar>& bars, bool byChannel) {
    table.setRowCount(int(bars.size()));
    for (int r = 0; r < int(bars.size()); ++r) {
        const ParetoBar& b = bars[std::size_t(r)];
        const QString cells[] = {Label(b, byChannel), QString::number(b.count), QString::number(b.high),
                                 QString::number(b.low), QString::number(b.similarity),
                                 QString::number(100.0 * b.cumulativeShare, 'f', 1) + QLatin1Char('%')};
        // The table takes ownership of each new item.
        for (int c = 0; c < 6; ++c) table.setItem(r, c, new QTableWidgetItem(cells[c]));
    }

    // Stacked bars by class for the largest, and the cumulative share on its own axis.
    auto* chart = new QChart;
    auto* stacked = new QStackedBarSeries;
    auto* high = new QBarSet(QStringLiteral("HIGH"));
    auto* low = new QBarSet(QStringLiteral("LOW"));
    auto* similarity = new QBarSet(QStringLiteral("SIMILARITY"));
    auto* cumulative = new QLineSeries;
    cumulative->setName(Tr(texts::kParetoColumns[5], english_));
    QStringList categories;
    // Only the first kMostBars bars are charted, while the table lists every bar.
    const int shown = std::min<int>(int(bars.size()), kMostBars);
    // Starting at 1 keeps the count axis at least 0..1 when nothing is charted.
    int most = 1;
    for (int i = 0; i < shown; ++i) {
        const ParetoBar& b = bars[std::size_t(i)];
        categories << Label(b, byChannel);
        *high << b.high;
        *low << b.low;
        *similarity << b.similarity;
        // The x value i lines the cumulative point up with bar category i.
        cumulative->append(i, 100.0 * b.cumulativeShare);
        most = std::max(most, b.count);
    }
    stacked->append(high);
    stacked->append(low);
    stacked->append(similarity);
    chart->addSeries(stacked);
    chart->addSeries(cumulative);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    auto* counts = new QValueAxis;
    // For example, a largest bar of 23 gives an axis of 0..25 with ticks every 5.
    const CountAxis axis = CountAxisFor(most);  // failures are whole: so are the ticks
    counts->setRange(0, axis.top);
    counts->setTickType(QValueAxis::TicksDynamic);
    counts->setTickAnchor(0);
    counts->setTickInterval(axis.step);
    counts->setLabelFormat(QStringLiteral("%d"));
    auto* share = new QValueAxis;
    share->setRange(0, 100);
    share->setLabelFormat(QStringLiteral("%d%%"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(counts, Qt::AlignLeft);
    chart->addAxis(share, Qt::AlignRight);
    stacked->attachAxis(axisX);
    stacked->attachAxis(counts);
    cumulative->attachAxis(axisX);
    cumulative->attachAxis(share);
    // The view hands over its previous chart without deleting it, so the old chart is deleted only
    // after the new one is in place.
    QChart* old = view.chart();
    view.setChart(chart);
    delete old;
}

}  // namespace stats
