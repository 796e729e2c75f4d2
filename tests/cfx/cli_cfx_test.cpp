// station-records cfx on the station's settings: it lists what waits and what the broker set
// aside, prints with --dry-run exactly what it would send, and sends with --resend. The CFX
// password is read from the environment or from a file only its owner may read.
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include "cfx/cfx_messages.h"
#include "cfx/cfx_settings.h"
#include "cli/cli.h"
#include "delivery_fixture.h"
#include "prefs/station_settings.h"
#include "../cli/cli_invoke.h"

namespace cfxtest {
namespace {

using clitest::Invoke;
using clitest::Result;

class CfxCommand : public DeliveryTest {
  protected:
    void Configure(const QString& broker) {
        qputenv(prefs::kSettingsFileVariable, dir_.filePath("station.conf").toUtf8());
        QSettings s(dir_.filePath("station.conf"), QSettings::IniFormat);
        s.setValue("cfx/handle", QLatin1String(kHandle));
        s.setValue("cfx/broker", broker);
        s.setValue("cfx/address", "cfx");
        s.setValue("records/database", path_);
    }
};

TEST_F(CfxCommand, ListsDryRunsAndResendsWhatWaits) {
    PeerProcess::Options po;
    po.rejectText = QStringLiteral("SN-REFUSED");
    PeerProcess peer(dir_.path(), po);
    Configure(peer.Url());
    WriteSet({QStringLiteral("SN-1"), QStringLiteral("SN-2")}, {"PASS", "FAIL"});
    WriteSet({QStringLiteral("SN-REFUSED")}, {"PASS"});

    // A dry run shows the messages the records make and changes nothing.
    const Result dry = Invoke({"cfx", "--dry-run"});
    ASSERT_EQ(dry.code, cli::kOk) << dry.err.toStdString();
    const QStringList lines = dry.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6);
    QStringList ids;
    for (const QString& line : lines) {
        const QJsonObject envelope = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(envelope.value("Source").toString(), QLatin1String(kHandle));
        ids << envelope.value("UniqueID").toString();
    }
    EXPECT_EQ(Invoke({"cfx", "--dry-run"}).out, dry.out);

    // The broker away: nothing sent, the reason said, exit 3.
    const Result away = Invoke({"cfx", "--resend"});
    EXPECT_EQ(away.code, cli::kFailed);
    EXPECT_TRUE(away.err.contains("127.0.0.1")) << away.err.toStdString();
    const Result listed = Invoke({"cfx"});
    EXPECT_EQ(listed.code, cli::kOk) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith("6 CFX messages waiting")) << listed.out.toStdString();

    QString error;
    ASSERT_TRUE(peer.Start(&error)) << error.toStdString();
    const Result sent = Invoke({"cfx", "--resend"});
    EXPECT_EQ(sent.code, cli::kFailed);  // two were set aside
    EXPECT_TRUE(sent.out.startsWith("sent 4 CFX messages; 0 waiting; 2 set aside"))
        << sent.out.toStdString();
    EXPECT_TRUE(sent.err.contains("message refused: it holds SN-REFUSED"))
        << sent.err.toStdString();
    QStringList received;
    for (const Received& r : peer.Messages()) received << r.envelope.value("UniqueID").toString();
    for (const QString& id : received) EXPECT_TRUE(ids.contains(id));  // what the dry run showed
    const Result after = Invoke({"cfx"});
    EXPECT_EQ(after.code, cli::kFailed);
    EXPECT_TRUE(after.out.contains("0 CFX messages waiting")) << after.out.toStdString();
    EXPECT_EQ(after.out.count("set aside CFX."), 2) << after.out.toStdString();
    EXPECT_EQ(Invoke({"cfx", "--dry-run"}).code, cli::kNothingFound);
}

TEST_F(CfxCommand, ThePasswordComesFromTheEnvironmentOrAFileOnlyItsOwnerReads) {
    Configure(QStringLiteral("amqp://127.0.0.1:1"));
    const QString file = dir_.filePath("cfx-password");
    {
        QSettings s(dir_.filePath("station.conf"), QSettings::IniFormat);
        s.setValue("cfx/passwordFile", file);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("s3cret\n");
    f.close();
    qunsetenv(cfx::kPasswordVariable);
    struct Case {
        QFileDevice::Permissions permissions;
        const char* expected;
        bool problem;
    };
    const Case cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, "s3cret", false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther, "", true},
        {QFileDevice::ReadOwner | QFileDevice::ReadGroup, "", true}};
    for (const Case& c : cases) {
        ASSERT_TRUE(f.setPermissions(c.permissions));
        const cfx::CfxConfig config = cfx::LoadCfxConfig();
        EXPECT_EQ(config.password, QLatin1String(c.expected));
        EXPECT_EQ(!config.problem.isEmpty(), c.problem) << config.problem.toStdString();
        EXPECT_FALSE(config.Describe().contains("s3cret"));
    }
    qputenv(cfx::kPasswordVariable, "from-env");
    EXPECT_EQ(cfx::LoadCfxConfig().password, "from-env");
    qunsetenv(cfx::kPasswordVariable);
}

TEST_F(CfxCommand, AHeartbeatIntervalOutsideOneSecondToFiveMinutesIsBroughtInside) {
    Configure(QStringLiteral("amqp://127.0.0.1:1"));
    for (auto [given, used] :
         {std::pair{"", 60}, {"abc", 60}, {"0", 1}, {"-5", 1}, {"20", 20}, {"301", 300}}) {
        {
            QSettings s(dir_.filePath("station.conf"), QSettings::IniFormat);
            if (*given)
                s.setValue("cfx/heartbeatSeconds", given);
            else
                s.remove("cfx/heartbeatSeconds");
        }
        EXPECT_EQ(cfx::LoadCfxConfig().heartbeatSeconds, used) << given;
    }
    EXPECT_TRUE(cfx::LoadCfxConfig().Configured());
}

}  // namespace
}  // namespace cfxtest
