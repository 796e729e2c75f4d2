// The unit settings dialog against a simulated head: what it shows, the baseline and limit
// arithmetic, the modes, the channel order and what OK writes.
#include "settings/dialogs/setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "dialog_fixture.h"
#include "display/color_bar.h"
#include "settings/dialogs/baseline_math.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/dialog_texts.h"

namespace {

using namespace dialogtest;
using settings::dialogs::Control;
using settings::dialogs::CSettingDlg;
namespace texts = settings::dialogs::texts;
using Id = CSettingDlg::Id;

// Unit 1 of a 2 x 2 station of 3-channel units: grid row 0, column 1, unit area at 640.
struct SettingDialog : ::testing::Test, HeadRig {
    // The station data gets the same 2 x 2 grid as the simulated head, under the station lock. The
    // titles checked below place unit 1 of that grid at row 0, column 1.
    explicit SettingDialog(int channels = 3) : HeadRig(headsim::SimHead::MakeStation(2, 2, channels)) {
        station.Locked([](engine::StationData& d) { d.SetGrid(2, 2); });
    }
    // The dialog is built for unit 1 and shown, and then the trace is cleared. Sent() and
    // SentWithPauses() in a test therefore see only what happens after opening, not the reads the
    // constructor makes.
    std::unique_ptr<CSettingDlg> Open(std::string type = "ZENTARIOV2.1") {
        auto dlg = std::make_unique<CSettingDlg>(link, station, messages, type, 1, 0);
        dlg->show();
        ClearTrace();
        return dlg;
    }
    // The readings are written into unit 1's live record, and only the first three values are
    // copied. The next OnRead takes them as a new sample row.
    void SetReadings(std::vector<std::uint16_t> values) {
        station.Locked([&](engine::StationData& d) { engine::CopyChannels(d.records[1][0].readings, std::span<const std::uint16_t>(values), 3); });
    }
    // Changes entry n of the link's unit table copy and writes the whole table back to the head.
    // The ASSERT stops the calling test if that write fails.
    void EditEntry(int n, void (*change)(headlink::UnitTableEntry&)) {
        auto table = link.UnitTableMirror();
        change(table.entries[static_cast<std::size_t>(n)]);
        link.SetUnitTableMirror(table);
        ASSERT_TRUE(link.WriteUnitTable());
    }
    // Sets or clears the language bit in the head's config record, then reads the record back
    // through the link so both copies agree. The cast back to uint8_t is needed because the bit
    // operations produce an int.
    void SetEnglish(bool english) {
        auto config = head->Config();
        config.options = static_cast<std::uint8_t>(english ? config.options | headlink::ConfigRecord::ENGLISH
                                                           : config.options & ~headlink::ConfigRecord::ENGLISH);
        head->SetConfig(config);
        ASSERT_TRUE(link.ReadConfigRecord());
    }
    // Reads unit 1's 6 bytes at the offset as three little-endian 16-bit values. For example,
    // bytes 34 12 give 0x1234 for the first channel.
    std::vector<std::uint16_t> HeadArray(std::uint16_t offset) {
        const auto bytes = Memory(1, offset, 6);
        return {static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8), static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
                static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8)};
    }
    template <typename T>
    static T* C(CSettingDlg& dlg, int id) { return Control<T>(dlg, id); }
    // An empty cell returns an empty string, so a missing item compares as "" instead of being
    // dereferenced.
    static QString Text(QTableWidget* list, int row, int col) {
        return list->item(row, col) ? list->item(row, col)->text() : QString();
    }
};

// Cuts a channel array down to its first three entries so it can be compared with a three-value
// vector.
std::vector<std::uint16_t> First3(const engine::ChannelValues& v) { return {v[0], v[1], v[2]}; }

TEST_F(SettingDialog, OpensWithTheUnitsValuesFromTheHeadUnderTheSequenceLock) {
    SetReadings({7, 8, 9});
    // A missing reply now fails after 200 ms instead of holding up the test.
    link.SetReadTimeout(std::chrono::milliseconds(200));
    // Open() is not used here because the traffic the constructor itself causes is what gets
    // checked. The head's trace is therefore cleared before construction.
    head->ClearTrace();
    const auto dlg = std::make_unique<CSettingDlg>(link, station, messages, "ZENTARIOV2", 1, 0);
    const auto reference = HeadArray(headlink::kReferenceOffset);

    auto* baseline = C<QTableWidget>(*dlg, Id::IDC_BASELINE_ROW);
    ASSERT_EQ(baseline->columnCount(), 4);
    EXPECT_EQ(baseline->horizontalHeaderItem(0)->text(), "No.");
    EXPECT_EQ(baseline->horizontalHeaderItem(3)->text(), "2");
    EXPECT_EQ(C<QTableWidget>(*dlg, Id::IDC_SAMPLES)->columnCount(), 4);
    EXPECT_EQ(baseline->item(0, 0)->checkState(), Qt::Checked);
    // Column 0 is the number and tick column, so channel c is in column c + 1. Each cell shows the
    // head's reference value for that channel.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Text(baseline, 0, c + 1), QString::number(reference[c]));

    // The text of each edit right after opening. The order edit lists the channels as two-digit
    // indices separated by commas.
    const std::pair<int, const char*> edits[] = {{Id::IDC_VIEW_MAX, "2000"}, {Id::IDC_VIEW_MIN, "0"},
                                                 {Id::IDC_PERCENTAGE, "10"}, {Id::IDC_ALLOWED_LOW, "100"},
                                                 {Id::IDC_ALLOWED_HIGH, "100"}, {Id::IDC_SIMILARITY, "90"},
                                                 {Id::IDC_ORDER, "00,01,02"}};
    // On failure, the control id is printed so the wrong edit can be identified.
    for (const auto& [id, text] : edits) EXPECT_EQ(C<QLineEdit>(*dlg, id)->text(), text) << id;
    EXPECT_TRUE(C<QRadioButton>(*dlg, Id::IDC_BY_PERCENTAGE)->isChecked());
    EXPECT_TRUE(C<QCheckBox>(*dlg, Id::IDC_SIMILARITY_ON)->isChecked());
    EXPECT_TRUE(C<QLineEdit>(*dlg, Id::IDC_SIMILARITY)->isEnabled());
    EXPECT_FALSE(C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->isChecked());
    EXPECT_FALSE(C<QLineEdit>(*dlg, Id::IDC_ORDER)->isEnabled());
    EXPECT_TRUE(C<QCheckBox>(*dlg, Id::IDC_ALL_CHANNELS)->isChecked());
    EXPECT_FALSE(C<QComboBox>(*dlg, Id::IDC_CHANNEL)->isEnabled());
    EXPECT_FALSE(C<QPushButton>(*dlg, Id::IDC_SET_CHANNEL)->isEnabled());
    // The channel list has one entry per channel, but nothing is selected (index -1) until the
    // user picks a channel.
    EXPECT_EQ(C<QComboBox>(*dlg, Id::IDC_CHANNEL)->count(), 3);
    EXPECT_EQ(C<QComboBox>(*dlg, Id::IDC_CHANNEL)->currentIndex(), -1);

    // The preview record takes its three threshold and reference arrays from the head's memory and
    // its readings from the live record.
    const engine::UnitChannelRecord preview = dlg->Preview();
    EXPECT_EQ(preview.channelCount, 3);
    EXPECT_EQ(First3(preview.REFERENCE), reference);
    EXPECT_EQ(First3(preview.THRESHOLD_HIGH), HeadArray(headlink::kThresholdHighOffset));
    EXPECT_EQ(First3(preview.THRESHOLD_LOW), HeadArray(headlink::kThresholdLowOffset));
    EXPECT_EQ(First3(preview.readings), (std::vector<std::uint16_t>{7, 8, 9}));
    EXPECT_EQ(preview.VIEWDATARANGE_MAX, 2000.0);

    // Every unit-area step pauses 20 ms under the sequence lock before it talks.
    const std::vector<std::string> expected = {
        "P20", "READ_MEM 0380/64", "READ_MEM 03C0/64", "P20", "READ_MEM 0400/64", "READ_MEM 0440/64",
        "P20", "READ_MEM 0480/64", "READ_MEM 04C0/64", "P20", "READ_MEM 0500/64", "P20", "READ_MEM 0580/26",
        "P20", "READ_MEM 0580/26"};
    // The pauses are part of the expected sequence. The same final read appears twice, and no
    // message box may appear while the dialog opens.
    EXPECT_EQ(SentWithPauses(), expected);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingDialog, TitleAndCaptionsFollowTheLanguageAndTheUnitFirmware) {
    struct Case {
        bool english;
        std::uint16_t firmware;
        const char *title, *read, *limits, *average;
    };
    // The firmware version is shown as its high byte and low byte in hex, two digits each. For
    // example, 0x1A0F becomes "Ver1A.0F". The values 0x00FF and 0x0000 give the read-error wording
    // instead.
    const Case cases[] = {
        {false, 0x00FF, "[3通道]0行,1列基准值设置 - 固件版本读取错误", "读取", "按上下限", "均值"},
        {false, 0x0108, "[3通道]0行,1列基准值设置[当前固件版本为Ver1.08]", "读取", "按上下限", "均值"},
        {true, 0x1A0F, "[3 Channel]Row 0,Col 1 Baseline setting[FW Ver1A.0F]", "Read", "By upper&&lower limits", "AVG"},
        {true, 0x0000, "[3 Channel]Row 0,Col 1 Baseline setting - read firmware version error", "Read", "By upper&&lower limits", "AVG"},
    };
    // "&&" in an expected caption is Qt's escaped ampersand, which displays as a single "&"
    // instead of marking a shortcut key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetEnglish(c.english);
        // The firmware word is read from the station data for unit 1 when the dialog opens, so it
        // is set before Open().
        station.Locked([&](engine::StationData& d) { d.unitFirmware[1] = c.firmware; });
        const auto dlg = Open();
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(C<QPushButton>(*dlg, Id::IDC_READ)->text(), QString::fromUtf8(c.read));
        EXPECT_EQ(C<QRadioButton>(*dlg, Id::IDC_BY_LIMITS)->text(), QString::fromUtf8(c.limits));
        EXPECT_EQ(Text(C<QTableWidget>(*dlg, Id::IDC_BASELINE_ROW), 0, 0), QString::fromUtf8(c.average));
        // The all-channels caption is one text constant that is the same in both languages.
        EXPECT_EQ(C<QCheckBox>(*dlg, Id::IDC_ALL_CHANNELS)->text(), QString::fromUtf8(texts::kAllChannels));
    }

    // Any other device type: the template's title, and the head is neither read nor written.
    head->ClearTrace();
    const auto other = std::make_unique<CSettingDlg>(link, station, messages, "ZENTARIO", 1, 0);
    other->OnRead();
    EXPECT_EQ(other->windowTitle(), "Baseline setting");
    // No row appears, which shows that OnRead took no sample for this device type.
    EXPECT_EQ(C<QTableWidget>(*other, Id::IDC_SAMPLES)->rowCount(), 0);
    EXPECT_TRUE(other->ApplySettings());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(SettingDialog, BaselineIsTheTruncatedMeanOfTheTickedSamplesAndLimitsFollowIt) {
    const auto dlg = Open();
    auto* samples = C<QTableWidget>(*dlg, Id::IDC_SAMPLES);
    // Three snapshots are taken, one after each change of the readings. The third one differs
    // widely so that unticking it visibly changes the mean.
    SetReadings({10, 1005, 50});
    dlg->OnRead();
    SetReadings({11, 1005, 50});
    dlg->OnRead();
    SetReadings({900, 900, 900});
    dlg->OnRead();
    ASSERT_EQ(samples->rowCount(), 3);
    // The newest snapshot is on top and numbered 2, so row 0 holds the 900s.
    EXPECT_EQ(Text(samples, 0, 0), "2");  // the newest snapshot on top
    EXPECT_EQ(Text(samples, 0, 1), "900");
    // With row 0 unticked, the ticked samples for channel 0 are 10 and 11. (10 + 11) / 2 = 10.5,
    // which truncates to 10.
    samples->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dlg->ColumnAverage(1), 10);

    struct Case {
        bool percentage;
        const char *p, *high, *low;
        int channel;
        std::uint16_t expectLow, expectHigh;
    };
    // The means are 10, 1005 and 50. Percentage mode: 1005 * 0.9 = 904.5 and 1005 * 1.1 = 1105.5
    // truncate to 904 and 1105. Limits mode: 50 - 100 wraps to 65536 - 50 = 65486. The allowance
    // 70000 keeps 70000 - 65536 = 4464, giving 1005 + 4464 = 5469. The allowance -3 becomes 65533,
    // and 1005 - 65533 wraps to 1008.
    const Case cases[] = {
        {true, "10", "0", "0", 1, 904, 1105},      // 904.5 and 1105.5 truncated
        {true, "10", "0", "0", 0, 9, 11},          // 10 -+ 1
        {false, "0", "100", "100", 2, 65486, 150},  // 50 - 100 wraps
        {false, "0", "70000", "-3", 1, 1008, 5469}, // allowances keep their low 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        (c.percentage ? C<QRadioButton>(*dlg, Id::IDC_BY_PERCENTAGE) : C<QRadioButton>(*dlg, Id::IDC_BY_LIMITS))->setChecked(true);
        C<QLineEdit>(*dlg, Id::IDC_PERCENTAGE)->setText(c.p);
        C<QLineEdit>(*dlg, Id::IDC_ALLOWED_HIGH)->setText(c.high);
        C<QLineEdit>(*dlg, Id::IDC_ALLOWED_LOW)->setText(c.low);
        // Compute also takes the view range from its edit, which the preview's 3000 confirms.
        C<QLineEdit>(*dlg, Id::IDC_VIEW_MAX)->setText("3000");
        C<QPushButton>(*dlg, Id::IDC_COMPUTE)->click();
        const engine::UnitChannelRecord preview = dlg->Preview();
        // The reference is the same mean in both modes; only the limits depend on the mode and the
        // allowances.
        EXPECT_EQ(First3(preview.REFERENCE), (std::vector<std::uint16_t>{10, 1005, 50}));
        EXPECT_EQ(preview.THRESHOLD_LOW[c.channel], c.expectLow);
        EXPECT_EQ(preview.THRESHOLD_HIGH[c.channel], c.expectHigh);
        EXPECT_EQ(preview.VIEWDATARANGE_MAX, 3000.0);
    }
    // Column 2 of the baseline row is channel 1, which shows its truncated mean.
    EXPECT_EQ(Text(C<QTableWidget>(*dlg, Id::IDC_BASELINE_ROW), 0, 2), "1005");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingDialog, BaselineWithoutTickedSamplesOrWithoutSamples) {
    const auto dlg = Open();
    const auto headReference = HeadArray(headlink::kReferenceOffset);

    // No samples: the head's baseline gives the limits.
    dlg->ComputeBaseline();
    // With no sample rows, the head's reference stays as the baseline. The limits are computed
    // from it using the default 10 percent.
    engine::UnitChannelRecord preview = dlg->Preview();
    EXPECT_EQ(First3(preview.REFERENCE), headReference);
    EXPECT_EQ(preview.THRESHOLD_LOW[2], settings::dialogs::PercentageLimits(headReference[2], 10).low);

    // A sample nobody ticked: "ERR" once per channel, baseline 65535.
    dlg->OnRead();
    // The only sample is unticked, so the mean has nothing to divide by for any channel.
    C<QTableWidget>(*dlg, Id::IDC_SAMPLES)->item(0, 0)->setCheckState(Qt::Unchecked);
    dlg->ComputeBaseline();
    // One "ERR" message appears per channel, three in all, and 65535 is shown as the baseline.
    EXPECT_EQ(messages.Texts(), std::vector<std::string>(3, "ERR"));
    EXPECT_EQ(dlg->Preview().REFERENCE[0], 65535);
    EXPECT_EQ(Text(C<QTableWidget>(*dlg, Id::IDC_BASELINE_ROW), 0, 3), "65535");

    // Lock flag bit 4 refuses, and nothing changes.
    messages.shown.clear();
    auto config = link.Config();
    // The lock is set in the link's copy of the config record, which is the copy the dialog checks
    // before computing.
    config.locks = headlink::ConfigRecord::LOCK_BASELINE;
    link.SetConfig(config);
    C<QLineEdit>(*dlg, Id::IDC_VIEW_MAX)->setText("1234");
    dlg->ComputeBaseline();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"求基准按钮被禁止！"});
    // The view range keeps its old value, which shows the refusal happens before any edit is read.
    EXPECT_EQ(dlg->Preview().VIEWDATARANGE_MAX, 2000.0);
}

TEST_F(SettingDialog, UnitWithoutChannelsHasOnlyTheNumberColumn) {
    // The head's unit table now reports no channels for unit 1. Open() comes after this so the
    // dialog reads the changed entry.
    EditEntry(1, [](headlink::UnitTableEntry& e) { e.CHANNELNUMBER = 0; });
    const auto dlg = Open();
    EXPECT_EQ(C<QTableWidget>(*dlg, Id::IDC_SAMPLES)->columnCount(), 1);
    // Five characters: the brackets, the digit and the two characters of the channel word.
    EXPECT_EQ(dlg->windowTitle().left(5), "[0通道]");
    dlg->OnRead();
    // A sample row is still added, holding only its number.
    EXPECT_EQ(C<QTableWidget>(*dlg, Id::IDC_SAMPLES)->rowCount(), 1);
    const engine::UnitChannelRecord before = dlg->Preview();
    C<QLineEdit>(*dlg, Id::IDC_VIEW_MIN)->setText("100");
    dlg->ComputeBaseline();
    // Only the view minimum changes. No channel means no average, so no "ERR" appears and the
    // arrays stay as they were.
    engine::UnitChannelRecord after = dlg->Preview();
    EXPECT_EQ(after.VIEWDATARANGE_MIN, 100.0);
    after.VIEWDATARANGE_MIN = before.VIEWDATARANGE_MIN;
    EXPECT_EQ(after.REFERENCE, before.REFERENCE);
    EXPECT_EQ(after.THRESHOLD_LOW, before.THRESHOLD_LOW);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingDialog, SingleChannelModeWorksWithAllowancesAndTheReturnRestoresTheUnitsType) {
    // Both states of the unit's type bit are tried. The parameter record is written into head
    // memory before Open(), so the dialog starts from that type.
    for (const bool percentageType : {true, false}) {
        SCOPED_TRACE(percentageType);
        auto record = Parameters(1);
        record.SetFlag(headlink::UnitParameterRecord::TYPE_BIT, percentageType);
        const auto bytes = record.Encode();
        head->SetMemory(headlink::UnitAreaAddress(1, headlink::kUnitParameterOffset), {bytes.begin(), bytes.end()});
        // The fixture's message list is shared across loop passes, so it is emptied before each
        // dialog opens.
        messages.shown.clear();
        const auto dlg = Open();
        auto* byPercentage = C<QRadioButton>(*dlg, Id::IDC_BY_PERCENTAGE);

        // Single-channel mode forces limits mode. It disables the percentage controls and the
        // whole-unit compute button.
        C<QCheckBox>(*dlg, Id::IDC_SINGLE_CHANNEL)->click();
        EXPECT_FALSE(byPercentage->isChecked());
        EXPECT_FALSE(byPercentage->isEnabled());
        EXPECT_TRUE(C<QRadioButton>(*dlg, Id::IDC_BY_LIMITS)->isChecked());
        EXPECT_FALSE(C<QLineEdit>(*dlg, Id::IDC_PERCENTAGE)->isEnabled());
        EXPECT_FALSE(C<QPushButton>(*dlg, Id::IDC_COMPUTE)->isEnabled());
        EXPECT_FALSE(C<QCheckBox>(*dlg, Id::IDC_ALL_CHANNELS)->isChecked());

        C<QPushButton>(*dlg, Id::IDC_SET_CHANNEL)->click();
        // With no channel selected, the set button only shows this message and changes nothing.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"请选择需要单独设置的通道！"});
        const engine::UnitChannelRecord before = dlg->Preview();
        C<QComboBox>(*dlg, Id::IDC_CHANNEL)->setCurrentIndex(1);
        C<QLineEdit>(*dlg, Id::IDC_ALLOWED_HIGH)->setText("7");
        C<QLineEdit>(*dlg, Id::IDC_ALLOWED_LOW)->setText("5");
        C<QPushButton>(*dlg, Id::IDC_SET_CHANNEL)->click();
        const engine::UnitChannelRecord after = dlg->Preview();
        // The selected channel's limits become its reference plus 7 and minus 5. The other
        // channels keep their old limits.
        EXPECT_EQ(after.THRESHOLD_HIGH[1], before.REFERENCE[1] + 7);
        EXPECT_EQ(after.THRESHOLD_LOW[1], before.REFERENCE[1] - 5);
        EXPECT_EQ(after.THRESHOLD_HIGH[0], before.THRESHOLD_HIGH[0]);
        EXPECT_EQ(after.THRESHOLD_LOW[2], before.THRESHOLD_LOW[2]);

        C<QCheckBox>(*dlg, Id::IDC_ALL_CHANNELS)->click();
        // Going back to all channels restores the mode from the type bit: a set bit means
        // percentage mode.
        EXPECT_EQ(byPercentage->isChecked(), percentageType);
        EXPECT_TRUE(byPercentage->isEnabled());
        EXPECT_TRUE(C<QPushButton>(*dlg, Id::IDC_COMPUTE)->isEnabled());
        EXPECT_FALSE(C<QComboBox>(*dlg, Id::IDC_CHANNEL)->isEnabled());
    }
}

TEST_F(SettingDialog, SwitchesEnableTheirEditsAndThePreviewEditsChannelModes) {
    const auto dlg = Open();
    // Similarity starts switched on, so this click turns it off and disables its edit. Order
    // starts off, so the next click enables the order edit.
    C<QCheckBox>(*dlg, Id::IDC_SIMILARITY_ON)->click();
    EXPECT_FALSE(C<QLineEdit>(*dlg, Id::IDC_SIMILARITY)->isEnabled());
    C<QCheckBox>(*dlg, Id::IDC_ORDER_ON)->click();
    EXPECT_TRUE(C<QLineEdit>(*dlg, Id::IDC_ORDER)->isEnabled());

    C<QPushButton>(*dlg, Id::IDC_CLOSE_ALL)->click();
    engine::ChannelBytes hidden;
    hidden.fill(engine::MODE_HIDDEN);
    EXPECT_EQ(dlg->Preview().MASK, hidden);
    C<QPushButton>(*dlg, Id::IDC_OPEN_ALL)->click();
    EXPECT_EQ(dlg->Preview().MASK, engine::ChannelBytes{});

    // Double-clicking a bar of the preview steps that one channel's mode: 0 -> 1 -> 2.
    display::CColorBar& bar = dlg->PreviewBar();
    const QPoint middle(bar.width() / 2, bar.height() / 2);
    // Each double-click on the same middle bar steps that channel's mode once. After open-all,
    // exactly one of the 64 mask bytes is nonzero: 1 after the first pass, 2 after the second.
    for (const std::uint8_t expected : {1, 2}) {
        // Before each double-click, the bar is given the click point and ticked once.
        bar.StoreMouse(middle);
        bar.Tick();
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(middle), bar.mapToGlobal(QPointF(middle)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &click);
        const engine::ChannelBytes mask = dlg->Preview().MASK;
        EXPECT_EQ(std::count(mask.begin(), mask.end(), expected), 1);
        EXPECT_EQ(std::count(mask.begin(), mask.end(), 0), 63);
    }
}

}  // namespace
