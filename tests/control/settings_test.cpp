// Where the control port listens and where its token comes from.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "control/control_settings.h"
#include "prefs/station_settings.h"

namespace {

// Checks how the control settings decide the listening endpoint and the token. Address text is
// checked as parsed, normalised and either accepted or refused with a message quoting the input. A
// fixture points the settings file into a temporary directory and clears the token and listen
// variables. Tests can then write settings and call `LoadControlSettings`, which combines the
// file, the environment variables and the token file into an endpoint, a token, bins and a list of
// problems.
TEST(ControlSettings, EndpointsAreAddressesOfThisComputerUnlessWrittenOut) {
    struct Case {
        const char* text;
        const char* endpoint;  // "" when refused
        bool loopback;
    };
    // A bare port and "localhost" both become 127.0.0.1. The all-zero and LAN addresses are
    // accepted but are not loopback. Port 0, ports above 65535, other host names, a missing port,
    // empty text and extra colons are all refused.
    const Case cases[] = {
        {"127.0.0.1:7070", "127.0.0.1:7070", true}, {"7070", "127.0.0.1:7070", true},
        {"localhost:7070", "127.0.0.1:7070", true}, {"[::1]:7070", "[::1]:7070", true},
        {"0.0.0.0:7070", "0.0.0.0:7070", false},    {"192.168.1.20:1502", "192.168.1.20:1502", false},
        {"127.0.0.1:0", "", false},                 {"127.0.0.1:70000", "", false},
        {"plc.example:7070", "", false},            {"127.0.0.1", "", false},
        {"", "", false},                            {":7070:1", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        const auto e = control::ParseEndpoint(QString::fromLatin1(c.text), &error);
        if (*c.endpoint == 0) {
            EXPECT_FALSE(e);
            // A refusal's error text quotes the input it refused.
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.text)));
            continue;
        }
        ASSERT_TRUE(e) << error.toStdString();
        EXPECT_EQ(e->Text().toStdString(), c.endpoint);
        EXPECT_EQ(e->Loopback(), c.loopback);
    }
}

class ControlSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file goes into the temporary directory and both variables are cleared, so
        // the host environment cannot change results.
        qputenv(prefs::kSettingsFileVariable, dir.filePath("station.conf").toUtf8());
        qunsetenv(control::kTokenVariable);
        qunsetenv(control::kListenVariable);
    }
    void TearDown() override { qunsetenv(control::kTokenVariable); }
    void Write(const char* key, const QString& value) {
        auto s = prefs::OpenSettings();
        s->setValue(QString::fromLatin1(key), value);
    }
    QTemporaryDir dir;
};

// A listen address off this computer is not opened without a token. A token file readable by
// others is also refused with a problem citing 0600, and the token itself never appears in the
// problems.
TEST_F(ControlSettingsFile, AnOpenPortNeedsATokenOnlyItsOwnerCanRead) {
    Write("control/listen", "0.0.0.0:7070");
    control::ControlSettings s = control::LoadControlSettings();
    EXPECT_FALSE(s.listen) << "no token: not opened";
    ASSERT_EQ(s.problems.size(), 1);
    EXPECT_TRUE(s.problems[0].contains("needs a token"));

    const QString file = control::DefaultTokenFile();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("tok-123\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    s = control::LoadControlSettings();
    EXPECT_FALSE(s.listen) << "a token others may read is not a secret";
    EXPECT_TRUE(s.problems.join(" ").contains("0600"));
    EXPECT_FALSE(s.problems.join(" ").contains("tok-123")) << "the token is never shown";

    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s = control::LoadControlSettings();
    ASSERT_TRUE(s.listen);
    // The trailing newline of the token file is not part of the token.
    EXPECT_EQ(s.token, "tok-123");

    // The token variable takes precedence over the token file.
    qputenv(control::kTokenVariable, "from-env");
    EXPECT_EQ(control::LoadControlSettings().token, "from-env");
}

TEST_F(ControlSettingsFile, TheCommandLineAddressWinsAndALocalPortNeedsNoToken) {
    Write("control/listen", "0.0.0.0:7070");
    Write("control/bins", "PASS=7,FAIL=8");
    // The listen variable overrides the file's address. It is unset right after loading so it does
    // not leak into other tests.
    qputenv(control::kListenVariable, "127.0.0.1:7171");
    const control::ControlSettings s = control::LoadControlSettings();
    qunsetenv(control::kListenVariable);
    ASSERT_TRUE(s.listen);
    EXPECT_EQ(s.listen->Text(), "127.0.0.1:7171");
    // A loopback address opens without any token and reports no problems.
    EXPECT_TRUE(s.token.isEmpty());
    EXPECT_TRUE(s.problems.isEmpty()) << s.problems.join(" ").toStdString();
    EXPECT_EQ(s.bins.pass, 7);
    EXPECT_EQ(s.bins.fail, 8);
    // With no `control/modbus` setting, no Modbus endpoint is configured.
    EXPECT_FALSE(s.modbus);
}

}  // namespace
