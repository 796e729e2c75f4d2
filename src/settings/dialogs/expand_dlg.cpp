/*
 * Implements the expand-board dialog, which reads and writes the board count, the board addresses,
 * the row and column layout and the per-unit address mapping through link_. The constructor builds
 * the controls, tells the owner through notifier_ that the dialog is open, then reads the config
 * record and unit table. rowFilled_ has one flag per list row, set when that row's values were
 * read from the head or set here; every mapping write is refused while a needed row is unfilled.
 * Each write to the head is a read-modify-write of the config record or unit table under
 * link_.SequenceLock(), and OK closes the dialog only when all of them succeed.
 */
#include "settings/dialogs/expand_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/station_limits.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/edit_list_ctrl.h"
#include "settings/ini/ini_values.h"

namespace settings::dialogs {

using headlink::ConfigRecord;

namespace {

// Passed to link_.Pause before each unit-table read and before each unit-table write in
// WriteMapping.
constexpr std::chrono::milliseconds kUnitTablePause{20};

// Units the list and the unit table can hold for a layout: R x C, at most the 64 entries.
int UnitsOf(const ConfigRecord& config) {
    // For example, 9 rows by 9 columns give 81 units, which this limits to the table size.
    return std::min(config.EXPANDBOARDROW * config.EXPANDBOARDCOL, headlink::kUnitTableEntries);
}

QLineEdit* NumberEdit(QWidget* parent, int id) {
    // Each edit carries its template id as object name, so Control<QLineEdit> can find it later.
    auto* edit = Named(new QLineEdit(parent), id);
    edit->setFixedWidth(52);
    return edit;
}

}  // namespace

CExpandDlg::CExpandDlg(headlink::CUSBChannel& link, uikit::MessagePresenter& messages,
                       OpenNotifier notifier, QWidget* parent)
    : QDialog(parent), link_(link), messages_(messages), notifier_(std::move(notifier)) {
    BuildControls();
    // From here on the measurement files no readings and a bring-up refreshes this dialog.
    if (notifier_) notifier_(this);
    RefreshFromHead();
}

CExpandDlg::~CExpandDlg() {
    // nullptr tells the owner the dialog is gone, undoing the notification the constructor gave.
    if (notifier_) notifier_(nullptr);
}

void CExpandDlg::BuildControls() {
    using namespace texts;
    auto* top = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;

    auto* boards = new QGroupBox(kAddressGroup, this);
    auto* boardGrid = new QGridLayout(boards);
    boardCount_ = NumberEdit(boards, IDC_BOARD_COUNT);
    boardGrid->addWidget(new QLabel(kBoardCount, boards), 0, 0);
    boardGrid->addWidget(boardCount_, 0, 1);
    for (int i = 0; i < 8; ++i) {
        addresses_[static_cast<std::size_t>(i)] = NumberEdit(boards, kAddressIds[static_cast<std::size_t>(i)]);
        // The eight address edits sit in two rows of four, each row led by an address label; edit
        // 5, for example, goes to grid row 2, column 2.
        if (i % 4 == 0) boardGrid->addWidget(new QLabel(kAddress, boards), 1 + i / 4, 0);
        boardGrid->addWidget(addresses_[static_cast<std::size_t>(i)], 1 + i / 4, 1 + i % 4);
    }
    left->addWidget(boards);

    auto* layout = new QGroupBox(kLayoutGroup, this);
    auto* layoutLine = new QHBoxLayout(layout);
    rows_ = NumberEdit(layout, IDC_ROWS);
    cols_ = NumberEdit(layout, IDC_COLS);
    auto* readLayout = Named(new QPushButton(kReadButton, layout), IDC_READ_LAYOUT);
    auto* setLayout = Named(new QPushButton(kSetButton, layout), IDC_SET_LAYOUT);
    layoutLine->addWidget(new QLabel(kRows, layout));
    layoutLine->addWidget(rows_);
    layoutLine->addSpacing(8);
    layoutLine->addWidget(new QLabel(kCols, layout));
    layoutLine->addWidget(cols_);
    layoutLine->addStretch();
    layoutLine->addWidget(readLayout);
    layoutLine->addWidget(setLayout);
    left->addWidget(layout);
    left->addStretch();
    columns->addLayout(left);

    auto* mapping = new QGroupBox(kMappingGroup, this);
    auto* mappingBox = new QVBoxLayout(mapping);
    list_ = Named(new CEditListCtrl(mapping), IDC_MAPPING);
    // Column order must match COL_NUM..COL_CHNUM, because rows are filled as COL_ROW + k.
    const std::array<std::pair<const char*, int>, kColumns> heads = {
        {{"Num", 55}, {"Row", 55}, {"Col", 55}, {"Index", 55}, {"Port", 55}, {"ChNum", 60}}};
    list_->setColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) {
        list_->setHorizontalHeaderItem(c, new QTableWidgetItem(heads[static_cast<std::size_t>(c)].first));
        list_->setColumnWidth(c, heads[static_cast<std::size_t>(c)].second);
    }
    // The minimum width leaves room for the vertical scroll bar and both frame edges beside the
    // columns.
    list_->setMinimumSize(340 + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth(), 260);
    mappingBox->addWidget(list_, 1);
    auto* mappingButtons = new QHBoxLayout;
    auto* init = Named(new QPushButton(kInitButton, mapping), IDC_INIT_MAPPING);
    auto* readMapping = Named(new QPushButton(kReadButton, mapping), IDC_READ_MAPPING);
    auto* writeMapping = Named(new QPushButton(kWriteButton, mapping), IDC_WRITE_MAPPING);
    mappingButtons->addStretch();
    mappingButtons->addWidget(init);
    mappingButtons->addWidget(readMapping);
    mappingButtons->addWidget(writeMapping);
    mappingBox->addLayout(mappingButtons);
    columns->addWidget(mapping, 1);
    top->addLayout(columns, 1);

    auto* buttons = new QHBoxLayout;
    auto* ok = Named(new QPushButton(kExpandOk, this), IDOK_BUTTON);
    auto* cancel = Named(new QPushButton(kCancel, this), IDCANCEL_BUTTON);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(readLayout, &QPushButton::clicked, this, [this] { ReadLayout(); });
    connect(setLayout, &QPushButton::clicked, this, [this] { SetLayout(); });
    connect(init, &QPushButton::clicked, this, [this] { InitMapping(); });
    connect(readMapping, &QPushButton::clicked, this, [this] { ReadMapping(); });
    connect(writeMapping, &QPushButton::clicked, this, [this] { WriteMapping(); });
    // OK goes through the overridden accept, which writes everything first; Cancel closes without
    // writing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CExpandDlg::Show(const engine::Message& message) { messages_.Show(message, this); }

bool CExpandDlg::Failed(bool writing) {
    // Returns false so that callers can end with return Failed(...) and report failure in the same
    // step.
    Show(Warning(writing ? texts::kHeadWriteFailed : texts::kHeadReadFailed, english_));
    return false;
}

bool CExpandDlg::LayoutRefused(std::int32_t rows, std::int32_t cols) {
    // Returns true when the layout is refused, after the warning has been shown.
    if (engine::LayoutAccepted(rows, cols)) return false;
    Show(Warning(texts::kLayoutRefused, english_));
    return true;
}

bool CExpandDlg::MappingComplete(int units) const {
    // Fewer flags than units means part of the grid has no list row at all, which counts as
    // incomplete.
    if (units < 0 || rowFilled_.size() < static_cast<std::size_t>(units)) return false;
    // The first units rows must all be filled; with units equal to 0 the range is empty and the
    // mapping counts as complete.
    return std::all_of(rowFilled_.begin(), rowFilled_.begin() + units, [](bool filled) { return filled; });
}

bool CExpandDlg::MappingRefused(int units) {
    if (MappingComplete(units)) return false;
    Show(Warning(texts::kMappingIncomplete, english_));
    return true;
}

void CExpandDlg::ResetRows(int units) {
    // An open edit box is closed first so it is not left over a row that is about to be removed.
    list_->CancelEdit();
    // Setting the count to 0 first deletes every old item, so no stale text survives in the new
    // rows.
    list_->setRowCount(0);
    list_->setRowCount(std::max(units, 0));
    // Every row starts unfilled; only a read or a set marks it as holding real values.
    rowFilled_.assign(static_cast<std::size_t>(std::max(units, 0)), false);
    for (int n = 0; n < units; ++n) list_->SetCellText(n, COL_NUM, QString::number(n));
}

void CExpandDlg::SetDefaultMapping(int n, int row, int col, int channels) {
    // Index and port are derived from the unit number; unit 10, for example, gets index 1 and port
    // 2.
    const int values[] = {row, col, n / 8, n % 8, channels};
    for (int k = 0; k < 5; ++k) list_->SetCellText(n, COL_ROW + k, QString::number(values[k]));
    // n must be below the current row count, because rowFilled_ has exactly that many flags.
    rowFilled_[static_cast<std::size_t>(n)] = true;
}

void CExpandDlg::FillEditsAndList() {
    // This uses the mirror of the last config read; on a failed read it may hold older values.
    const ConfigRecord config = link_.Config();
    english_ = config.English();
    setWindowTitle(QString::fromUtf8(texts::kExpandTitle.In(english_)));
    SetEditNumber(boardCount_, config.EXPANDBOARDNUM);
    for (std::size_t i = 0; i < addresses_.size(); ++i) SetEditNumber(addresses_[i], config.EXPANDBOARDADDRESS[i]);
    SetEditNumber(rows_, config.EXPANDBOARDROW);
    SetEditNumber(cols_, config.EXPANDBOARDCOL);
    // Resetting marks every row unfilled until ReadMapping, InitMapping or SetLayout fills them.
    ResetRows(UnitsOf(config));
}

void CExpandDlg::RefreshFromHead() {
    const bool ok = link_.ReadConfigRecord();
    // configRead_ decides later whether ApplyExpandSettings may write any edits back to the head.
    configRead_ = ok;
    FillEditsAndList();
    // On a failed read the edits are still filled from the mirror, but the mapping is not read, so
    // its rows stay unfilled and every write stays refused.
    if (!ok) {
        Failed(false);
        return;
    }
    ReadMapping();
}

bool CExpandDlg::ReadMapping() {
    {
        // Both reads run under one lock, so the config record and unit table describe the same
        // state of the head.
        std::lock_guard seq(link_.SequenceLock());
        if (!link_.ReadConfigRecord() || !link_.ReadUnitTable()) return Failed(false);
    }
    const headlink::UnitTable table = link_.UnitTableMirror();
    // Rows beyond the list, or beyond the head's current layout, keep whatever they showed before.
    const int units = std::min(UnitsOf(link_.Config()), list_->rowCount());
    for (int n = 0; n < units; ++n) {
        const headlink::UnitTableEntry& e = table.entries[static_cast<std::size_t>(n)];
        const int values[] = {e.ROW, e.COL, e.ADDRESS, e.CHANNEL, e.CHANNELNUMBER};
        for (int k = 0; k < 5; ++k) list_->SetCellText(n, COL_ROW + k, QString::number(values[k]));
        rowFilled_[static_cast<std::size_t>(n)] = true;
    }
    return true;
}

bool CExpandDlg::InitMapping() {
    if (!link_.ReadConfigRecord()) return Failed(false);
    const ConfigRecord config = link_.Config();
    const int R = config.EXPANDBOARDROW, C = config.EXPANDBOARDCOL;
    // Only units that have a list row are filled; the list is not resized to the head's layout
    // here.
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            if (r * C + c < list_->rowCount()) SetDefaultMapping(r * C + c, r, c, 32);
    return true;
}

bool CExpandDlg::ReadLayout() {
    if (!link_.ReadConfigRecord()) return Failed(false);
    const ConfigRecord config = link_.Config();
    // Only the edits change; the mapping list keeps its rows until Set is pressed.
    SetEditNumber(rows_, config.EXPANDBOARDROW);
    SetEditNumber(cols_, config.EXPANDBOARDCOL);
    return true;
}

bool CExpandDlg::SetLayout() {
    const std::int32_t R = EditNumber(rows_), C = EditNumber(cols_);
    if (LayoutRefused(R, C)) return false;
    // The list is rebuilt for the new layout before the head is written, so it shows the new grid
    // even if the write then fails.
    ResetRows(R * C);
    // When C is 0, R * C is 0 and the loop never runs, so n / C cannot divide by zero.
    for (int n = 0; n < R * C; ++n) SetDefaultMapping(n, n / C, n % C, 40);
    std::lock_guard seq(link_.SequenceLock());  // no other reader may replace the mirror meanwhile
    if (!link_.ReadConfigRecord()) return Failed(true);
    ConfigRecord config = link_.Config();
    config.EXPANDBOARDROW = Low8(R);
    config.EXPANDBOARDCOL = Low8(C);
    link_.SetConfig(config);
    // True after a successful write; otherwise Failed shows the warning and returns false.
    return link_.WriteConfigRecord() || Failed(true);
}

bool CExpandDlg::WriteMapping() {
    if (!link_.ReadConfigRecord()) return Failed(true);
    // Entries beyond 63 do not exist; a unit without a row keeps the entry the head has.
    const int units = std::min(UnitsOf(link_.Config()), list_->rowCount());
    if (MappingRefused(units)) return false;  // a unit never read or set has no value to write
    for (int n = 0; n < units; ++n) {
        auto cell = [&](int column) { return Low8(ParseNumber(list_->CellText(n, column).toStdString())); };
        headlink::UnitTableEntry entry;
        // Row and column keep only their low 4 bits; a typed 17, for example, is stored as 1.
        entry.ROW = cell(COL_ROW) & 15;
        entry.COL = cell(COL_COL) & 15;  // byte 0 keeps only the low 4 bits of Col << 4
        entry.ADDRESS = cell(COL_INDEX);
        entry.CHANNEL = cell(COL_PORT);
        entry.CHANNELNUMBER = cell(COL_CHNUM);

        // The lock is taken per unit, and each unit reads the whole table anew, so other entries
        // keep what the head holds; a failure partway leaves the earlier units already written.
        std::lock_guard seq(link_.SequenceLock());
        link_.Pause(kUnitTablePause);
        if (!link_.ReadUnitTable()) return Failed(true);  // never write back a table not read
        headlink::UnitTable table = link_.UnitTableMirror();
        table.entries[static_cast<std::size_t>(n)] = entry;
        link_.SetUnitTableMirror(table);
        link_.Pause(kUnitTablePause);
        if (!link_.WriteUnitTable()) return Failed(true);
    }
    return true;
}

bool CExpandDlg::ApplyExpandSettings() {
    // The layout checks use the edits, not the head's current rows and columns.
    const std::int32_t rows = EditNumber(rows_), cols = EditNumber(cols_);
    if (LayoutRefused(rows, cols)) return false;
    // Nothing that was not read or set goes back to the head: not the edits of a config
    // record that could not be read, nor the units of a grid the list does not fill.
    if (!configRead_) {
        Show(Warning(texts::kExpandNotRead, english_));
        return false;
    }
    // The list must hold a filled row for every unit of the layout being written, for example all
    // 16 rows for 4 by 4.
    if (MappingRefused(rows * cols)) return false;
    using Setter = void (*)(ConfigRecord&, std::uint8_t, std::size_t);
    struct Field {
        QLineEdit* edit;
        Setter set;
        std::size_t index;
    };
    // The setters are captureless lambdas, so they convert to plain function pointers; index
    // selects the address slot and is ignored by the other setters.
    std::vector<Field> fields{{boardCount_, [](ConfigRecord& c, std::uint8_t v, std::size_t) { c.EXPANDBOARDNUM = v; }, 0}};
    for (std::size_t i = 0; i < addresses_.size(); ++i)
        fields.push_back({addresses_[i], [](ConfigRecord& c, std::uint8_t v, std::size_t k) { c.EXPANDBOARDADDRESS[k] = v; }, i});
    fields.push_back({rows_, [](ConfigRecord& c, std::uint8_t v, std::size_t) { c.EXPANDBOARDROW = v; }, 0});
    fields.push_back({cols_, [](ConfigRecord& c, std::uint8_t v, std::size_t) { c.EXPANDBOARDCOL = v; }, 0});

    // Each field is its own read-modify-write of BLOCK_CONFIG, as the head has always seen it.
    for (const Field& field : fields) {
        // The edit is read before the lock is taken, so no widget work happens while the head is
        // locked.
        const std::uint8_t value = Low8(EditNumber(field.edit));
        std::lock_guard seq(link_.SequenceLock());
        // A failure partway leaves the fields before it already written to the head.
        if (!link_.ReadConfigRecord()) return Failed(true);
        ConfigRecord config = link_.Config();
        field.set(config, value, field.index);
        link_.SetConfig(config);
        if (!link_.WriteConfigRecord()) return Failed(true);
    }
    // The mapping is written last, once all config fields are stored.
    return WriteMapping();
}

void CExpandDlg::accept() {
    // When any step fails, a warning has been shown and the dialog stays open with its values.
    if (ApplyExpandSettings()) QDialog::accept();
}

}  // namespace settings::dialogs
