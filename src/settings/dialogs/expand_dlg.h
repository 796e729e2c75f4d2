#pragma once
// The expand-board dialog (resource 107): the boards and their bus addresses, the grid's rows
// and columns, and the unit table as an address mapping list whose cells are edited in place.
// Every button but Cancel works on the head at once.
#include <QDialog>
#include <array>
#include <functional>
#include <vector>

#include "link/usb_channel.h"
#include "uikit/message_presenter.h"

class QLineEdit;
class QPushButton;

namespace settings::dialogs {

class CEditListCtrl;

class CExpandDlg : public QDialog {
public:
    enum Id {
        IDC_BOARD_COUNT = 1017, IDC_ROWS = 1019, IDC_COLS = 1027, IDC_MAPPING = 1028,
        IDC_INIT_MAPPING = 1029, IDC_WRITE_MAPPING = 1030, IDC_READ_MAPPING = 1031,
        IDC_READ_LAYOUT = 1032, IDC_SET_LAYOUT = 1033, IDOK_BUTTON = 1, IDCANCEL_BUTTON = 2,
    };
    // EXPANDBOARDADDRESS[0..7], in this order.
    static constexpr std::array<int, 8> kAddressIds = {1018, 1020, 1021, 1022, 1023, 1024, 1025, 1026};
    enum Column { COL_NUM, COL_ROW, COL_COL, COL_INDEX, COL_PORT, COL_CHNUM, kColumns };

    // Told the dialog while it exists, and nullptr once it is gone: the owner answers "is the
    // expand-board dialog open" from it and calls RefreshFromHead on it.
    using OpenNotifier = std::function<void(CExpandDlg* openDialog)>;

    // Reads the layout and the unit table from the head (the start-up runs here).
    CExpandDlg(headlink::CUSBChannel& link, uikit::MessagePresenter& messages,
               OpenNotifier notifier = {}, QWidget* parent = nullptr);
    ~CExpandDlg() override;

    CEditListCtrl& MappingList() { return *list_; }

    // The operations behind the buttons; each returns false when a head exchange failed or it
    // refused (both reported).
    bool ReadLayout();
    bool SetLayout();
    bool InitMapping();
    bool ReadMapping();
    bool WriteMapping();
    bool ApplyExpandSettings();
    // Shows the head's values again, dropping unsaved edits (the bring-up asks for it).
    void RefreshFromHead();

    // OK: ApplyExpandSettings, then closes with OK once the head has taken it.
    void accept() override;

private:
    void BuildControls();
    void FillEditsAndList();
    // Rows 0 .. units-1 with their number in column 0; every other cell empty.
    void ResetRows(int units);
    void SetDefaultMapping(int n, int row, int col, int channels);
    bool LayoutRefused(std::int32_t rows, std::int32_t cols);
    // Whether rows 0 .. units-1 exist and each was filled from the head or with the default
    // mapping (not a row left empty by a failed read or a layout typed without "设置").
    bool MappingComplete(int units) const;
    // Refuses (with its message) writing a table whose first `units` units were not all set.
    bool MappingRefused(int units);
    bool Failed(bool writing);
    void Show(const engine::Message& message);

    headlink::CUSBChannel& link_;
    uikit::MessagePresenter& messages_;
    OpenNotifier notifier_;
    bool english_ = false;
    bool configRead_ = false;  // the edits show the head's config record as read
    std::vector<bool> rowFilled_;  // per list row: its unit's entry was read or set
    QLineEdit* boardCount_ = nullptr;
    std::array<QLineEdit*, 8> addresses_{};
    QLineEdit *rows_ = nullptr, *cols_ = nullptr;
    CEditListCtrl* list_ = nullptr;
};

}  // namespace settings::dialogs
