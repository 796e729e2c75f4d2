#pragma once
// The settings dialog of one test unit (resource 106): snapshots of the unit's readings, a new
// baseline from them, limits derived from it, channel modes in a preview bar graph, view range,
// similarity check and channel order, all written to the unit's area on OK.
#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "engine/station_state.h"
#include "link/usb_channel.h"
#include "uikit/message_presenter.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace display {
class CColorBar;
}

namespace settings::dialogs {

class CSettingDlg : public QDialog {
public:
    // Control ids of the template (also the controls' object names).
    enum Id {
        IDC_SAMPLES = 1001, IDC_READ = 1002, IDC_BASELINE_ROW = 1003, IDC_BY_PERCENTAGE = 1004,
        IDC_BY_LIMITS = 1005, IDC_PERCENTAGE = 1006, IDC_VIEW_MAX = 1007, IDC_VIEW_MIN = 1008,
        IDC_ALLOWED_LOW = 1009, IDC_ALLOWED_HIGH = 1010, IDC_OPEN_ALL = 1011, IDC_CLOSE_ALL = 1012,
        IDC_PREVIEW = 1015, IDC_COMPUTE = 1016, IDC_SIMILARITY = 1017, IDC_SIMILARITY_ON = 1051,
        IDC_CHANNEL = 1054, IDC_ALL_CHANNELS = 1055, IDC_SINGLE_CHANNEL = 1056,
        IDC_SET_CHANNEL = 1057, IDC_ORDER_ON = 1058, IDC_ORDER = 1059, IDOK_BUTTON = 1,
        IDCANCEL_BUTTON = 2,
    };

    // The unit at grid position (column, row); `deviceType` is BLOCK_INFO's type, upper-cased.
    // Only expand-board types ("ZENTARIOV2", "ZENTARIOV2.1") read and write the head. The
    // start-up (lists, preview, captions, title and the head's values) runs here.
    CSettingDlg(headlink::CUSBChannel& link, engine::StationState& station,
                uikit::MessagePresenter& messages, std::string deviceType, int column, int row,
                QWidget* parent = nullptr);
    ~CSettingDlg() override;

    int Unit() const { return unit_; }
    int ChannelCount() const { return channels_; }
    // The values being edited, as the preview bar holds them.
    engine::UnitChannelRecord Preview() const;
    display::CColorBar& PreviewBar() { return *bar_; }

    // The operations behind the buttons.
    void PopulateFromHead();
    void OnRead();
    void ComputeBaseline();
    // Mean of column c (1..N) over the ticked sample rows, truncated; -1 with "ERR" when none.
    int ColumnAverage(int column);
    void SetAllChannelModes(std::uint8_t mode);
    void AllChannelsMode();
    void SingleChannelMode();
    void SetSingleChannel();
    // Writes everything to the head. False when it wrote nothing or an exchange failed (both
    // reported); the dialog then stays open.
    bool ApplySettings();

    // OK: ApplySettings, then closes with OK once the head has taken it.
    void accept() override;

private:
    void BuildControls();
    void BuildLists();
    void SetCaptions();
    void SetTitle();
    void UpdateSimilarityEnabled();
    void UpdateOrderEnabled();
    void Show(const engine::Message& message);
    // Readings of the unit as filed in the station; zeros for a position it does not hold.
    engine::ChannelValues StationReadings() const;
    bool WriteArrays(const engine::UnitChannelRecord& values);
    bool WriteParameters();
    bool WriteOrder(const engine::ChannelBytes& order, bool enable);

    headlink::CUSBChannel& link_;
    engine::StationState& station_;
    uikit::MessagePresenter& messages_;
    std::string deviceType_;
    int column_, row_;
    int unit_ = 0;
    int channels_ = 0;  // N
    bool english_ = false;
    bool headUnit_ = false;  // an expand-board unit inside the unit table: the head is used
    bool headRead_ = false;  // everything the dialog shows of the unit came from the head
    std::optional<headlink::UnitTableEntry> entry_;
    bool typePercentage_ = false;  // TYPE of the unit's record as last read or written
    int sampleCounter_ = 0;

    engine::StationState preview_;  // 1 x 1 station of the preview bar
    display::CColorBar* bar_ = nullptr;
    QTableWidget* samples_ = nullptr;
    QTableWidget* baselineRow_ = nullptr;
    QLineEdit *viewMax_ = nullptr, *viewMin_ = nullptr, *percentage_ = nullptr;
    QLineEdit *allowedLow_ = nullptr, *allowedHigh_ = nullptr, *similarity_ = nullptr;
    QLineEdit* order_ = nullptr;
    QRadioButton *byPercentage_ = nullptr, *byLimits_ = nullptr;
    QCheckBox *allChannels_ = nullptr, *singleChannel_ = nullptr, *similarityOn_ = nullptr;
    QCheckBox* orderOn_ = nullptr;
    QComboBox* channel_ = nullptr;
    QPushButton *read_ = nullptr, *compute_ = nullptr, *setChannel_ = nullptr;
    QPushButton *openAll_ = nullptr, *closeAll_ = nullptr, *ok_ = nullptr, *cancel_ = nullptr;
    QWidget* previewFrame_ = nullptr;
};

}  // namespace settings::dialogs
