// The settings dialog's exchanges with the head: filling the dialog from the unit's area and
// writing it back on OK. Every step holds the sequence lock and pauses 20 ms before it talks.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <cmath>

#include "link/protocol.h"
#include "settings/dialogs/baseline_math.h"
#include "settings/dialogs/dialog_support.h"
#include "settings/dialogs/setting_dlg.h"
#include "settings/ini/ini_values.h"

namespace settings::dialogs {

using headlink::UnitArray;
using headlink::UnitParameterRecord;

namespace {

constexpr std::chrono::milliseconds kUnitAreaPause{20};
constexpr std::size_t kMaxOrderText = 254;  // what the order field reads of its edit

// The similarity edit as the dialog framework takes a double: blanks around one number.
std::optional<double> SimilarityNumber(const QLineEdit* edit) {
    bool ok = false;
    const double value = edit->text().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

engine::ChannelValues CSettingDlg::StationReadings() const {
    engine::ChannelValues readings{};
    if (!entry_) return readings;
    const int col = entry_->COL, row = entry_->ROW;
    station_.Locked([&](const engine::StationData& d) {
        // A table position the station does not hold shows zeros.
        if (const engine::UnitChannelRecord* record = d.Record(col, row))
            engine::CopyChannels(readings, std::span<const std::uint16_t>(record->readings), channels_);
    });
    return readings;
}

void CSettingDlg::PopulateFromHead() {
    const unsigned u = static_cast<unsigned>(unit_);
    const int n = channels_;
    bool ok = true;

    preview_.Locked([&](engine::StationData& d) { d.records[0][0].channelCount = static_cast<std::uint8_t>(n); });
    channel_->clear();
    for (int c = 0; c < n; ++c) channel_->addItem(QString::number(c));
    channel_->setCurrentIndex(-1);

    // A failed read leaves zeros, never the bytes of an earlier reply.
    auto readArray = [&](UnitArray array) {
        std::array<std::uint8_t, 128> bytes{};
        ok = ok && link_.ReadUnitArray(array, u, bytes);
        return ok ? headlink::DecodeU16Array(bytes) : engine::ChannelValues{};
    };
    const engine::ChannelValues reference = readArray(UnitArray::REFERENCE);
    const engine::ChannelValues high = readArray(UnitArray::THRESHOLD_HIGH);
    const engine::ChannelValues low = readArray(UnitArray::THRESHOLD_LOW);
    engine::ChannelBytes mask{};
    ok = ok && link_.ReadUnitArea(u, headlink::kMaskOffset, mask);
    if (!ok) mask.fill(0);

    for (int c = 0; c < n; ++c) baselineRow_->setItem(0, c + 1, new QTableWidgetItem(QString::number(reference[c])));
    baselineRow_->item(0, 0)->setCheckState(Qt::Checked);

    UnitParameterRecord params;
    {
        std::lock_guard seq(link_.SequenceLock());  // the mirror is ours until we copied it
        ok = ok && link_.ReadUnitParameterRecord(u);
        if (ok) {
            params = link_.UnitParameters();
            if (std::isnan(params.PEARSONTHRES)) {
                params.PEARSONTHRES = 0.0;
                link_.SetUnitParameters(params);
            }
        }
    }
    typePercentage_ = params.TYPE();

    const engine::ChannelValues readings = StationReadings();
    preview_.Locked([&](engine::StationData& d) {
        engine::UnitChannelRecord& p = d.records[0][0];
        engine::CopyChannels(p.REFERENCE, std::span<const std::uint16_t>(reference), n);
        engine::CopyChannels(p.THRESHOLD_HIGH, std::span<const std::uint16_t>(high), n);
        engine::CopyChannels(p.THRESHOLD_LOW, std::span<const std::uint16_t>(low), n);
        engine::CopyChannels(p.MASK, std::span<const std::uint8_t>(mask), n);
        engine::CopyChannels(p.readings, std::span<const std::uint16_t>(readings), n);
        p.VIEWDATARANGE_MAX = params.VIEWDATARANGE_MAX;
        p.VIEWDATARANGE_MIN = params.VIEWDATARANGE_MIN;
    });

    SetEditNumber(viewMax_, params.VIEWDATARANGE_MAX);
    SetEditNumber(viewMin_, params.VIEWDATARANGE_MIN);
    SetEditNumber(percentage_, params.PERCENTAGE);
    SetEditNumber(allowedLow_, params.ALLOWEDTHRES_LOW);
    SetEditNumber(allowedHigh_, params.ALLOWEDTHRES_HIGH);
    byPercentage_->setChecked(params.TYPE());
    byLimits_->setChecked(!params.TYPE());
    similarityOn_->setChecked(params.PEARSONEN());
    similarity_->setText(QString::asprintf("%g", params.PEARSONTHRES * 100));

    // The order: the head's when it is enabled there, otherwise the one the station shows.
    engine::ChannelBytes order = engine::IdentityOrder();
    bool orderEnabled = false;
    {
        std::lock_guard seq(link_.SequenceLock());
        std::array<std::uint8_t, UnitParameterRecord::kSize> scratch{};
        ok = ok && link_.ReadUnitArea(u, headlink::kUnitParameterOffset, scratch);
        orderEnabled = ok && UnitParameterRecord::Decode(scratch).ORDERENABLE();
        if (orderEnabled) ok = link_.ReadUnitArea(u, headlink::kChannelOrderOffset, order);
    }
    if (!orderEnabled) {
        station_.Locked([&](const engine::StationData& d) {
            if (const engine::UnitChannelRecord* record = d.Record(column_, row_)) order = record->CHANNELORDER;
        });
    }
    orderOn_->setChecked(orderEnabled);
    order_->setText(QString::fromStdString(OrderText(order, n)));

    headRead_ = ok;
    if (!ok) Show(Warning(texts::kHeadReadFailed, english_));
}

bool CSettingDlg::WriteArrays(const engine::UnitChannelRecord& values) {
    const unsigned u = static_cast<unsigned>(unit_);
    if (!link_.WriteUnitArea(u, headlink::kMaskOffset, 64, values.MASK)) return false;
    for (const auto& [offset, array] : {std::pair{headlink::kThresholdHighOffset, &values.THRESHOLD_HIGH},
                                        std::pair{headlink::kThresholdLowOffset, &values.THRESHOLD_LOW},
                                        std::pair{headlink::kReferenceOffset, &values.REFERENCE}}) {
        const auto bytes = headlink::EncodeU16Array(*array);
        std::lock_guard seq(link_.SequenceLock());
        link_.Pause(kUnitAreaPause);
        if (!link_.WriteMem(headlink::UnitAreaAddress(u, offset), 64, std::span(bytes).first(64)) ||
            !link_.WriteMem(headlink::UnitAreaAddress(u, offset + 64), 64, std::span(bytes).subspan(64)))
            return false;
    }
    return true;
}

bool CSettingDlg::WriteParameters() {
    const unsigned u = static_cast<unsigned>(unit_);
    std::lock_guard seq(link_.SequenceLock());
    // Without a good read the mirror may hold another unit's record: never write that back.
    if (!link_.ReadUnitParameterRecord(u)) return false;
    UnitParameterRecord p = link_.UnitParameters();
    p.VIEWDATARANGE_MAX = Low16(EditNumber(viewMax_));
    p.VIEWDATARANGE_MIN = Low16(EditNumber(viewMin_));
    p.SetFlag(UnitParameterRecord::TYPE_BIT, byPercentage_->isChecked());
    p.PERCENTAGE = Low16(EditNumber(percentage_));
    p.ALLOWEDTHRES_HIGH = Low16(EditNumber(allowedHigh_));
    p.ALLOWEDTHRES_LOW = Low16(EditNumber(allowedLow_));
    p.SetFlag(UnitParameterRecord::PEARSONEN_BIT, similarityOn_->isChecked());
    p.PEARSONTHRES = SimilarityNumber(similarity_).value_or(0.0) / 100;
    if (!link_.WriteUnitParameterRecord(u, p)) return false;
    typePercentage_ = p.TYPE();
    return true;
}

bool CSettingDlg::WriteOrder(const engine::ChannelBytes& order, bool enable) {
    const unsigned u = static_cast<unsigned>(unit_);
    std::lock_guard seq(link_.SequenceLock());
    if (!link_.WriteUnitArea(u, headlink::kChannelOrderOffset, 64, order)) return false;
    std::array<std::uint8_t, UnitParameterRecord::kSize> scratch{};
    if (!link_.ReadUnitArea(u, headlink::kUnitParameterOffset, scratch)) return false;
    UnitParameterRecord record = UnitParameterRecord::Decode(scratch);
    record.SetFlag(UnitParameterRecord::ORDERENABLE_BIT, enable);
    const auto bytes = record.Encode();
    return link_.WriteUnitArea(u, headlink::kUnitParameterOffset, UnitParameterRecord::kSize, bytes);
}

bool CSettingDlg::ApplySettings() {
    if (!headUnit_) return true;
    // OK writes every array and the whole record: after a failed opening read that would put
    // the zeros the dialog shows in place of the head's data.
    if (!headRead_) {
        Show(Warning(texts::kNotReadNotWritten, english_));
        return false;
    }
    // Checked before anything is written, so a refused OK leaves the head as it was.
    if (!SimilarityNumber(similarity_)) {
        Show(Plain(texts::kEnterNumber));
        return false;
    }
    const bool customOrder = orderOn_->isChecked();
    const int n = channels_;
    if (customOrder && n == 0) {
        Show(Warning(texts::kOrderWithoutChannels, english_));
        return false;
    }
    auto failed = [&] {
        Show(Warning(texts::kHeadWriteFailed, english_));
        return false;
    };

    if (!WriteArrays(Preview())) return failed();
    if (!WriteParameters()) return failed();

    engine::ChannelBytes order = engine::IdentityOrder();
    if (customOrder) {
        const std::string text = EditText(order_).substr(0, kMaxOrderText);
        const std::vector<std::uint8_t> entries = CutOrderText(text);
        std::copy(entries.begin(), entries.end(), order.begin());
        // An entry equal to N passes, as the head's stored orders may rely on; the display
        // skips every entry beyond its 64 slots.
        bool valid = true;
        for (int i = 0; i < n; ++i) {
            if (order[static_cast<std::size_t>(i)] > n) {
                Show(Plain(texts::kOrderInvalid));
                valid = false;
            }
        }
        if (!valid) return true;  // the order stays as the head has it
        if (!WriteOrder(order, true)) return failed();
    } else if (!WriteOrder(order, false)) {
        return failed();
    }
    station_.Locked([&](engine::StationData& d) {
        if (engine::UnitChannelRecord* record = d.Record(column_, row_))
            engine::CopyChannels(record->CHANNELORDER, std::span<const std::uint8_t>(order), customOrder ? n : engine::kMaxChannels);
    });
    return true;
}

}  // namespace settings::dialogs
