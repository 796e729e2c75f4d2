// The settings dialog's controls, captions, title and the operations that stay in the dialog.
#include "settings/dialogs/setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "display/color_bar.h"
#include "settings/dialogs/baseline_math.h"
#include "uikit/window_fit.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/ini/ini_values.h"

namespace settings::dialogs {

namespace {

// Period in milliseconds handed to the preview bar's StartTimer in the constructor.
constexpr int kPreviewTimerMs = 10;
// Width of every channel column in both lists, and the smallest width column 0 may get.
constexpr int kColumnWidth = 50;
constexpr int kMaxCellText = 255;  // what the average reads of a cell

// The item belongs to the table once it is placed with setItem.
QTableWidgetItem* Cell(const QString& text) { return new QTableWidgetItem(text); }

// Column 0 of a row: its number or name and the row's check box.
QTableWidgetItem* CheckCell(const QString& text, bool ticked) {
    auto* cell = Cell(text);
    // Without this flag the check box neither shows nor toggles; ColumnAverage counts a sample row
    // only while this tick is set.
    cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
    cell->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return cell;
}

// A read-only list that selects whole rows, one at a time, with its row header hidden; both the
// sample list and the baseline row are built this way.
QTableWidget* ReportList(QWidget* parent, int id) {
    auto* list = Named(new QTableWidget(parent), id);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setTabKeyNavigation(false);  // Tab leaves the list; arrows move inside it
    list->verticalHeader()->hide();
    // Rows are six pixels taller than the font; BuildLists reads this default height back to size
    // the one-row baseline list.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setHighlightSections(false);
    return list;
}

QLineEdit* NumberEdit(QWidget* parent, int id) {
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setFixedWidth(64);
    return edit;
}

}  // namespace

// The unit index comes from the grid position and the head's column count, and it picks the unit's
// entry from the link's unit-table mirror. When the index falls outside the table, entry_ stays
// empty and channels_ stays 0.
CSettingDlg::CSettingDlg(headlink::CUSBChannel& link, engine::StationState& station,
                         uikit::MessagePresenter& messages, std::string deviceType, int column,
                         int row, QWidget* parent)
    : QDialog(parent),
      link_(link),
      station_(station),
      messages_(messages),
      deviceType_(std::move(deviceType)),
      column_(column),
      row_(row) {
    const headlink::ConfigRecord config = link_.Config();
    english_ = config.English();
    // For example, with EXPANDBOARDCOL 4, row 2 and column 1 give unit 2 * 4 + 1 = 9.
    unit_ = row_ * config.EXPANDBOARDCOL + column_;
    if (unit_ >= 0 && unit_ < headlink::kUnitTableEntries) {
        entry_ = link_.UnitTableMirror().entries[static_cast<std::size_t>(unit_)];
        channels_ = entry_->Count();
    }
    const bool expandBoard = headlink::IsSupportedDeviceType(deviceType_);
    // The head is used only when the device type is an expand-board type and the unit has a table
    // entry; every later head step checks this flag.
    headUnit_ = expandBoard && entry_.has_value();

    // The steps run in a fixed order. The controls must exist before the bar attaches to
    // previewFrame_. BuildLists creates the baseline row's column-0 item, which PopulateFromHead
    // then ticks. AllChannelsMode runs last so it can set the radio buttons from the TYPE that
    // PopulateFromHead read.
    BuildControls();
    // Start-up step 1: the preview, a 1 x 1 station that never judges.
    preview_.Locked([](engine::StationData& d) { d.SetGrid(1, 1); });
    // The dialog is the bar's Qt parent, so the bar goes away with the dialog.
    bar_ = new display::CColorBar(preview_, this);
    bar_->AttachToControl(previewFrame_);
    bar_->SetShowVerdict(false);
    bar_->StartTimer(kPreviewTimerMs);
    bar_->update();

    BuildLists();
    SetTitle();
    if (headUnit_) PopulateFromHead();
    SetCaptions();
    AllChannelsMode();
    // An expand-board type whose position lies outside the table still opens the dialog, with no
    // channel columns, and warns once.
    if (expandBoard && !entry_) Show(Warning(texts::kUnitOutsideTable, english_));
}

CSettingDlg::~CSettingDlg() = default;

void CSettingDlg::BuildControls() {
    using namespace texts;
    auto* top = new QVBoxLayout(this);

    auto* sampleRow = new QHBoxLayout;
    samples_ = ReportList(this, IDC_SAMPLES);
    read_ = Named(new QPushButton(this), IDC_READ);
    auto* sampleButtons = new QVBoxLayout;
    sampleButtons->addWidget(read_);
    sampleButtons->addStretch();
    sampleRow->addWidget(samples_, 1);
    sampleRow->addLayout(sampleButtons);
    top->addLayout(sampleRow, 2);

    auto* baselineLine = new QHBoxLayout;
    baselineRow_ = ReportList(this, IDC_BASELINE_ROW);
    compute_ = Named(new QPushButton(this), IDC_COMPUTE);
    baselineLine->addWidget(baselineRow_, 1);
    baselineLine->addWidget(compute_, 0, Qt::AlignTop);
    top->addLayout(baselineLine);
    // Both buttons get the same minimum width, taken from compute_'s size hint plus 24 pixels, so
    // they line up.
    read_->setMinimumWidth(compute_->sizeHint().width() + 24);
    compute_->setMinimumWidth(compute_->sizeHint().width() + 24);

    auto* lower = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    auto* range = new QGroupBox(kViewRangeGroup, this);
    auto* rangeGrid = new QGridLayout(range);
    viewMax_ = NumberEdit(range, IDC_VIEW_MAX);
    viewMin_ = NumberEdit(range, IDC_VIEW_MIN);
    rangeGrid->addWidget(new QLabel(kUpper, range), 0, 0);
    rangeGrid->addWidget(viewMax_, 0, 1);
    rangeGrid->addWidget(new QLabel(kLower, range), 0, 2);
    rangeGrid->addWidget(viewMin_, 0, 3);
    rangeGrid->setColumnStretch(4, 1);
    left->addWidget(range);

    auto* limits = new QGroupBox(kThresholdGroup, this);
    auto* grid = new QGridLayout(limits);
    byPercentage_ = Named(new QRadioButton(limits), IDC_BY_PERCENTAGE);
    byLimits_ = Named(new QRadioButton(limits), IDC_BY_LIMITS);
    percentage_ = NumberEdit(limits, IDC_PERCENTAGE);
    allowedLow_ = NumberEdit(limits, IDC_ALLOWED_LOW);
    allowedHigh_ = NumberEdit(limits, IDC_ALLOWED_HIGH);
    grid->addWidget(byPercentage_, 0, 0);
    grid->addWidget(percentage_, 0, 1);
    grid->addWidget(byLimits_, 1, 0);
    auto* allowances = new QHBoxLayout;
    allowances->addWidget(new QLabel(kLower, limits));
    allowances->addWidget(allowedLow_);
    allowances->addSpacing(8);
    allowances->addWidget(new QLabel(kUpper, limits));
    allowances->addWidget(allowedHigh_);
    allowances->addStretch();
    grid->addLayout(allowances, 2, 0, 1, 3);
    allChannels_ = Named(new QCheckBox(kAllChannels, limits), IDC_ALL_CHANNELS);
    singleChannel_ = Named(new QCheckBox(kSingleChannel, limits), IDC_SINGLE_CHANNEL);
    channel_ = Named(new QComboBox(limits), IDC_CHANNEL);
    channel_->setMinimumWidth(64);
    setChannel_ = Named(new QPushButton(kSet, limits), IDC_SET_CHANNEL);
    grid->addWidget(allChannels_, 3, 0, 1, 3);
    grid->addWidget(singleChannel_, 4, 0, 1, 3);
    auto* single = new QHBoxLayout;
    single->addSpacing(20);
    single->addWidget(channel_);
    single->addWidget(setChannel_);
    single->addStretch();
    grid->addLayout(single, 5, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    left->addWidget(limits);

    auto* similarityGroup = new QGroupBox(kSimilarityGroup, this);
    auto* similarityLine = new QHBoxLayout(similarityGroup);
    similarityOn_ = Named(new QCheckBox(similarityGroup), IDC_SIMILARITY_ON);
    similarity_ = NumberEdit(similarityGroup, IDC_SIMILARITY);
    similarityLine->addWidget(similarityOn_);
    similarityLine->addWidget(similarity_);
    similarityLine->addStretch();
    left->addWidget(similarityGroup);
    left->addStretch();
    lower->addLayout(left);

    auto* right = new QVBoxLayout;
    previewFrame_ = Named(new QFrame(this), IDC_PREVIEW);
    previewFrame_->setMinimumSize(520, 280);
    previewFrame_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    right->addWidget(previewFrame_, 1);
    auto* channelButtons = new QHBoxLayout;
    openAll_ = Named(new QPushButton(this), IDC_OPEN_ALL);
    closeAll_ = Named(new QPushButton(this), IDC_CLOSE_ALL);
    orderOn_ = Named(new QCheckBox(kCustomOrder, this), IDC_ORDER_ON);
    order_ = Named(new QLineEdit(this), IDC_ORDER);
    channelButtons->addWidget(openAll_);
    channelButtons->addWidget(closeAll_);
    channelButtons->addSpacing(16);
    channelButtons->addWidget(orderOn_);
    channelButtons->addWidget(order_, 1);
    right->addLayout(channelButtons);
    lower->addLayout(right, 1);
    top->addLayout(lower, 3);

    auto* buttons = new QHBoxLayout;
    ok_ = Named(new QPushButton(kOk, this), IDOK_BUTTON);
    cancel_ = Named(new QPushButton(kCancel, this), IDCANCEL_BUTTON);
    ok_->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    top->addLayout(buttons);

    connect(read_, &QPushButton::clicked, this, [this] { OnRead(); });
    connect(compute_, &QPushButton::clicked, this, [this] { ComputeBaseline(); });
    // Open all and close all set every preview mask entry to one mode; the head sees the change
    // only when OK writes the arrays.
    connect(openAll_, &QPushButton::clicked, this, [this] { SetAllChannelModes(engine::MODE_BOTH); });
    connect(closeAll_, &QPushButton::clicked, this, [this] { SetAllChannelModes(engine::MODE_HIDDEN); });
    connect(allChannels_, &QCheckBox::clicked, this, [this] { AllChannelsMode(); });
    connect(singleChannel_, &QCheckBox::clicked, this, [this] { SingleChannelMode(); });
    connect(setChannel_, &QPushButton::clicked, this, [this] { SetSingleChannel(); });
    connect(similarityOn_, &QCheckBox::toggled, this, [this] { UpdateSimilarityEnabled(); });
    connect(orderOn_, &QCheckBox::toggled, this, [this] { UpdateOrderEnabled(); });
    // OK goes through the overridden accept, so the dialog closes only after ApplySettings
    // succeeds.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // These calls bring the two edits in line with their check boxes, which start unticked, so
    // both edits start disabled.
    UpdateSimilarityEnabled();
    UpdateOrderEnabled();
    uikit::FitToScreen(this, QSize(980, 660));  // its buttons stay on a 720-line screen too
}

// Both lists share one set of columns, so column c + 1 is channel c in the sample list and in the
// baseline row alike.
void CSettingDlg::BuildLists() {
    QStringList headers{texts::kNumberColumn};
    for (int c = 0; c < channels_; ++c) headers << QString::number(c);
    // Column 0 also holds the check box: wide enough that "均值" / "AVG" is never cut.
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, samples_);
    // For example, an indicator of 13 pixels and a caption 30 pixels wide give max(50, 13 + 16 +
    // 30) = 59 pixels.
    const int firstWidth = std::max(kColumnWidth, indicator + 16 + fontMetrics().horizontalAdvance(
                                                                      QString::fromUtf8(texts::kAverageRow.In(english_))));
    for (QTableWidget* list : {samples_, baselineRow_}) {
        list->setColumnCount(static_cast<int>(headers.size()));
        list->setHorizontalHeaderLabels(headers);
        for (int c = 0; c < list->columnCount(); ++c) list->setColumnWidth(c, c == 0 ? firstWidth : kColumnWidth);
    }
    // The baseline list always holds exactly one row; its column-0 item starts unticked until a
    // baseline is computed or read.
    baselineRow_->setRowCount(1);
    baselineRow_->setItem(0, 0, CheckCell(texts::kAverageRow.In(english_), false));
    const int rowHeight = baselineRow_->verticalHeader()->defaultSectionSize();
    // The height fits the header, one row and a horizontal scroll bar plus 4 pixels, so the single
    // row stays visible even when many channels force scrolling.
    baselineRow_->setFixedHeight(baselineRow_->horizontalHeader()->sizeHint().height() + rowHeight +
                                 baselineRow_->horizontalScrollBar()->sizeHint().height() + 4);
}

void CSettingDlg::SetCaptions() {
    using namespace texts;
    read_->setText(kRead.In(english_));
    compute_->setText(kBaseline.In(english_));
    byPercentage_->setText(kByPercentage.In(english_));
    byLimits_->setText(kByLimits.In(english_));
    similarityOn_->setText(kSimilarity.In(english_));
    openAll_->setText(kOpenAll.In(english_));
    closeAll_->setText(kCloseAll.In(english_));
}

// Without a head unit the title is the fixed template title; otherwise it names N, the row and the
// column, then adds a firmware note.
void CSettingDlg::SetTitle() {
    if (!headUnit_) {
        setWindowTitle(texts::kSettingTemplateTitle);
        return;
    }
    QString title = QString::fromUtf8(texts::kSettingTitle.In(english_))
                        .arg(channels_)
                        .arg(row_)
                        .arg(column_);
    const std::uint16_t v = station_.Locked([&](const engine::StationData& d) { return d.Firmware(unit_); });
    // Firmware values below 256 have a zero high byte and count as unreadable. Otherwise the high
    // byte is printed in hex, then the low byte as two hex digits: 0x0103 gives "1" and "03".
    if (v < 256)
        title += QString::fromUtf8(texts::kFirmwareUnreadable.In(english_));
    else
        title += QString::fromUtf8(texts::kFirmwareNote.In(english_))
                     .arg(QString::number(v >> 8, 16).toUpper())
                     .arg(QString::number(v & 0xFF, 16).toUpper(), 2, QLatin1Char('0'));
    setWindowTitle(title);
}

void CSettingDlg::UpdateSimilarityEnabled() { similarity_->setEnabled(similarityOn_->isChecked()); }

void CSettingDlg::UpdateOrderEnabled() { order_->setEnabled(orderOn_->isChecked()); }

void CSettingDlg::Show(const engine::Message& message) { messages_.Show(message, this); }

// Returns a copy taken under the preview's lock, so later edits to the preview do not change it.
engine::UnitChannelRecord CSettingDlg::Preview() const {
    return preview_.Locked([](const engine::StationData& d) { return d.records[0][0]; });
}

// Each read puts the newest snapshot at the top, already ticked, and numbers it with a counter
// that only grows while the dialog is open.
void CSettingDlg::OnRead() {
    if (!headUnit_) return;
    const engine::ChannelValues readings = StationReadings();
    samples_->insertRow(0);
    samples_->setItem(0, 0, CheckCell(QString::number(sampleCounter_++), true));
    for (int c = 0; c < channels_; ++c) samples_->setItem(0, c + 1, Cell(QString::number(readings[c])));
}

// The column's cell text, cut to kMaxCellText characters, goes through ParseNumber. For example,
// ticked rows holding 10 and 11 give 21 / 2 = 10.
int CSettingDlg::ColumnAverage(int column) {
    std::int64_t sum = 0;  // the rows' values are 16-bit: no overflow for any list
    int count = 0;
    for (int r = 0; r < samples_->rowCount(); ++r) {
        const QTableWidgetItem* tick = samples_->item(r, 0);
        if (!tick || tick->checkState() != Qt::Checked) continue;
        const QTableWidgetItem* cell = samples_->item(r, column);
        const std::string text = cell ? cell->text().left(kMaxCellText).toStdString() : std::string();
        sum += ParseNumber(text);
        ++count;
    }
    if (count == 0) {
        Show(Plain(texts::kAverageError));
        return -1;
    }
    return static_cast<int>(sum / count);  // C++ division truncates toward zero
}

void CSettingDlg::ComputeBaseline() {
    // While the head's config has the baseline lock set, nothing changes: neither the baseline nor
    // the limits.
    if (link_.Config().Locked(headlink::ConfigRecord::LOCK_BASELINE)) {
        Show(Plain(texts::kBaselineLocked));
        return;
    }
    const int n = channels_;
    // With no sample rows the baseline stays as it is, and the limits below are recomputed from
    // the REFERENCE already in the preview.
    if (samples_->rowCount() > 0) {
        engine::ChannelValues baseline{};
        for (int c = 1; c <= n; ++c) {
            baseline[c - 1] = Low16(ColumnAverage(c));
            baselineRow_->setItem(0, c, Cell(QString::number(baseline[c - 1])));
        }
        // Ticking the average row marks the shown baseline as freshly computed.
        baselineRow_->item(0, 0)->setCheckState(Qt::Checked);
        preview_.Locked([&](engine::StationData& d) {
            engine::CopyChannels(d.records[0][0].REFERENCE, std::span<const std::uint16_t>(baseline), n);
        });
    }
    // All four edits are read even while disabled. Percentage mode derives each channel's limits
    // from its reference and p; otherwise the high and low allowances are used.
    const bool percentage = byPercentage_->isChecked();
    const std::int32_t p = EditNumber(percentage_);
    const std::int32_t h = EditNumber(allowedHigh_), l = EditNumber(allowedLow_);
    const double viewMax = EditNumber(viewMax_), viewMin = EditNumber(viewMin_);
    preview_.Locked([&](engine::StationData& d) {
        engine::UnitChannelRecord& u = d.records[0][0];
        for (int i = 0; i < n; ++i) {
            const ChannelLimits limits =
                percentage ? PercentageLimits(u.REFERENCE[i], p) : AllowanceLimits(u.REFERENCE[i], h, l);
            u.THRESHOLD_LOW[i] = limits.low;
            u.THRESHOLD_HIGH[i] = limits.high;
        }
        u.VIEWDATARANGE_MAX = viewMax;
        u.VIEWDATARANGE_MIN = viewMin;
    });
}

void CSettingDlg::SetAllChannelModes(std::uint8_t mode) {
    // fill sets all entries of the mask, including the slots beyond N.
    preview_.Locked([&](engine::StationData& d) { d.records[0][0].MASK.fill(mode); });
}

void CSettingDlg::AllChannelsMode() {
    allChannels_->setChecked(true);
    singleChannel_->setChecked(false);
    channel_->setEnabled(false);
    setChannel_->setEnabled(false);
    compute_->setEnabled(true);
    // Only a head unit has a TYPE read from the head, so only then are the radio buttons restored
    // from it.
    if (headUnit_) {
        byPercentage_->setChecked(typePercentage_);
        byLimits_->setChecked(!typePercentage_);
    }
    byPercentage_->setEnabled(true);
    percentage_->setEnabled(true);
}

void CSettingDlg::SingleChannelMode() {
    allChannels_->setChecked(false);
    singleChannel_->setChecked(true);
    channel_->setEnabled(true);
    setChannel_->setEnabled(true);
    // Per-channel limits use only the allowances. Computing a baseline and choosing the percentage
    // mode are switched off until all-channels mode returns.
    compute_->setEnabled(false);
    byPercentage_->setChecked(false);
    byLimits_->setChecked(true);
    byPercentage_->setEnabled(false);
    percentage_->setEnabled(false);
}

void CSettingDlg::SetSingleChannel() {
    // The combo holds channels 0 .. N-1 in order, so its index is the channel; with nothing chosen
    // the index is -1 and the user is asked to choose.
    const int k = channel_->currentIndex();
    if (k < 0 || k >= engine::kMaxChannels) {
        Show(Plain(texts::kChooseChannel));
        return;
    }
    const std::int32_t h = EditNumber(allowedHigh_), l = EditNumber(allowedLow_);
    preview_.Locked([&](engine::StationData& d) {
        engine::UnitChannelRecord& u = d.records[0][0];
        // Only channel k's thresholds change, derived from its current reference with the high and
        // low allowances.
        const ChannelLimits limits = AllowanceLimits(u.REFERENCE[k], h, l);
        u.THRESHOLD_LOW[k] = limits.low;
        u.THRESHOLD_HIGH[k] = limits.high;
    });
}

void CSettingDlg::accept() {
    // When ApplySettings returns false the dialog stays open with the user's edits intact.
    if (ApplySettings()) QDialog::accept();
}

}  // namespace settings::dialogs
