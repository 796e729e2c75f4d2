// What OK in the unit settings dialog writes to the head, in which order, and what it refuses.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "dialog_fixture.h"
#include "display/color_bar.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/dialog_texts.h"
#include "settings/dialogs/setting_dlg.h"

namespace {

using namespace dialogtest;
using settings::dialogs::Control;
using settings::dialogs::CSettingDlg;
namespace texts = settings::dialogs::texts;
using Id = CSettingDlg::Id;
using headlink::UnitParameterRecord;

// Unit 1 of a 2 x 2 station (grid row 0, column 1); its area starts at 640.
struct Rig : HeadRig {
    // Defaults to 3 channels on a 2 × 2 station. The station grid is set to match so the dialog
    // finds records.
    explicit Rig(int channels = 3, int rows = 2, int cols = 2)
        : HeadRig(headsim::SimHead::MakeStation(rows, cols, channels)) {
        station.Locked([&](engine::StationData& d) { d.SetGrid(rows, cols); });
    }
    // `col` picks the unit column, and the grid row is 0. Clearing after show leaves only OK's
    // traffic in the trace and notes.
    std::unique_ptr<CSettingDlg> Open(int col = 1) {
        auto dlg = std::make_unique<CSettingDlg>(link, station, messages, "ZENTARIOV2.1", col, 0);
        dlg->show();
        ClearTrace();
        return dlg;
    }
    // HeadOrder reads n bytes at the unit's channel-order offset in simulated memory. StationOrder
    // takes the first n entries of row 0's CHANNELORDER in column `col`.
    std::vector<std::uint8_t> HeadOrder(unsigned unit, std::size_t n) { return Memory(unit, headlink::kChannelOrderOffset, n); }
    std::vector<std::uint8_t> StationOrder(int col, std::size_t n) {
        const auto order = station.Snapshot().records[static_cast<std::size_t>(col)][0].CHANNELORDER;
        return {order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n)};
    }
};

template <typename T>
T* C(CSettingDlg& dlg, int id) { return Control<T>(dlg, id); }

TEST(SettingDialogOk, WritesModesLimitsBaselineThenTheRecordThenTheOrderEachUnderTheLock) {
    Rig rig;
    const auto dlg = rig.Open();
    // Close-all sets every one of the 64 mask bytes to MODE_HIDDEN.
    C<QPushButton>(*dlg, Id::IDC_CLOSE_ALL)->click();
    C<QLineEdit>(*dlg, Id::IDC_VIEW_MAX)->setText("3000");
    C<QLineEdit>(*dlg, Id::IDC_PERCENTAGE)->setText("70001");  // keeps its low 16 bits: 4465
    // The surrounding blanks are accepted, and 85.5 ends up as 0.855.
    C<QLineEdit>(*dlg, Id::IDC_SIMILARITY)->setText(" 85.5 ");
    C<QCheckBox>(*dlg, Id::IDC_SIMILARITY_ON)->click();
    C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(rig.messages.shown.empty());
    // Each array write is preceded by a 20 ms pause and each 64-byte write is followed by a 10 ms
    // pause; the three two-write arrays take two 64-byte writes. The parameter record is read
    // before it is written. The identity order is written next, and then the record again with
    // ORDERENABLE cleared.
    const std::vector<std::string> expected = {
        "P20", "WRITE_MEM 0500/64", "P10",                               // MASK
        "P20", "WRITE_MEM 0400/64", "P10", "WRITE_MEM 0440/64", "P10",   // THRESHOLD_HIGH
        "P20", "WRITE_MEM 0480/64", "P10", "WRITE_MEM 04C0/64", "P10",   // THRESHOLD_LOW
        "P20", "WRITE_MEM 0380/64", "P10", "WRITE_MEM 03C0/64", "P10",   // REFERENCE
        "P20", "READ_MEM 0580/26", "P20", "WRITE_MEM 0580/26", "P10",    // parameter record
        "P20", "WRITE_MEM 0540/64", "P10",                               // identity order
        "P20", "READ_MEM 0580/26", "P20", "WRITE_MEM 0580/26", "P10"};   // ORDERENABLE cleared
    EXPECT_EQ(rig.SentWithPauses(), expected);

    EXPECT_EQ(rig.Memory(1, headlink::kMaskOffset, 64), std::vector<std::uint8_t>(64, engine::MODE_HIDDEN));
    const UnitParameterRecord record = rig.Parameters(1);
    EXPECT_EQ(record.VIEWDATARANGE_MAX, 3000);
    EXPECT_EQ(record.PERCENTAGE, 4465);
    EXPECT_TRUE(record.TYPE());
    EXPECT_FALSE(record.PEARSONEN());
    EXPECT_FALSE(record.ORDERENABLE());
    EXPECT_DOUBLE_EQ(record.PEARSONTHRES, 0.855);
    // USERGAIN is not set by the dialog, so 7 is the value already on the simulated head.
    EXPECT_EQ(record.USERGAIN, 7);  // the analog settings are carried
}

TEST(SettingDialogOk, CustomOrderIsCheckedAgainstTheChannelCount) {
    struct Case {
        const char* text;
        std::size_t messages;
        std::vector<std::uint8_t> order;  // on the head and in the station afterwards
        bool enabled;
    };
    // The unit has N = 3 channels. An entry above N shows one message per entry; the head and
    // station then receive the identity order and ORDERENABLE is off.
    const Case cases[] = {
        {"02,01,00", 0, {2, 1, 0}, true},
        {"03,01,00", 0, {3, 1, 0}, true},  // N itself passes the check
        {"05,01,00", 1, {0, 1, 2}, false},
        {"07,09,00", 2, {0, 1, 2}, false},  // one message per entry above N
        {"   x1,00,0", 0, {0, 0, 2}, true}, // blanks give 0, "x1," nothing, a last "0" is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig rig;
        const auto dlg = rig.Open();
        C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->click();
        C<QLineEdit>(*dlg, Id::IDC_ORDER)->setText(c.text);
        C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
        EXPECT_EQ(dlg->result(), QDialog::Accepted);  // also after the order's messages
        EXPECT_EQ(rig.messages.shown.size(), c.messages);
        for (const auto& m : rig.messages.shown) EXPECT_EQ(m.text, texts::kOrderInvalid);
        EXPECT_EQ(rig.HeadOrder(1, 3), c.order);
        EXPECT_EQ(rig.Parameters(1).ORDERENABLE(), c.enabled);
        EXPECT_EQ(rig.StationOrder(1, 3), c.order);
        EXPECT_EQ(Only(rig.Sent(), "WRITE_MEM 0380").size(), 1u);  // the arrays are written anyway
    }
}

TEST(SettingDialogOk, AnEnabledOrderIsShownAndUntickingItRestoresTheIdentity) {
    Rig rig;
    {
        const auto dlg = rig.Open();
        C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->click();
        C<QLineEdit>(*dlg, Id::IDC_ORDER)->setText("02,00,01");
        C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
    }
    const auto dlg = rig.Open();
    EXPECT_TRUE(C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->isChecked());
    EXPECT_EQ(C<QLineEdit>(*dlg, Id::IDC_ORDER)->text(), "02,00,01");
    C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->click();
    C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
    const engine::ChannelBytes identity = engine::IdentityOrder();
    EXPECT_EQ(rig.HeadOrder(1, 64), std::vector<std::uint8_t>(identity.begin(), identity.end()));
    EXPECT_FALSE(rig.Parameters(1).ORDERENABLE());
    EXPECT_EQ(rig.StationOrder(1, 3), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(SettingDialogOk, AnOrderEntryEqualToSixtyFourNeverTakesTheDisplayPastItsSlots) {
    // A single-unit 1 × 1 station with 64 channels, opened on column 0.
    Rig rig(64, 1, 1);
    const auto dlg = rig.Open(0);
    std::string text = "64";
    // Builds "64,01,02,...,63": 64 first, then indices zero-padded to two digits.
    for (int i = 1; i < 64; ++i) text += "," + std::string(i < 10 ? "0" : "") + std::to_string(i);
    C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->click();
    C<QLineEdit>(*dlg, Id::IDC_ORDER)->setText(QString::fromStdString(text));
    C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(rig.StationOrder(0, 2), (std::vector<std::uint8_t>{64, 1}));

    // The station's bar graph judges and paints that unit (the sanitizer build watches).
    rig.station.Locked([](engine::StationData& d) { d.records[0][0].channelCount = 64; });
    display::CColorBar bar(rig.station);
    bar.resize(640, 400);
    bar.Tick();
    EXPECT_FALSE(bar.grab().isNull());
}

TEST(SettingDialogOk, RefusesBeforeWritingWhatCannotBeWritten) {
    struct Case {
        const char* similarity;
        bool customOrder;
        int channels;
        std::string message;
    };
    // A non-numeric or empty similarity asks for a number. A custom order on a unit with 0
    // channels is refused. In each case nothing is sent.
    const Case cases[] = {
        {"8x5", false, 3, texts::kEnterNumber},
        {"", false, 3, texts::kEnterNumber},
        {"85", true, 0, texts::kOrderWithoutChannels.chinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Rig rig(c.channels);
        const auto dlg = rig.Open();
        C<QLineEdit>(*dlg, Id::IDC_SIMILARITY)->setText(c.similarity);
        // setChecked sets the box to a known state whatever the dialog loaded; a click would only
        // toggle it.
        C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->setChecked(c.customOrder);
        C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(rig.Sent().empty());
    }
}

TEST(SettingDialogOk, AFailedExchangeIsReportedAndTheDialogStaysOpen) {
    // Unplugged: the first write fails. Silent: the writes go through, the record's read does
    // not, and the record is then never written back from a stale mirror.
    for (const bool unplug : {true, false}) {
        SCOPED_TRACE(unplug);
        Rig rig;
        const auto dlg = rig.Open();
        // Unplugging or going silent happens after Open, so the dialog was read normally.
        if (unplug)
            rig.bus->Unplug(rig.headId);
        else
            rig.head->SetSilent(true);
        C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{texts::kHeadWriteFailed.chinese});
        if (!unplug) {
            const auto sent = rig.Sent();
            // The seven 64-byte writes of the mask and the three two-part arrays go through. The
            // record's read is then the last exchange, and the record is not written.
            EXPECT_EQ(Only(sent, "WRITE_MEM").size(), 7u);
            EXPECT_EQ(sent.back(), "READ_MEM 0580/26");
        }
    }
}

TEST(SettingDialogOk, AfterAFailedOpeningReadNothingIsWrittenBack) {
    Rig rig;
    const std::vector<std::uint8_t> baseline = {0x57, 0x04, 0xAE, 0x08, 0x05, 0x0D};  // 1111, 2222, 3333
    // The reference bytes are placed on the head before the dialog opens silent, so the read on
    // opening fails.
    rig.head->SetMemory(headlink::UnitAreaAddress(1, headlink::kReferenceOffset), baseline);
    rig.head->SetSilent(true);
    const auto dlg = rig.Open();
    rig.head->SetSilent(false);
    EXPECT_EQ(rig.messages.Texts(), std::vector<std::string>{texts::kHeadReadFailed.chinese});

    C<QPushButton>(*dlg, Id::IDOK_BUTTON)->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(rig.messages.Texts().back(), texts::kNotReadNotWritten.chinese);
    EXPECT_TRUE(rig.Sent().empty());
    // The head's reference bytes are unchanged after the refused OK.
    EXPECT_EQ(rig.Memory(1, headlink::kReferenceOffset, 6), baseline);
}

TEST(SettingDialogReadings, AUnitPlacedOutsideTheStationShowsZeros) {
    Rig rig;
    auto table = rig.link.UnitTableMirror();
    // Column 12 lies outside a two-column station.
    table.entries[1].COL = 12;  // no record at column 12
    rig.link.SetUnitTableMirror(table);
    // 777 fills every record, so any value other than 0 in the preview would mean some record was
    // used.
    rig.station.Locked([](engine::StationData& d) {
        for (auto& column : d.records)
            for (auto& record : column) record.readings.fill(777);
    });
    const auto dlg = rig.Open();
    EXPECT_EQ(dlg->Preview().readings[0], 0);
    dlg->OnRead();
    // The samples table shows the same 0 in row 0, column 1.
    EXPECT_EQ(C<QTableWidget>(*dlg, Id::IDC_SAMPLES)->item(0, 1)->text(), "0");
}

}  // namespace
