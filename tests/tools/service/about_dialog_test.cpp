// The about dialog: the firmware texts, the program's version, the release history and the
// distributor picture chosen by the LOGO keyword.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <set>

#include "engine/branding.h"
#include "station_version.h"
#include "tool_fixture.h"
#include "tools/service/about_texts.h"
#include "tools/service/distributor_pictures.h"
#include "tools/service/head_text.h"
#include "tools/service/logo_keyword.h"
#include "tools/service/service_tools.h"
#include "tools/service/user_about_dlg.h"

namespace servicetest {
namespace {

using headlink::FirmwareInfoRecord;
using service::CUserAboutDlg;

// Builds a firmware record from plain numbers. The casts narrow year, month and day to the
// record's field sizes, so a year of 999 or a month of 13 reaches the formatting code unchanged.
FirmwareInfoRecord Firmware(std::uint8_t type, std::uint16_t version, int y, int m, int d,
                            std::uint16_t bootloader) {
    FirmwareInfoRecord r;
    r.typeAndFixes = type;
    r.version = version;
    r.buildYear = static_cast<std::uint16_t>(y);
    r.buildMonth = static_cast<std::uint8_t>(m);
    r.buildDay = static_cast<std::uint8_t>(d);
    r.bootloaderVersion = bootloader;
    return r;
}

// The cases expect the fix count from the low four bits of the type byte, and the soft type for
// any nonzero high four bits: 0x12 gives soft, fixed 2 times, and 0x0F gives hard, fixed 15.
// English dates take an ordinal mark by whole day, so 21 reads (th). Chinese dates use year, month
// and day characters with a two-digit month and day. Month 13 leaves the month name blank, and
// year 999 is padded to four digits.
TEST(AboutTexts, FirmwareTypeVersionAndDate) {
    const struct {
        FirmwareInfoRecord info;
        bool english;
        const char* type;
        const char* date;
    } cases[] = {
        {Firmware(0x03, 0, 2017, 12, 7, 0), true, "HardWare Type,FW bug fixed 3 times", "December 07(th),2017"},
        {Firmware(0x12, 0, 2017, 12, 7, 0), false, "软件模式,错误修复2次", "2017年12月07日"},
        {Firmware(0xF0, 0, 2026, 1, 1, 0), true, "Soft Type,FW bug fixed 0 times", "January 01(st),2026"},
        {Firmware(0x0F, 0, 2026, 3, 2, 0), false, "硬件模式,错误修复15次", "2026年03月02日"},
        {Firmware(0, 0, 2026, 3, 2, 0), true, "HardWare Type,FW bug fixed 0 times", "March 02(nd),2026"},
        {Firmware(0, 0, 2026, 5, 3, 0), true, "HardWare Type,FW bug fixed 0 times", "May 03(rd),2026"},
        {Firmware(0, 0, 2026, 9, 21, 0), true, "HardWare Type,FW bug fixed 0 times", "September 21(th),2026"},
        {Firmware(0, 0, 999, 13, 0, 0), true, "HardWare Type,FW bug fixed 0 times", "   00(th),0999"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(service::FirmwareTypeText(c.info, c.english), QString::fromUtf8(c.type));
        EXPECT_EQ(service::BuildDateText(c.info, c.english), QString::fromUtf8(c.date));
    }
    // Each hex digit of the version becomes one dotted part, leading zeros included and letters in
    // lower case.
    EXPECT_EQ(service::HexVersionText(0x0056), "0.0.5.6");
    EXPECT_EQ(service::HexVersionText(0x0560), "0.5.6.0");
    EXPECT_EQ(service::HexVersionText(0xBEEF), "b.e.e.f");
}

// Parts are printed in decimal at full width with no digit limit, and the running program's text
// matches the build's version constant.
TEST(AboutTexts, ProgramVersionShowsEveryPartInFull) {
    EXPECT_EQ(service::ProgramVersionText(1, 1, 0, 14), "1.1.0.14");
    EXPECT_EQ(service::ProgramVersionText(256, 1000, 65535, 4096), "256.1000.65535.4096");
    EXPECT_EQ(service::ThisProgramVersionText(), QString::fromLatin1(station::kVersionText));
}

// Keys must be unique, upper case and at most 16 characters, and each must look up its own entry's
// picture. Thirteen keys over twelve entries means one entry has two keys. Thirteen distinct
// pictures once the default is added means no entry shares a picture with another entry or with
// the default.
TEST(DistributorPictures, TwelveEntriesThirteenKeysEachWithItsOwnPicture) {
    const auto& table = service::DistributorPictures();
    std::set<QString> keys, pictures;
    for (const auto& entry : table) {
        pictures.insert(QString::fromLatin1(entry.resource));
        for (const char* key : entry.keys) {
            if (!key) continue;
            const QString k = QString::fromLatin1(key);
            EXPECT_LE(k.size(), 16) << key;
            EXPECT_EQ(k, service::UpperLetters(k)) << key;
            EXPECT_TRUE(keys.insert(k).second) << key;
            EXPECT_EQ(service::DistributorPictureFor(k), QString::fromLatin1(entry.resource)) << key;
        }
    }
    EXPECT_EQ(keys.size(), 13u);
    pictures.insert(QString::fromLatin1(service::DefaultDistributorPicture()));
    EXPECT_EQ(pictures.size(), 13u);
    // Every picture, the default included, must load from resources at 380 by 420 pixels.
    for (const QString& resource : pictures) EXPECT_EQ(QPixmap(resource).size(), QSize(380, 420)) << resource.toStdString();

    // An empty keyword, an unknown one and a lower-case spelling of a known one all fall back to
    // the default, so lookup does not change case.
    EXPECT_EQ(service::DistributorPictureFor(QString()), service::DefaultDistributorPicture());
    EXPECT_EQ(service::DistributorPictureFor("NOSUCHNAME"), service::DefaultDistributorPicture());
    EXPECT_EQ(service::DistributorPictureFor("kestrel"), service::DefaultDistributorPicture());  // keys are upper case
}

TEST(DistributorPictures, KeywordsSharedWithTheBrandingsNameTheSameDistributor) {
    // A keyword the station brands by shows a picture of its own, and two keywords of one
    // branding show one picture.
    for (const char* key : {"NORDLAB", "KESTREL", "KSTL", "BLUEHARBOR", "MERIDIAN", "HUAXING", "OAKRIDGE"}) {
        // Branding lookups return references, so comparing addresses tells a known keyword apart
        // from the default entry.
        EXPECT_NE(&engine::FindBranding(key), &engine::DefaultBranding()) << key;
        EXPECT_NE(service::DistributorPictureFor(key), service::DefaultDistributorPicture()) << key;
    }
    EXPECT_EQ(&engine::FindBranding("KESTREL"), &engine::FindBranding("KSTL"));
    EXPECT_EQ(service::DistributorPictureFor("KESTREL"), service::DistributorPictureFor("KSTL"));
}

// Puts one simulated head on a simulated bus and connects the link to it before each test. The 200
// ms read timeout bounds how long a read from a silent head waits.
struct AboutFixture : ::testing::Test {
    AboutFixture()
        : bus(std::make_shared<headsim::SimBus>()),
          head(headsim::SimHead::MakeFactory()),
          link(bus, std::make_shared<headlink::ScaledClock>(0.0)) {
        bus->AddHead(head);
        link.SetReadTimeout(std::chrono::milliseconds(200));
        link.ConnectHead();
    }
    // Labels are found by an object name equal to their numeric id. A missing label yields a
    // marker text, so the comparison fails with a readable value instead of dereferencing null.
    QString Text(CUserAboutDlg& dialog, int id) {
        auto* label = dialog.findChild<QLabel*>(QString::number(id));
        return label ? label->text() : QStringLiteral("(missing)");
    }

    std::shared_ptr<headsim::SimBus> bus;
    std::shared_ptr<headsim::SimHead> head;
    headlink::CUSBChannel link;
};

TEST_F(AboutFixture, ShowsTheHeadsFirmwareTheVersionAndTheHistory) {
    head->SetFirmwareInfo(Firmware(0x12, 0x0560, 2026, 3, 21, 0x0102));
    auto config = head->Config();
    // The English option is set on the head and read back through the link before the dialog is
    // built, so the dialog shows the English texts.
    config.options |= headlink::ConfigRecord::ENGLISH;
    head->SetConfig(config);
    link.ReadConfigRecord();

    CUserAboutDlg dialog(link, QString());
    dialog.OnInitDialog();
    EXPECT_EQ(Text(dialog, CUserAboutDlg::kIdType), "Soft Type,FW bug fixed 2 times");
    EXPECT_EQ(Text(dialog, CUserAboutDlg::kIdFwVersion), "0.5.6.0");
    EXPECT_EQ(Text(dialog, CUserAboutDlg::kIdBuildDate), "March 21(th),2026");
    EXPECT_EQ(Text(dialog, CUserAboutDlg::kIdBootloader), "0.1.0.2");
    EXPECT_EQ(Text(dialog, CUserAboutDlg::kIdProgramVersion), QString::fromLatin1(station::kVersionText));

    auto* history = dialog.findChild<QTableWidget*>(QString::number(CUserAboutDlg::kIdHistory));
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->columnCount(), 8);
    const char* headers[] = {"Num", "Data", "App Ver", "Description", "FW Ver", "Description", "BootLoader Ver", "Description"};
    // Column widths are fixed pixel values and are checked exactly.
    const int widths[] = {60, 100, 100, 200, 100, 200, 120, 250};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(history->horizontalHeaderItem(c)->text(), headers[c]);
        EXPECT_EQ(history->columnWidth(c), widths[c]);
    }
    ASSERT_EQ(history->rowCount(), 44);
    // Newest first: the top row is this program's version.
    EXPECT_EQ(history->item(0, 0)->text(), "44");
    EXPECT_EQ(history->item(0, 2)->text(), QStringLiteral("V") + QString::fromLatin1(station::kVersionText));
    EXPECT_EQ(history->item(43, 0)->text(), "1");
    // Starts above any real date. Every date has the fixed form yyyy.mm.dd, so string order equals
    // date order, and each row must be strictly older than the one above it.
    QString previous = QStringLiteral("9999.99.99");
    for (int r = 0; r < 44; ++r) {
        const QString date = history->item(r, 1)->text();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}$")).match(date).hasMatch()) << r;
        EXPECT_LT(date, previous) << r;
        previous = date;
        EXPECT_TRUE(history->item(r, 2)->text().startsWith('V')) << r;
    }
}

TEST_F(AboutFixture, TheStoredKeywordChoosesThePicture) {
    // The keyword is read through the link and upper-cased before lookup. An empty keyword stays
    // empty, and an unknown one keeps its upper-cased text but shows the default picture.
    const struct {
        const char* stored;
        const char* expectedKeyword;
        const char* picture;
    } cases[] = {
        {"kestrel", "KESTREL", ":/service/distributors/kestrel.png"},  // matched after upper-casing
        {"KSTL", "KSTL", ":/service/distributors/kestrel.png"},
        {"", "", ":/service/distributors/default.png"},
        {"Unknown", "UNKNOWN", ":/service/distributors/default.png"},
    };
    for (const auto& c : cases) {
        head->SetLogoKeyword(c.stored);
        // A failed read becomes a marker that no case expects, so it cannot pass as a keyword.
        const QString keyword = service::ReadLogoKeyword(link).value_or(QStringLiteral("(failed)"));
        EXPECT_EQ(keyword, c.expectedKeyword);
        CUserAboutDlg dialog(link, keyword);
        dialog.OnInitDialog();
        EXPECT_EQ(dialog.PictureResource(), c.picture) << c.stored;
        auto* picture = dialog.findChild<QLabel*>(QString::number(CUserAboutDlg::kIdPicture));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixmap().size(), QSize(380, 420));
    }
}

// ShowAboutDialog runs the dialog modally. A 10 ms timer finds the visible modal dialog among the
// top-level widgets, records its picture and accepts it, so the call returns Accepted.
TEST_F(AboutFixture, TheAboutCommandRunsModallyAndAHeadThatDoesNotAnswerShowsTheDefault) {
    head->SetLogoKeyword("NORDLAB");
    const struct {
        bool silent;
        const char* picture;
    } cases[] = {{false, ":/service/distributors/nordlab.png"},
                 // A failed keyword read is not taken for a keyword.
                 {true, ":/service/distributors/default.png"}};
    for (const auto& c : cases) {
        // With the head silent, the keyword read fails and the dialog falls back to the default
        // picture.
        head->SetSilent(c.silent);
        QString shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = dynamic_cast<CUserAboutDlg*>(w);
                if (!dialog || !dialog->isVisible() || !dialog->isModal()) continue;
                shown = dialog->PictureResource();
                dialog->accept();
            }
        });
        closer.start(10);
        EXPECT_EQ(service::ShowAboutDialog(link, nullptr), QDialog::Accepted);
        EXPECT_EQ(shown, c.picture);
    }
}

}  // namespace
}  // namespace servicetest

namespace servicetest {
namespace {

TEST_F(AboutFixture, TheWholeDialogFitsTheScreenItOpensOn) {
    // The offscreen screen (800 x 600) is smaller than the smallest station screen (1366 x 768).
    CUserAboutDlg dialog(link, QStringLiteral("NORDLAB"));
    dialog.OnInitDialog();
    dialog.show();
    // The dialog must fit the available area with 30 pixels spare for a title bar.
    const QSize room = dialog.screen()->availableGeometry().size();
    EXPECT_LE(dialog.width(), room.width());
    EXPECT_LE(dialog.height() + 30, room.height()) << "room for a title bar";
    // OK and Cancel are found by the object names 1 and 2, and each must lie wholly inside the
    // dialog.
    auto* ok = dialog.findChild<QWidget*>(QStringLiteral("1"));
    auto* cancel = dialog.findChild<QWidget*>(QStringLiteral("2"));
    ASSERT_TRUE(ok && cancel);
    for (QWidget* button : {ok, cancel})
        EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
    // The picture keeps its proportions when it shrinks.
    auto* picture = dialog.findChild<QLabel*>(QString::number(CUserAboutDlg::kIdPicture));
    ASSERT_NE(picture, nullptr);
    // The label's width over its height, scaled by 420, must stay within 3 of 380, the picture's
    // own ratio.
    EXPECT_NEAR(picture->width() * 420.0 / picture->height(), 380.0, 3.0);
}

}  // namespace
}  // namespace servicetest
