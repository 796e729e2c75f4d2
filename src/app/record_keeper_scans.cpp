// The record keeper's scans: telling a scanner's burst from the operator's keys in every
// station window, and checking a serial before it goes to its position.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include "app/record_keeper.h"
#include "app/record_texts.h"
#include "records/first_pass.h"

namespace app {

std::int64_t RecordKeeper::KeyMs(std::uint64_t eventMs) const {
    return eventMs ? static_cast<std::int64_t>(eventMs) : Now();
}

void RecordKeeper::RefuseScan(const QString& english, const QString& chinese) {
    const QString text = link_.Config().English() ? english : chinese;
    lastScan_ = text;
    scanRefused_ = true;
    QApplication::beep();
    if (events_.scanRefused) events_.scanRefused(text);
    RefreshLabel();
}

bool RecordKeeper::GiveSerial(const QString& given, bool cut, bool controlCharacter) {
    if (!writer_ || closed_) return false;
    if (controlCharacter || records::HasControlCharacter(given)) {
        RefuseScan(QStringLiteral("scan refused: it holds a control character"),
                   QStringLiteral("扫描被拒绝：含有控制字符"));
        return false;
    }
    if (gate_.takeScan && gate_.takeScan(given)) {
        scanRefused_ = false;
        RefreshLabel();
        return true;
    }
    const QString serial = records::CutSerial(given, &cut) ;
    const bool reusable = gate_.reusable && gate_.reusable(serial);
    if (!settings_.serialPattern.isEmpty()) {
        const QRegularExpression rule(QRegularExpression::anchoredPattern(settings_.serialPattern));
        if (!rule.isValid() || !rule.match(serial).hasMatch()) {
            RefuseScan(QStringLiteral("scan refused: %1 does not match the serial rule %2").arg(serial, settings_.serialPattern),
                       QStringLiteral("扫描被拒绝：%1 不符合序列号规则 %2").arg(serial, settings_.serialPattern));
            return false;
        }
    }
    if (settings_.retestLimit > 0 && !reusable && !RetestAllowed(serial)) return false;
    const int cols = std::max(gridCols_, 1), rows = std::max(gridRows_, 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (!reusable && tracker_.Serial(c, r) == serial && std::make_pair(c, r) != scanTarget_) {
                RefuseScan(QStringLiteral("scan refused: %1 was already scanned for R%2C%3").arg(serial).arg(r).arg(c),
                           QStringLiteral("扫描被拒绝：%1 已扫描给 %2行%3列").arg(serial).arg(r).arg(c));
                return false;
            }
    const auto [col, row] = scanTarget_;
    records::PartTracker::ScanResult result = tracker_.Scan(col, row, serial, cut, Now());
    if (!result.accepted) return false;
    if (result.ended) Submit({std::move(*result.ended)});
    scanRefused_ = false;
    if (events_.serialBound) events_.serialBound(col, row, serial);
    MesBound(col, row, serial);
    if (gate_.bound) gate_.bound(col, row, serial);
    // The next scan goes to the next position of the grid, row by row.
    const int next = (row * cols + col + 1) % (rows * cols);
    scanTarget_ = {next % cols, next / cols};
    lastScan_ = record_texts::kScanned(English())
                    .arg(serial, QStringLiteral("R%1C%2").arg(row).arg(col),
                         QStringLiteral("R%1C%2").arg(next / cols).arg(next % cols));
    AnnounceScanTarget();
    RefreshLabel();
    return true;
}

bool RecordKeeper::RetestAllowed(const QString& serial) {
    // Counted from the local file, with what still waits to be written. A writer that keeps
    // up is given a moment, so a record just made is in the file and not counted twice.
    if (writer_->CurrentStatus().state == records::RecordWriter::State::Stored)
        writer_->WaitDurable(writer_->Queued(), std::chrono::milliseconds(200));
    if (!lookup_) lookup_ = std::make_unique<records::LocalDatabase>();
    QString error;
    if (!lookup_->IsOpen() && !lookup_->Open(settings_.databasePath, false).ok) lookup_.reset();
    records::SerialTests tests;
    if (lookup_) tests = records::TestsOfSerial(lookup_->Db(), serial, &error);
    tests.count += writer_->WaitingWithSerial(serial);
    if (tests.count < settings_.retestLimit) return true;  // the limit is the attempts allowed
    const QString when = QDateTime::fromMSecsSinceEpoch(tests.endMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    RefuseScan(QStringLiteral("scan refused: %1 was tested %2 times, last at %3 R%4C%5 %6 (retest limit %7)")
                   .arg(serial).arg(tests.count).arg(tests.station).arg(tests.row).arg(tests.col).arg(when)
                   .arg(settings_.retestLimit),
               QStringLiteral("扫描被拒绝：%1 已测试 %2 次，最近一次在 %3 %4行%5列 %6（复测上限 %7）")
                   .arg(serial).arg(tests.count).arg(tests.station).arg(tests.row).arg(tests.col).arg(when)
                   .arg(settings_.retestLimit));
    return false;
}

bool RecordKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !writer_ || closed_ || !window_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The main window's keys go through its own handler; a key is looked at once, where it
    // is delivered first.
    if (!widget || widget->window() == window_->window()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (widget != (focus ? focus : widget->window())) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::int64_t ms = KeyMs(key->timestamp());
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const std::optional<QString> serial = scanner_.Enter(ms);
        if (!serial) return false;
        // The burst's first character went to the widget before it was known to be a scan; a
        // field that takes text now holds it, so the scan cannot be taken whole.
        const bool takesText = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                               qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                               (qobject_cast<QComboBox*>(widget) && static_cast<QComboBox*>(widget)->isEditable());
        if (takesText)
            RefuseScan(QStringLiteral("scan not received: a text field of another window had the focus"),
                       QStringLiteral("扫描未接收：另一窗口的输入框占有焦点"));
        else
            GiveSerial(*serial, scanner_.LastCut(), scanner_.LastHadControl());
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty()) return false;
    const bool inBurst = scanner_.InBurst(ms);
    for (QChar c : text) scanner_.Character(c, ms);
    // Every character after a burst's first belongs to the scan, not to the widget.
    return inBurst;
}

bool RecordKeeper::OnAcknowledgeKey(int key, std::uint64_t eventMs) {
    if (!writer_ || closed_) return false;
    const std::int64_t ms = KeyMs(eventMs);
    if (key == Qt::Key_Space && scanner_.InBurst(ms)) {
        scanner_.Character(QLatin1Char(' '), ms);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (std::optional<QString> serial = scanner_.Enter(ms)) {
            GiveSerial(*serial, scanner_.LastCut(), scanner_.LastHadControl());
            return true;
        }
    }
    EndParts(records::PartEnd::Acknowledged);
    return false;
}

void RecordKeeper::OnKeyText(const QString& text, std::uint64_t eventMs) {
    const std::int64_t ms = KeyMs(eventMs);
    for (QChar c : text) scanner_.Character(c, ms);
}

}  // namespace app
