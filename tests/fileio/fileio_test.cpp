// The traps a Windows build falls into, checked on whichever system runs the tests: file names
// in UTF-8 (Chinese, accented, outside the Basic Multilingual Plane), paths joined and taken
// apart, a file replaced while it exists, is write-protected or is held open by a reader.
#include "fileio/fileio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_names.h"

namespace {

namespace fs = std::filesystem;
using fileio::PathFromUtf8;
using fileio::Utf8Name;

// UTF-8 written as bytes, so the test reads the same whatever the compiler's source charset.
const std::vector<std::string> kNames = {
    "station.ini",
    "\xE7\xAB\x99\xE7\x82\xB9\xE9\x85\x8D\xE7\xBD\xAE.ini",  // 站点配置.ini
    "Gr\xC3\xB6\xC3\x9F" "e \xC3\xA4 \xC3\xA9t\xC3\xA9.ini",  // Größe ä été.ini
    "\xD0\xBA\xD0\xBE\xD0\xBD\xD1\x84\xD0\xB8\xD0\xB3 2.ini",  // конфиг 2.ini
    "head \xF0\x9F\x98\x80 log.txt",  // U+1F600: a surrogate pair on Windows
    "with spaces and.dots..ini",
};

// Whether the bytes are UTF-8 with no character cut short.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

class FileIo : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / test_support::UniqueName("fileio_test_");
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "locked.ini", fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove_all(dir_, ec);
    }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // The folder's entries by UTF-8 name.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.insert(Utf8Name(e.path().filename()));
        return names;
    }

    fs::path dir_;
};

TEST(FileNames, Utf8TextAndPathsConvertBothWays) {
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path p = PathFromUtf8(name);
        EXPECT_EQ(Utf8Name(p), name);
        EXPECT_EQ(Utf8Name(p.filename()), name);
        EXPECT_FALSE(p.has_parent_path());
    }
    // The extension and stem of a non-ASCII name, as a file chooser's filter sees them.
    const fs::path chinese = PathFromUtf8(kNames[1]);
    EXPECT_EQ(Utf8Name(chinese.extension()), ".ini");
    EXPECT_EQ(Utf8Name(chinese.stem()), "\xE7\xAB\x99\xE7\x82\xB9\xE9\x85\x8D\xE7\xBD\xAE");
    EXPECT_EQ(Utf8Name(PathFromUtf8("")), "");
}

TEST(FileNames, PathsJoinAndSplitOnEitherSystem) {
    // A path joined with '/' (in text or by operator/) takes apart the same on both systems.
    const fs::path joined = PathFromUtf8("configs") / PathFromUtf8(kNames[1]);
    EXPECT_EQ(Utf8Name(joined.filename()), kNames[1]);
    EXPECT_EQ(Utf8Name(joined.parent_path()), "configs");
    const fs::path typed = PathFromUtf8("configs/" + kNames[1]);
    EXPECT_EQ(Utf8Name(typed.filename()), kNames[1]);
    EXPECT_EQ(Utf8Name(typed.parent_path()), "configs");
    EXPECT_TRUE(typed == joined);
#ifdef _WIN32
    // Windows also separates with '\', and a rooted path needs its drive to be absolute.
    EXPECT_EQ(Utf8Name(PathFromUtf8("configs\\" + kNames[1]).filename()), kNames[1]);
    EXPECT_TRUE(PathFromUtf8("C:\\station\\a.ini").is_absolute());
    EXPECT_FALSE(PathFromUtf8("/station/a.ini").is_absolute());
#else
    // On Linux a name is bytes: '\' is an ordinary character, and bytes that are not UTF-8
    // pass both ways unchanged.
    EXPECT_EQ(Utf8Name(PathFromUtf8("a\xFF\xC3.ini")), "a\xFF\xC3.ini");
    EXPECT_EQ(Utf8Name(PathFromUtf8("configs\\a.ini").filename()), "configs\\a.ini");
    EXPECT_TRUE(PathFromUtf8("/station/a.ini").is_absolute());
#endif
    EXPECT_TRUE(fs::temp_directory_path().is_absolute());
}

TEST_F(FileIo, FilesOfEveryNameAreWrittenListedReadAndOpened) {
    std::set<std::string> expected;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path p = dir_ / PathFromUtf8(name);
        ASSERT_FALSE(fileio::ReplaceWholeFile(p, "contents of " + name));
        expected.insert(name);
        std::string read;
        ASSERT_FALSE(fileio::ReadWholeFile(p, read));
        EXPECT_EQ(read, "contents of " + name);
        std::FILE* f = fileio::OpenStdioFile(p, "ab");
        ASSERT_NE(f, nullptr);
        std::fputs("!", f);
        std::fclose(f);
        EXPECT_EQ(Read(p), "contents of " + name + "!");
    }
    EXPECT_EQ(Entries(), expected);  // the names as given, and no temporary left
}

TEST_F(FileIo, ReplacingAnExistingFileSwapsItWhole) {
    const fs::path p = dir_ / "station.ini";
    Write(p, "old and longer than the new contents");
    ASSERT_FALSE(fileio::ReplaceWholeFile(p, "new"));
    EXPECT_EQ(Read(p), "new");
    ASSERT_FALSE(fileio::ReplaceWholeFile(p, ""));
    EXPECT_EQ(Read(p), "");
    EXPECT_EQ(Entries(), std::set<std::string>{"station.ini"});
}

TEST_F(FileIo, FailedReplacementsLeaveEverythingAsItWas) {
    Write(dir_ / "keep.ini", "keep");
    fs::create_directory(dir_ / "sub");
    const auto before = Entries();
    for (const fs::path& target :
         {dir_ / "missing" / "x.ini", dir_ / "keep.ini" / "x.ini", dir_ / "sub"}) {
        SCOPED_TRACE(Utf8Name(target));
        const std::error_code ec = fileio::ReplaceWholeFile(target, "new");
        EXPECT_TRUE(ec);
        EXPECT_FALSE(ec.message().empty());
        EXPECT_EQ(Entries(), before);
        EXPECT_EQ(Read(dir_ / "keep.ini"), "keep");
        EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
    }
}

TEST_F(FileIo, AWriteProtectedFileIsNotReplaced) {
    const fs::path p = dir_ / "locked.ini";
    Write(p, "old");
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#ifndef _WIN32
    // Windows refuses by the file's read-only attribute, whoever asks; Linux lets root write.
    if (std::ofstream(p, std::ios::app))
        GTEST_SKIP() << "this user writes to write-protected files";
#endif
    const std::error_code ec = fileio::ReplaceWholeFile(p, "new");
    EXPECT_TRUE(ec);
    EXPECT_FALSE(ec.message().empty());
    EXPECT_EQ(Read(p), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"locked.ini"});
}

// On Linux a reader never stops the replacement (it keeps reading the old file). On Windows a
// file that a program holds open without sharing it for deletion cannot lose its name: the
// replacement is refused after its retries, and the old file stays whole.
TEST_F(FileIo, AFileHeldOpenByAReaderIsReplacedWholeOrNotAtAll) {
    const fs::path p = dir_ / "station.ini";
    Write(p, "old");
    {
        std::ifstream reader(p, std::ios::binary);
        ASSERT_TRUE(reader);
        const std::error_code ec = fileio::ReplaceWholeFile(p, "new");
#ifdef _WIN32
        EXPECT_TRUE(ec) << "MoveFileEx over a file open without FILE_SHARE_DELETE";
#else
        EXPECT_FALSE(ec) << ec.message();
#endif
        std::string seen;
        std::getline(reader, seen);
        EXPECT_EQ(seen, "old");  // what the reader had open stays as it was
        EXPECT_EQ(Read(p), ec ? "old" : "new");
        EXPECT_EQ(Entries(), std::set<std::string>{"station.ini"});
    }
    ASSERT_FALSE(fileio::ReplaceWholeFile(p, "newer"));  // the reader gone, it goes through
    EXPECT_EQ(Read(p), "newer");
}

TEST_F(FileIo, ReadingAMissingFileOrAFolderFailsAndKeepsTheContents) {
    std::string contents = "kept";
    EXPECT_TRUE(fileio::ReadWholeFile(dir_ / "missing.ini", contents));
    EXPECT_TRUE(fileio::ReadWholeFile(dir_, contents));
    EXPECT_EQ(contents, "kept");
    EXPECT_EQ(fileio::OpenStdioFile(dir_ / "missing.ini", "rb"), nullptr);
}

TEST(FileNames, TemporaryNamesOfLongNamesStayWithinTheLimit) {
    // 100 three-byte characters (300 bytes in UTF-8, 100 UTF-16 units) and 250 ASCII ones: the
    // temporary name keeps at most 200 bytes of the name in UTF-8 and cuts no character in half.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xE7\xAB\x99";
    for (const std::string& name : {wide, std::string(246, 'a') + ".ini", std::string("a.ini")}) {
        const fs::path folder = PathFromUtf8("folder");
        const fs::path temp = fileio::detail::TemporaryName(folder / PathFromUtf8(name), 0xabcULL);
        EXPECT_EQ(temp.parent_path(), folder);
        const std::string tempName = Utf8Name(temp.filename());
        EXPECT_LE(tempName.size(), 222u);
        EXPECT_TRUE(IsUtf8(tempName)) << "no character cut in half";
        EXPECT_TRUE(tempName.ends_with(".0000000000000abc.tmp")) << tempName;
        EXPECT_EQ(tempName[0], '.');
    }
}

// Names of 240 bytes save on Linux, Chinese ones too. Windows limits a whole path to 260
// characters (MAX_PATH) unless long paths are enabled, and Wine does not: there a longer path
// is either saved or refused cleanly.
TEST_F(FileIo, TheLongestNamesSaveOrAreRefusedCleanly) {
    std::string chinese;
    for (int i = 0; i < 80; ++i) chinese += "\xE7\xAB\x99";
    for (const std::string& name : {std::string(236, 'a') + ".ini", chinese}) {
        const fs::path p = dir_ / PathFromUtf8(name);
        const std::error_code ec = fileio::ReplaceWholeFile(p, "long");
#ifdef _WIN32
        if (ec && p.native().size() >= 260) {
            EXPECT_TRUE(Entries().empty());
            continue;
        }
#endif
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(Read(p), "long");
        EXPECT_EQ(Entries(), std::set<std::string>{name});
        fs::remove(p);
    }
}

}  // namespace
