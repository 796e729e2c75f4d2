/*
 * Builds the about dialog: program texts, the head's firmware information, a picture chosen by the
 * LOGO keyword and a table of the release history. The constructor lays out the widgets and sizes
 * them to the screen; OnInitDialog then reads the firmware information over the link and fills the
 * values, the table and the picture, so it must run before exec. The link is held by reference and
 * must outlive the dialog.
 */
#include "tools/service/user_about_dlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <algorithm>

#include "tools/service/about_texts.h"
#include "tools/service/distributor_pictures.h"
#include "tools/service/release_history.h"
#include "tools/service/service_texts.h"

// The pictures live in a static library: their resources are registered explicitly, or the
// linker leaves them out. Q_INIT_RESOURCE must be used outside any namespace.
static void InitServicePictures() {
    // The lambda runs on the first call only; a function-local static's initialisation is
    // thread-safe, so registration happens once however many dialogs open.
    static const bool done = [] {
        Q_INIT_RESOURCE(service_pictures);
        return true;
    }();
    (void)done;
}

namespace service {
namespace {

struct Column {
    const char* header;
    int width;
};
// The widths add up to 1130 pixels, the base of the table's minimum width below.
constexpr std::array<Column, 8> kColumns = {{{"Num", 60},
                                             {"Data", 100},
                                             {"App Ver", 100},
                                             {"Description", 200},
                                             {"FW Ver", 100},
                                             {"Description", 200},
                                             {"BootLoader Ver", 120},
                                             {"Description", 250}}};
constexpr QSize kPictureSize{380, 420};

// Without ItemIsEditable the cells are read-only; the tooltip shows the whole text when a narrow
// column cuts it off.
QTableWidgetItem* Cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(text);
    return item;
}

}  // namespace

CUserAboutDlg::CUserAboutDlg(headlink::CUSBChannel& link, QString logoKeyword, QWidget* parent)
    : QDialog(parent), link_(link), logoKeyword_(std::move(logoKeyword)) {
    InitServicePictures();
    setWindowTitle(QString::fromUtf8(texts::kAboutTitle).arg(QCoreApplication::applicationName()));

    auto* programLine = new QLabel(QString::fromUtf8(texts::kAboutProgramLine), this);
    QFont bold = programLine->font();
    bold.setBold(true);
    // The program line is bold and 25 % larger than the label's default point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    programLine->setFont(bold);
    auto* yearLine = new QLabel(QString::fromUtf8(texts::kAboutYearLine), this);
    auto* legal = new QLabel(QString::fromUtf8(texts::kAboutLegalNotice), this);
    legal->setWordWrap(true);

    auto* firmware = new QGroupBox(QString::fromUtf8(texts::kAboutFirmwareGroup), this);
    auto* firmwareGrid = new QGridLayout(firmware);
    firmwareGrid->setColumnStretch(1, 1);
    type_ = AddValue(firmwareGrid, 0, texts::kAboutType, kIdType);
    fwVersion_ = AddValue(firmwareGrid, 1, texts::kAboutVersion, kIdFwVersion);
    buildDate_ = AddValue(firmwareGrid, 2, texts::kAboutTime, kIdBuildDate);
    bootloader_ = AddValue(firmwareGrid, 3, texts::kAboutBootloader, kIdBootloader);
    manufacturer_ = AddValue(firmwareGrid, 4, texts::kAboutManufacturer, kIdManufacturer);

    auto* logoGroup = new QGroupBox(QString::fromUtf8(texts::kAboutLogoGroup), this);
    auto* logoLayout = new QVBoxLayout(logoGroup);
    picture_ = new QLabel(logoGroup);
    picture_->setObjectName(QString::number(kIdPicture));
    picture_->setFixedSize(kPictureSize);
    picture_->setAlignment(Qt::AlignCenter);
    logoLayout->addWidget(picture_);

    auto* software = new QGroupBox(QString::fromUtf8(texts::kAboutSoftwareGroup), this);
    auto* softwareLayout = new QVBoxLayout(software);
    auto* versionGrid = new QGridLayout();
    versionGrid->setColumnStretch(1, 1);
    programVersion_ = AddValue(versionGrid, 0, texts::kAboutProgramVersion, kIdProgramVersion);
    softwareLayout->addLayout(versionGrid);
    history_ = new QTableWidget(0, 0, software);
    history_->setObjectName(QString::number(kIdHistory));
    history_->setShowGrid(true);
    history_->setTabKeyNavigation(false);  // Tab leaves the list; arrows move inside it
    history_->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_->setSelectionMode(QAbstractItemView::SingleSelection);
    history_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_->verticalHeader()->hide();
    history_->verticalHeader()->setDefaultSectionSize(history_->fontMetrics().height() + 6);
    history_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    history_->setMinimumHeight(220);
    // Wide enough for every column, so the list needs no horizontal scrolling (on a screen
    // wide enough: FitToScreen narrows it).
    int columnsWidth = 0;
    for (const Column& c : kColumns) columnsWidth += c.width;
    history_->setMinimumWidth(columnsWidth + history_->verticalScrollBar()->sizeHint().width() +
                              2 * history_->frameWidth());
    softwareLayout->addWidget(history_, 1);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QString::fromUtf8(texts::kAboutOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = buttons->addButton(QString::fromUtf8(texts::kAboutCancel), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* left = new QVBoxLayout();
    left->addWidget(programLine);
    left->addWidget(yearLine);
    left->addSpacing(6);
    left->addWidget(legal);
    left->addSpacing(10);
    left->addWidget(firmware);
    left->addStretch(1);
    auto* top = new QHBoxLayout();
    top->addLayout(left, 1);
    top->addWidget(logoGroup, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(software, 1);
    layout->addWidget(buttons);
    FitToScreen();
}

void CUserAboutDlg::FitToScreen() {
    // Uses the parent's screen so the dialog fits where the main window is; without a parent, the
    // primary screen.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // Room for the window's frame and title bar, which the dialog's own size does not include.
    constexpr int kFrame = 48;
    // Example: an available area of 1366 x 728 leaves room of 1342 x 680.
    const QSize room = screen->availableGeometry().size() - QSize(kFrame / 2, kFrame);
    // What besides the picture and the list takes room, roughly: the texts beside the picture,
    // the version line, the buttons and the margins.
    constexpr QSize kBesidePicture{480, 0};
    constexpr int kBesideList = 60, kAboveAndBelow = 200;
    // The clamp's upper bound is the width set in the constructor, so this only narrows: room 1000
    // wide gives 940, a wide screen keeps the full width, and nothing goes below 320.
    history_->setMinimumWidth(std::clamp(room.width() - kBesideList, 320, history_->minimumWidth()));
    // The picture shrinks with its proportions kept, to half its size at most; the list keeps
    // a few rows at least.
    const double byWidth = double(room.width() - kBesidePicture.width()) / kPictureSize.width();
    const double byHeight = double(room.height() - kAboveAndBelow - 110) / kPictureSize.height();
    // k stops at 0.5, so on a very small screen the picture stays at 190 x 210 and the dialog may
    // need more than the room.
    const double k = std::clamp(std::min(byWidth, byHeight), 0.5, 1.0);
    if (k < 1.0) {
        picture_->setFixedSize(static_cast<int>(kPictureSize.width() * k),
                               static_cast<int>(kPictureSize.height() * k));
        picture_->setScaledContents(true);
    }
    // Continuing the example, 680 − 200 − 370 leaves 110, which the clamp keeps; whenever byHeight
    // sets k inside its range the list gets this 110. The upper bound is the 220 set earlier, so
    // this only lowers the minimum.
    const int listHeight = room.height() - kAboveAndBelow - picture_->height();
    history_->setMinimumHeight(std::clamp(listHeight, 110, history_->minimumHeight()));
    layout()->activate();
    // The size is the hint cut to the room, but never below the minimum size hint, which wins when
    // the two conflict; the layout was activated first so both hints reflect the minimums just
    // changed.
    resize(sizeHint().boundedTo(room).expandedTo(minimumSizeHint()));
}

// The labels get no parent here: the grid reparents them to the widget its layout ends up on,
// which for versionGrid happens when softwareLayout adds it.
QLabel* CUserAboutDlg::AddValue(QGridLayout* grid, int row, const char* label, int id) {
    auto* caption = new QLabel(QString::fromUtf8(label) + QLatin1Char(':'));
    auto* value = new QLabel();
    value->setObjectName(QString::number(id));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setMinimumWidth(220);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

void CUserAboutDlg::OnInitDialog() {
    link_.ReadFirmwareInfo();  // a failed read keeps the record of the last good one
    const headlink::FirmwareInfoRecord info = link_.FirmwareInfo();
    // The English flag of the link's config record decides the language of the type and date
    // texts.
    const bool english = link_.Config().English();
    type_->setText(FirmwareTypeText(info, english));
    fwVersion_->setText(HexVersionText(info.version));
    buildDate_->setText(BuildDateText(info, english));
    bootloader_->setText(HexVersionText(info.bootloaderVersion));
    // As the head reported it, so a service engineer can copy it into the station's settings.
    manufacturer_->setText(QString::fromStdString(link_.HeadManufacturer()));
    programVersion_->setText(ThisProgramVersionText());
    FillHistory();

    // The keyword is the one read before the dialog was built; ShowAboutDialog passes an empty one
    // when that read fails.
    pictureResource_ = DistributorPictureFor(logoKeyword_);
    picture_->setPixmap(QPixmap(pictureResource_));
}

void CUserAboutDlg::FillHistory() {
    // Clearing both counts first lets a repeated call rebuild the table instead of adding to it.
    history_->setRowCount(0);
    history_->setColumnCount(0);
    // Each column goes in at position 0, the last first, so they end in the order listed.
    for (auto c = kColumns.rbegin(); c != kColumns.rend(); ++c) {
        // Each column goes in at position 0, taken from the back of kColumns, so the columns end
        // up in the listed order.
        history_->insertColumn(0);
        history_->setHorizontalHeaderItem(0, new QTableWidgetItem(QString::fromLatin1(c->header)));
        history_->setColumnWidth(0, c->width);
    }
    // Each release goes in at the top, so the newest shows first.
    const auto& rows = ReleaseHistory();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ReleaseRow& r = rows[i];
        // Releases are stored oldest first; inserting each at row 0 puts the newest on top with
        // the largest number, e.g. 44 for the last of 44 rows.
        history_->insertRow(0);
        // Dates and versions are read as Latin-1, the notes as UTF-8.
        const QString cells[8] = {QString::number(i + 1),         QString::fromLatin1(r.date),
                                  QString::fromLatin1(r.appVersion), QString::fromUtf8(r.appNote),
                                  QString::fromLatin1(r.fwVersion),  QString::fromUtf8(r.fwNote),
                                  QString::fromLatin1(r.blVersion),  QString::fromUtf8(r.blNote)};
        // Empty texts get no item, so their cells stay blank and show no tooltip.
        for (int c = 0; c < 8; ++c)
            if (!cells[c].isEmpty()) history_->setItem(0, c, Cell(cells[c]));
    }
}

}  // namespace service
