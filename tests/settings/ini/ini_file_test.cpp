// INI files: a write touches only its own line, new keys and sections land where the station's
// files expect them, lookups follow the private-profile rules, and saving never loses a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "fileio/fileio.h"
#include "settings/ini/ini_file.h"

namespace {

using settings::IniFile;
namespace fs = std::filesystem;

// Turns each LF into the given line end, so one text can be tested in both CRLF and LF form.
std::string WithNewline(std::string text, const std::string& nl) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += nl;
        else out += c;
    }
    return out;
}

TEST(IniFile, RewritesOnlyTheWrittenLine) {
    const std::string before =
        "; station set-up\n"
        "[GLOBALPARAMETER]\n"
        "DEVICETYPE=ZENTARIOV2.1\n"
        "  guirow =  2   \n"
        "GUICOL=2\n"
        "\n"
        "[Foreign]\n"
        "x = y ; kept as it is\n"
        "stray text\n"
        "[barcolor]\n"
        "BAR=255,000,128\n"
        "\tLOW = 1\n";
    // Only two lines differ from the text before. The rewritten guirow line keeps its indentation,
    // its key spelling and the spaces around "=", while the old value and its trailing spaces are
    // replaced.
    const std::string after =
        "; station set-up\n"
        "[GLOBALPARAMETER]\n"
        "DEVICETYPE=ZENTARIOV2.1\n"
        "  guirow =  3\n"
        "GUICOL=2\n"
        "\n"
        "[Foreign]\n"
        "x = y ; kept as it is\n"
        "stray text\n"
        "[barcolor]\n"
        "BAR=001,002,003\n"
        "\tLOW = 1\n";
    for (const std::string nl : {"\r\n", "\n"}) {
        SCOPED_TRACE(nl == "\n" ? "LF" : "CRLF");
        IniFile ini(WithNewline(before, nl));
        // Section and key names match regardless of case, and the line keeps the spelling already
        // in the file.
        ASSERT_TRUE(ini.SetValue("GlobalParameter", "GUIROW", "3"));
        ASSERT_TRUE(ini.SetValue("BARCOLOR", "bar", "001,002,003"));
        // Writing the value that is already there leaves the text unchanged.
        ASSERT_TRUE(ini.SetValue("BARCOLOR", "BAR", "001,002,003"));  // same value again
        EXPECT_EQ(ini.Text(), WithNewline(after, nl));
        // The value reads back under yet another spelling of both names.
        EXPECT_EQ(ini.Value("globalparameter", "GuiRow"), "3");
    }
}

TEST(IniFile, NewKeysAndSectionsGoWhereTheyBelong) {
    struct Write {
        const char *section, *key, *value;
    };
    struct Case {
        const char* what;
        std::string before;
        std::vector<Write> writes;
        std::string after;
    };
    // Each case starts from a text, applies its writes in order, and expects the exact resulting
    // bytes. An empty file gets CRLF; otherwise the file's own line ends are used.
    const Case cases[] = {
        {"fresh file: sections in the order first written, keys in order, CRLF",
         "",
         {{"GLOBALPARAMETER", "GUIROW", "2"}, {"PARAMETER", "TYPE", "0"},
          {"GLOBALPARAMETER", "GUICOL", "3"}},
         "[GLOBALPARAMETER]\r\nGUIROW=2\r\nGUICOL=3\r\n[PARAMETER]\r\nTYPE=0\r\n"},
        {"key after the last key, before the comments and blank lines that follow it",
         "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n",
         {{"a", "z", "9"}},
         "[A]\r\nx=1\r\nz=9\r\n; note\r\n\r\n[B]\r\ny=2\r\n"},
        {"key into a section without keys goes right after its header",
         "[A]\r\n; only a comment\r\n[B]\r\n",
         {{"A", "k", "1"}, {"B", "k", "2"}},
         "[A]\r\nk=1\r\n; only a comment\r\n[B]\r\nk=2\r\n"},
        {"a last line without a line end gets one before a key follows it",
         "[A]\nx=1",
         {{"A", "y", "2"}},
         "[A]\nx=1\ny=2\n"},
        {"a last line without a line end gets one before a section follows it",
         "[A]\nx=1",
         {{"B", "z", "3"}},
         "[A]\nx=1\n[B]\nz=3\n"},
        {"new section after trailing comments, in the file's own line ends",
         "[A]\nx=1\n\n; end\n",
         {{"B", "k", ""}},
         "[A]\nx=1\n\n; end\n[B]\nk=\n"},
        {"surplus sections of a larger layout stay",
         "[EXPANDBOARD_00_PARA]\r\nCOL=0\r\n[EXPANDBOARD_01_PARA]\r\nCOL=1\r\n",
         {{"EXPANDBOARD_00_PARA", "COL", "5"}},
         "[EXPANDBOARD_00_PARA]\r\nCOL=5\r\n[EXPANDBOARD_01_PARA]\r\nCOL=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IniFile ini(c.before);
        for (const Write& w : c.writes) ASSERT_TRUE(ini.SetValue(w.section, w.key, w.value));
        EXPECT_EQ(ini.Text(), c.after);
    }
}

TEST(IniFile, LookupFollowsThePrivateProfileRules) {
    // The key before any section, the duplicate key, the repeated "[ alpha ]" header, the unclosed
    // header and the lines without a key are each ignored by lookup.
    const IniFile ini(
        "orphan=0\n"
        "[Alpha]\n"
        "Key=v1\n"
        "key=v2\n"
        "  spaced   =   padded value \t \n"
        "empty=\n"
        ";hidden=1\n"
        "=nokey\n"
        "no equals sign\n"
        "url=http://host/a=b\n"
        "[ alpha ]\n"
        "later=x\n"
        "[broken\n"
        "inbroken=1\n"
        "[Beta]\n"
        "k=b\n");
    struct Case {
        const char *section, *key;
        std::optional<std::string> value;
    };
    // Lookups trim names and values and ignore case. The first of duplicate keys wins, and a value
    // is split only at its first "=". Keys under a repeated header, keys after an unclosed header,
    // commented keys, empty keys and keys before any section are not found.
    const Case cases[] = {
        {"ALPHA", "KEY", "v1"},           {" Alpha ", " key\t", "v1"},
        {"alpha", "Spaced", "padded value"}, {"Alpha", "empty", ""},
        {"Alpha", "url", "http://host/a=b"}, {"Alpha", "missing", std::nullopt},
        {"Alpha", "later", std::nullopt}, {"Alpha", "inbroken", std::nullopt},
        {"Alpha", ";hidden", std::nullopt}, {"Alpha", "", std::nullopt},
        {"Beta", "k", "b"},               {"Beta", "Key", std::nullopt},
        {"", "orphan", std::nullopt},     {"Gamma", "k", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.Find(c.section, c.key), c.value);
    }
    // The fallback is returned only for a missing key; a key present with an empty value returns
    // "".
    EXPECT_EQ(ini.Value("Alpha", "missing"), "");
    EXPECT_EQ(ini.Value("Alpha", "missing", "fallback"), "fallback");
    EXPECT_EQ(ini.Value("Alpha", "empty", "fallback"), "");
    // The repeated header and the unclosed one add no section names. Key names come trimmed, in
    // file order, without the duplicate.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(ini.KeyNames("ALPHA"), (std::vector<std::string>{"Key", "spaced", "empty", "url"}));
    EXPECT_TRUE(ini.HasSection("beta"));
    EXPECT_FALSE(ini.HasSection("broken"));
}

TEST(IniFile, ValuesAreReadUpTo509Bytes) {
    // 511 bytes in total, so reading cuts it to its first 509 bytes.
    const std::string longValue = std::string(508, 'a') + "bcd";
    const std::string cut = longValue.substr(0, 509);
    const std::string text = "[S]\r\nk=" + longValue + "\r\n";
    IniFile ini(text);
    EXPECT_EQ(ini.Value("S", "k"), cut);
    EXPECT_EQ(ini.Text(), text);  // the file keeps all of it
    ASSERT_TRUE(ini.SetValue("S", "w", longValue));
    EXPECT_EQ(ini.Value("S", "w"), cut);
    // The fallback is cut to 509 bytes as well.
    EXPECT_EQ(ini.Value("S", "missing", longValue), cut);
    ASSERT_TRUE(ini.SetValue("S", "exact", cut));
    EXPECT_EQ(ini.Value("S", "exact"), cut);
}

TEST(IniFile, RefusesWritesThatWouldNotReadBack) {
    struct Case {
        std::string section, key, value;
    };
    // Each case would break the file's line structure or the key and section syntax: line breaks
    // or NUL in a value; "=", brackets, a leading ";" or only whitespace in a key; an empty
    // section name; "]" or a line break in a section name.
    const Case cases[] = {
        {"S", "k", "1\r\n[GLOBALPARAMETER]\r\nDEVICETYPE=X"},  // a line slipped in
        {"S", "k", "1\nk2=2"},
        {"S", "k", "1\r2"},
        {"S", "k", std::string("1\0" "2", 3)},
        {"S", "a=b", "1"},
        {"S", "[k]", "1"},
        {"S", ";k", "1"},
        {"S", " ", "1"},
        {"", "k", "1"},
        {"a]b", "k", "1"},
        {"a\nb", "k", "1"},
        {"S\r\n[T", "k", "1"},
    };
    const std::string text = "[S]\r\nk=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
        IniFile ini(text);
        EXPECT_FALSE(ini.SetValue(c.section, c.key, c.value));
        // A refused write leaves the text exactly as it was.
        EXPECT_EQ(ini.Text(), text);
    }
}

TEST(IniFile, AnyContentSurvivesAndStaysUsable) {
    const std::string big(10 * 1024 * 1024, 'y');
    using namespace std::string_literals;
    // The text mixes NULs, a lone CR, a bare "[" line, a 10 MB line and bytes that are not valid
    // UTF-8. Text() must give all of it back byte for byte.
    const std::string text = "\0junk\0\r\n"s
                             "[A]\r\n"
                             "k=v\0w\r\n"s
                             "[\r\n"
                             "=\r\n"
                             "lone\rcarriage=1\r\n"
                             "[B]\n"
                             "big=" + big + "\n"
                             "\xff\xfe=\xc3\xa9\n"
                             "last=1";
    IniFile ini(text);
    EXPECT_EQ(ini.Text(), text);
    EXPECT_EQ(ini.Find("A", "k"), "v\0w"s);
    EXPECT_EQ(ini.Find("B", "big"), big.substr(0, 509));
    EXPECT_EQ(ini.Find("B", "\xff\xfe"), "\xc3\xa9");
    ASSERT_TRUE(ini.SetValue("B", "last", "2"));
    ASSERT_TRUE(ini.SetValue("b", "new", "3"));
    // "b" finds section B regardless of case. The last line gets "2" and a CRLF line end, and the
    // new key follows it.
    EXPECT_EQ(ini.Text(), text.substr(0, text.size() - 1) + "2\r\nnew=3\r\n");

    // Random files of the characters that matter: nothing is lost, and a write reads back.
    const std::string alphabet("[]=; \t\r\n\0aAb", 12);
    // The fixed seed makes any failing random file reproducible.
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        // Each random file is 0 to 59 characters long.
        std::string random(rng() % 60, ' ');
        for (char& c : random) c = alphabet[rng() % alphabet.size()];
        IniFile r(random);
        ASSERT_EQ(r.Text(), random);
        ASSERT_TRUE(r.SetValue("a", "A", "v"));
        ASSERT_EQ(r.Value("A", "a"), "v") << testing::PrintToString(random);
        // A second write to another section must not disturb the first key.
        ASSERT_TRUE(r.SetValue("b", "b", "w"));
        ASSERT_EQ(r.Value("A", "a"), "v") << testing::PrintToString(random);
    }
}

class IniFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // The folder name combines the run's seed with a random number, so parallel runs do not
        // share a folder.
        dir_ = fs::temp_directory_path() /
               ("ini_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Both helpers use binary mode, so CRLF bytes are compared exactly on every platform.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        // Names are converted to UTF-8, so non-ASCII file names compare as plain strings.
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(fileio::Utf8Name(e.path().filename()));
        return names;
    }

    fs::path dir_;
};

TEST_F(IniFileOnDisk, SavesAndLoadsThroughTheFolder) {
    const fs::path file = dir_ / "station.ini";
    IniFile ini("stale");
    // A missing file loads as success and replaces the old "stale" text with nothing.
    ASSERT_TRUE(ini.Load(file));  // missing file: empty
    EXPECT_EQ(ini.Text(), "");
    ASSERT_TRUE(ini.SetValue("GLOBALPARAMETER", "GUIROW", "2"));
    ASSERT_TRUE(ini.Save(file));
    EXPECT_EQ(Read(file), "[GLOBALPARAMETER]\r\nGUIROW=2\r\n");

    // A file changed on disk is reloaded. Saving keeps its comment and LF line ends and changes
    // only the value.
    Write(file, "; mine\n[GLOBALPARAMETER]\nGUIROW=1\n");
    ASSERT_TRUE(ini.Load(file));
    ASSERT_TRUE(ini.SetValue("GLOBALPARAMETER", "GUIROW", "4"));
    ASSERT_TRUE(ini.Save(file));
    EXPECT_EQ(Read(file), "; mine\n[GLOBALPARAMETER]\nGUIROW=4\n");
    EXPECT_EQ(Entries(), (std::set<std::string>{"station.ini"}));  // no temporary left

    // Saving through a symbolic link replaces the file it points to and keeps the link.
    // (MinGW's std::filesystem makes no symbolic links on Windows, where they need a privilege.)
    ASSERT_TRUE(ini.SetValue("GLOBALPARAMETER", "GUIROW", "3"));
    std::error_code linked;
    // The link target is relative, so it resolves to station.ini in the same folder.
    fs::create_symlink("station.ini", dir_ / "link.ini", linked);
#ifndef _WIN32
    ASSERT_FALSE(linked) << linked.message();
#endif
    if (!linked) {
        ASSERT_TRUE(ini.Save(dir_ / "link.ini"));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "link.ini")));
    } else {
        // Without a link, the save goes straight to the file, so the same contents check below
        // still holds.
        ASSERT_TRUE(ini.Save(file));
    }
    EXPECT_EQ(Read(file), "; mine\n[GLOBALPARAMETER]\nGUIROW=3\n");

    // A folder is not a readable file; the contents stay as they were.
    const auto result = ini.Load(dir_);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.message.empty());
    // A failed Load keeps the value that was loaded before.
    EXPECT_EQ(ini.Value("GLOBALPARAMETER", "GUIROW"), "3");
}

TEST_F(IniFileOnDisk, FailedSaveLeavesEverythingAsItWas) {
    Write(dir_ / "file.ini", "[KEEP]\r\nx=1\r\n");
    fs::create_directory(dir_ / "sub");
    Write(dir_ / "sub" / "keep.txt", "keep");
    const auto before = Entries();
    const IniFile ini("[S]\r\nk=1\r\n");
    // The targets are a missing parent folder, a file used as a folder, an existing folder, and a
    // folder path with a trailing separator.
    for (const fs::path& target : {dir_ / "missing" / "x.ini", dir_ / "file.ini" / "x.ini",
                                   dir_ / "sub", dir_ / "sub" / ""}) {
        SCOPED_TRACE(target.string());
        const auto result = ini.Save(target);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.message.empty());
        // After each failure, no entry is added or removed and both existing files keep their
        // contents.
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Read(dir_ / "file.ini"), "[KEEP]\r\nx=1\r\n");
        EXPECT_EQ(Read(dir_ / "sub" / "keep.txt"), "keep");
        // keep.txt is still the only entry in the sub folder.
        EXPECT_EQ(fs::directory_iterator(dir_ / "sub")->path().filename(), "keep.txt");
    }
}

// A Chinese name saves, replaces and loads as any other, and a failure names the file in UTF-8
// (path.string() would throw on Windows, where it converts to the ANSI code page).
TEST_F(IniFileOnDisk, NonAsciiNamesSaveReplaceLoadAndShowInMessages) {
    const std::string name = "\xE7\xAB\x99\xE7\x82\xB9 \xE9\x85\x8D\xE7\xBD\xAE.ini";  // 站点 配置.ini
    // The name is built from UTF-8 bytes, so the path is correct on every platform.
    const fs::path file = dir_ / fileio::PathFromUtf8(name);
    IniFile ini;
    ASSERT_TRUE(ini.SetValue("GLOBALPARAMETER", "GUIROW", "2"));
    ASSERT_TRUE(ini.Save(file));
    ASSERT_TRUE(ini.SetValue("GLOBALPARAMETER", "GUIROW", "3"));
    ASSERT_TRUE(ini.Save(file));  // over the existing file
    // The second save replaced the file without leaving a second entry.
    EXPECT_EQ(Entries(), (std::set<std::string>{name}));
    EXPECT_EQ(Read(file), "[GLOBALPARAMETER]\r\nGUIROW=3\r\n");
    IniFile back;
    ASSERT_TRUE(back.Load(file));
    EXPECT_EQ(back.Value("GLOBALPARAMETER", "GUIROW"), "3");

    // This folder does not exist, so the save fails.
    const std::string folder = "\xE7\xBC\xBA\xE5\xB0\x91";  // 缺少
    const auto failed = ini.Save(dir_ / fileio::PathFromUtf8(folder) / fileio::PathFromUtf8(name));
    EXPECT_FALSE(failed);
    // The failure message contains both the folder and the file name as UTF-8.
    EXPECT_NE(failed.message.find(folder), std::string::npos) << failed.message;
    EXPECT_NE(failed.message.find(name), std::string::npos) << failed.message;
    EXPECT_EQ(Entries(), (std::set<std::string>{name}));
}

}  // namespace
