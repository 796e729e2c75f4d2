// The platform file dialogs behind Save and Load, driven the way an operator types a name.
#include "uikit/file_chooser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A description with its pattern in parentheses, then the pattern between bars, ending in "||".
// The extension is read from it, "ini" here.
constexpr char kFilter[] = "配置文件(*.ini)|*.ini||";

// Answers the modal windows as they come up: the file dialog gets `typed` in its folder, a
// question or warning is recorded and answered with `reply`; a file dialog still open after
// that is cancelled.
struct Operator {
    QString folder, typed;
    QMessageBox::StandardButton reply = QMessageBox::No;
    QStringList asked;
    // A file dialog that comes up again is rejected, so a chooser that asks a second time still
    // returns instead of waiting.
    bool typedOnce = false;

    void Act() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked << box->text();
            // If the box lacks the reply button, it is rejected, so the test never hangs on an
            // unexpected question.
            if (QAbstractButton* button = box->button(reply)) {
                button->click();
            } else {
                box->reject();
            }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (typedOnce) return dialog->reject();
            typedOnce = true;
            dialog->setDirectory(folder);
            // Relies on the widget-based dialog having a line edit with this object name.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
            // Accepting through the queue lets this timer slot return first; the dialog then
            // accepts from its own event loop after the name is set.
            QMetaObject::invokeMethod(dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); }, Qt::QueuedConnection);
        }
    }
};

TEST(FileChooser, ANameWithoutExtensionIsTheFileWithIt) {
    QTemporaryDir dir;
    QFile existing(dir.filePath("station.ini"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    struct Case {
        bool save;
        const char* typed;
        QMessageBox::StandardButton reply;
        bool asked;                      // the overwrite question came up
        std::optional<QString> result;  // file name chosen
    };
    // A bare name gets ".ini" added. The overwrite question comes up only on save, when that file
    // exists. A No means no result.
    const Case cases[] = {
        {true, "station", QMessageBox::No, true, std::nullopt},
        {true, "station", QMessageBox::Yes, true, "station.ini"},
        {true, "station.ini", QMessageBox::Yes, true, "station.ini"},
        {true, "fresh", QMessageBox::No, false, "fresh.ini"},
        {false, "station", QMessageBox::Ok, false, "station.ini"},
    };
    uikit::DialogFileChooser chooser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.save ? "save " : "open ") + c.typed);
        Operator op;
        op.folder = dir.path();
        op.typed = QString::fromUtf8(c.typed);
        op.reply = c.reply;
        // The timer drives the Operator from within the chooser's modal event loop every 20 ms.
        QTimer operatorTimer;
        QObject::connect(&operatorTimer, &QTimer::timeout, [&op] { op.Act(); });
        operatorTimer.start(20);
        const QString filter = QString::fromUtf8(kFilter);
        const std::optional<QString> chosen =
            c.save ? chooser.SaveFile(nullptr, filter, QStringLiteral(".ini")) : chooser.OpenFile(nullptr, filter);
        // Stopping here keeps this case's Operator from acting on the next case's dialogs.
        operatorTimer.stop();

        EXPECT_EQ(op.asked.size(), c.asked ? 1 : 0) << op.asked.join(" | ").toStdString();
        if (c.asked && !op.asked.isEmpty()) {
            // Even when "station" was typed, the question names the file with its extension.
            EXPECT_TRUE(op.asked.first().contains("station.ini"));
        }
        ASSERT_EQ(chosen.has_value(), c.result.has_value());
        if (chosen) {
            EXPECT_EQ(*chosen, dir.filePath(*c.result));
        }
    }
}

TEST(FileChooser, TheFilterGivesTheExtension) {
    EXPECT_EQ(uikit::FilterExtension(QString::fromUtf8(kFilter)), "ini");
    // A "*.*" pattern or a filter with no pattern gives no extension.
    EXPECT_EQ(uikit::FilterExtension("All(*.*)|*.*||"), "");
    EXPECT_EQ(uikit::FilterExtension("nothing"), "");
}

}  // namespace
