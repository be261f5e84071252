// The settings file: which lines apply to which program, how items are read,
// where reading stops, booleans, and the order of the two files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/video/os2/ini_settings.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own directory with home and bin below it. The loaded settings are process-wide
// and outlive a fixture object, so they are freed before and after a test; otherwise one test's
// values would reach the next.
class IniFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name make the path unique, so test processes running side by
        // side do not delete each other's files. Clearing it first removes what an aborted run
        // with the same id may have left.
        root_ = fs::temp_directory_path() / ("qel-ini-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "bin");
        // A load does nothing while settings are still held, so a test has to begin from the freed
        // state.
        QEL_IniFree();
    }
    void TearDown() override
    {
        QEL_IniFree();
        fs::remove_all(root_);
    }
    // Binary mode keeps the line ends as given, which the CR LF case depends on. The temporary
    // stream closes at the end of the statement, so the text is on disk before the next load, and
    // an existing file is replaced.
    static void Write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }
    std::string Home() const { return (root_ / "home").string(); }
    // A path and no more: the program file is not created. The loader takes the directory of
    // qel.ini and the name to match from this string.
    std::string Program(const char *name = "Game.exe") const { return (root_ / "bin" / name).string(); }

    fs::path root_;
};

using Values = std::map<std::string, std::string>;

// One row of the table: the text of the file and the values that must be readable after loading
// it.
struct ParseCase {
    const char *what;
    std::string text;
    Values expect;
};

// The program is <dir>/Game.exe; every case's file is the program
// directory's.  Keys absent from expect must be absent.
TEST_F(IniFiles, LinesAndItemsAsATable)
{
    // Fills exactly the 1023 characters that are kept of a line. What follows it would match the
    // program if the rest of the line were taken for a new one.
    const std::string long_tail(1023, 'z');
    // In the last row "Game.exe video: " takes 16 of the 1023 characters, so 1007 of the 1100 v's
    // remain. Rows about ending the file or the items put a usable entry after the stopping point,
    // so that reading on would show up as an unexpected value.
    const std::vector<ParseCase> cases = {
        {"first matching line wins", "* video: vman\nGame.exe video: dive\n", {{"video", "vman"}}},
        {"pattern in capitals, any directory", "GAME.EXE video: dive\n", {{"video", "dive"}}},
        {"other program's line is passed over", "other.exe video: dive\ngame.exe video: vman\n", {{"video", "vman"}}},
        {"comments, blanks and leading commas", "# Game.exe video: dive\n; Game.exe video: dive\n\n  ,, \t\n , Game.exe video: vman\n",
         {{"video", "vman"}}},
        {"question mark and star", "G?me.* video: dive\n", {{"video", "dive"}}},
        {"runs of stars count as one", "**m***.exe video: dive\n", {{"video", "dive"}}},
        {"star that must backtrack", "*e*.exe video: dive\n", {{"video", "dive"}}},
        {"question mark needs a character", "Game.exe? video: dive\n*Game.exe video: vman\n", {{"video", "vman"}}},
        {"quoted pattern with a blank, comma, spaced item, trailing comma",
         "\"other prog.exe\", alt+end : 1,\n\" , Game.exe \", alt+end : 0,\n", {{"alt+end", "0"}}},
        {"empty quoted pattern is ignored", "\"  \" video: dive\nGame.exe video: vman\n", {{"video", "vman"}}},
        {"unmatched quote ends the file", "\"Game.exe video: dive\nGame.exe video: vman\n", {}},
        {"quote followed by nothing ends the file", "\"  ,\nGame.exe video: vman\n", {}},
        {"several items, white space around keys and values", "Game.exe  video :  vman , alt+home: no ,GreCalls:1\n",
         {{"video", "vman"}, {"alt+home", "no"}, {"GreCalls", "1"}}},
        {"a later key replaces, without regard to case", "Game.exe Video: dive, VIDEO: vman\n", {{"video", "vman"}}},
        {"key: with nothing after it ends the items", "Game.exe alt+end: 0, video:\n", {{"alt+end", "0"}}},
        {"key: with only blanks after it ends the items", "Game.exe alt+end: 0, video:   \t\n", {{"alt+end", "0"}}},
        {"key: , is skipped", "Game.exe video: , alt+end: 0\n", {{"alt+end", "0"}}},
        {"an empty key is skipped", "Game.exe : dive, alt+end: 0\n", {{"alt+end", "0"}}},
        {"an item without a colon ends the items", "Game.exe alt+end: 0, junk, video: dive\n", {{"alt+end", "0"}}},
        {"a matching line without items still ends the file", "Game.exe\nGame.exe video: dive\n", {}},
        {"CR LF line ends", "Game.exe video: dive\r\n", {{"video", "dive"}}},
        {"last line without newline", "Game.exe video: dive", {{"video", "dive"}}},
        {"the tail of an overlong line is not a line of its own", long_tail + "Game.exe video: dive\n", {}},
        {"an overlong matching line is cut at 1023 characters",
         "Game.exe video: " + std::string(1100, 'v') + "\n", {{"video", std::string(1023 - 16, 'v')}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second row would still see the first row's settings, as a repeated load
        // is ignored.
        QEL_IniFree();
        Write(root_ / "bin" / "qel.ini", c.text);
        QEL_IniLoadFrom(nullptr, Program().c_str());
        for (const auto &[k, v] : c.expect) {
            const char *got = QEL_IniGetValue(k.c_str());
            // Has to be fatal: the next line compares a std::string with this pointer, which is
            // undefined for null. A failure here ends the whole table, not just the row.
            ASSERT_NE(got, nullptr) << k;
            EXPECT_EQ(v, got) << k;
        }
        // Catches items that were read although they should not have been: after "alt+end: 0,
        // junk, video: dive" the key video must give null. Absence is checked for these names
        // alone, so a row that uses a new key needs it added here. The count below is
        // case-sensitive, so expect must spell keys as this list does.
        for (const char *k : {"video", "alt+home", "alt+end", "altgr+enter", "GreCalls"}) {
            if (c.expect.count(k) == 0) {
                EXPECT_EQ(QEL_IniGetValue(k), nullptr) << k;
            }
        }
    }
}

TEST_F(IniFiles, PatternWithDirectoryMatchesOnlyThatPath)
{
    // The first line has the right file name but the wrong directory, so it must be passed over.
    // The second spells bin/Game.exe in other capitals, which shows that the directory part is
    // compared without regard to case too.
    const std::string file = "*/elsewhere/Game.exe video: dive\n" + root_.string() + "/BIN/game.EXE video: vman\n";
    Write(root_ / "bin" / "qel.ini", file);
    QEL_IniLoadFrom(nullptr, Program().c_str());
    EXPECT_STREQ(QEL_IniGetValue("video"), "vman");
    // The value itself is also compared without regard to case: the stored "vman" equals "VMAN".
    EXPECT_EQ(QEL_IniValueIs("video", "VMAN"), 1);
    EXPECT_EQ(QEL_IniValueIs("video", "dive"), 0);
}

TEST_F(IniFiles, BooleansAndDefaults)
{
    // The word "true" counts as false, while "10" counts as true.
    Write(root_ / "bin" / "qel.ini",
          "Game.exe a: 1, b: Yes, c: y, d: ON, e: on, f: true, g: 0, h: off, i: no, j: 10\n");
    QEL_IniLoadFrom(nullptr, Program().c_str());
    const std::map<std::string, int> expect = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1},
                                               {"f", 0}, {"g", 0}, {"h", 0}, {"i", 0}, {"j", 1}};
    // Asked with both defaults, because a key that is present must override either one. With a
    // single default, a value that was not recognised could pass by falling back to it.
    for (const auto &[k, v] : expect) {
        EXPECT_EQ(QEL_IniGetBool(k.c_str(), 0), v) << k;
        EXPECT_EQ(QEL_IniGetBool(k.c_str(), 1), v) << k;
    }
    // A missing key hands back the caller's default unchanged, and it equals no value.
    EXPECT_EQ(QEL_IniGetBool("missing", 1), 1);
    EXPECT_EQ(QEL_IniGetBool("missing", 0), 0);
    EXPECT_EQ(QEL_IniValueIs("missing", "on"), 0);
}

TEST_F(IniFiles, ProgramDirectoryWinsOverHome)
{
    // The files are merged key by key: video is replaced by the program directory's value, while
    // alt+end, which that file does not mention, stays from home.
    Write(root_ / "home" / "qel.ini", "* video: vman, alt+end: 0\n");
    Write(root_ / "bin" / "qel.ini", "Game.exe video: dive\n");
    QEL_IniLoadFrom(Home().c_str(), Program().c_str());
    EXPECT_STREQ(QEL_IniGetValue("video"), "dive");
    EXPECT_STREQ(QEL_IniGetValue("alt+end"), "0");
}

TEST_F(IniFiles, HomeUnsetReadsOnlyTheProgramDirectory)
{
    // The star matches this program as well, so a null alt+end below shows that the home file was
    // not read.
    Write(root_ / "home" / "qel.ini", "* alt+end: 0\n");
    Write(root_ / "bin" / "qel.ini", "Game.exe video: dive\n");
    QEL_IniLoadFrom(nullptr, Program().c_str());
    EXPECT_STREQ(QEL_IniGetValue("video"), "dive");
    EXPECT_EQ(QEL_IniGetValue("alt+end"), nullptr);
}

TEST_F(IniFiles, LoadedOnceUntilFreed)
{
    Write(root_ / "bin" / "qel.ini", "Game.exe video: dive\n");
    // The file is already there, so this also shows that asking for a value does not load the
    // settings by itself.
    EXPECT_EQ(QEL_IniGetValue("video"), nullptr); // nothing before loading
    QEL_IniLoadFrom(nullptr, Program().c_str());
    Write(root_ / "bin" / "qel.ini", "Game.exe video: vman\n");
    // The file now says vman, but this load is ignored because settings are held. They have to be
    // freed before a changed file is read.
    QEL_IniLoadFrom(nullptr, Program().c_str());
    EXPECT_STREQ(QEL_IniGetValue("video"), "dive");
    QEL_IniFree();
    EXPECT_EQ(QEL_IniGetValue("video"), nullptr);
    QEL_IniLoadFrom(nullptr, Program().c_str());
    EXPECT_STREQ(QEL_IniGetValue("video"), "vman");
}

TEST_F(IniFiles, ManyKeysGrowTheTable)
{
    // Builds one line of 40 items, " k0: v0, k1: v1," and so on. It stays well below the line
    // limit, so no item is lost to cutting.
    std::string line = "Game.exe";
    for (int i = 0; i < 40; ++i)
        line += " k" + std::to_string(i) + ": v" + std::to_string(i) + ",";
    Write(root_ / "bin" / "qel.ini", line + "\n");
    QEL_IniLoadFrom(nullptr, Program().c_str());
    // Looked up with a capital K, so the case-blind comparison must still hold after the table has
    // grown. It must also compare whole keys: K1 has to give v1 and not the value of k10.
    for (int i = 0; i < 40; ++i)
        EXPECT_STREQ(QEL_IniGetValue(std::string("K").append(std::to_string(i)).c_str()),
                     std::string("v").append(std::to_string(i)).c_str());
}

TEST_F(IniFiles, MissingFilesLeaveDefaults)
{
    // Both directories exist but hold no qel.ini. That is a normal start: the load reports
    // nothing, and lookups behave as for missing keys.
    QEL_IniLoadFrom(Home().c_str(), Program().c_str());
    EXPECT_EQ(QEL_IniGetValue("video"), nullptr);
    EXPECT_EQ(QEL_IniGetBool("alt+home", 1), 1);
}

TEST(IniMatchName, Wildcards)
{
    struct Case {
        const char *name, *pattern;
        int expect;
    };
    // For "abcbcd" against "a*bcd" the star first stands for nothing, "bc" fits and d fails on b.
    // The matcher must go back and let the star take "bc". "m*iss*pi?" fails because the one "pi"
    // in mississippi is at its end, which leaves no character for the question mark.
    const Case cases[] = {
        {"game.exe", "game.exe", 1}, {"GAME.EXE", "game.exe", 1}, {"game.exe", "game.ex", 0},
        {"game.ex", "game.exe", 0},  {"game.exe", "*", 1},        {"", "*", 1},
        {"", "", 1},                 {"a", "", 0},                {"", "?", 0},
        {"abc", "a?c", 1},           {"ac", "a?c", 0},            {"abcbcd", "a*bcd", 1},
        {"abcbce", "a*bcd", 0},      {"aXbXc", "a*b*c", 1},       {"abc", "abc*", 1},
        {"abc", "abc**", 1},         {"abc", "*abc", 1},          {"xxabcabc", "*abc", 1},
        {"mississippi", "m*iss*ppi", 1}, {"mississippi", "m*iss*pi?", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QEL_IniMatchName(c.name, std::strlen(c.name), c.pattern, std::strlen(c.pattern)), c.expect)
            << c.name << " ~ " << c.pattern;
}

TEST(IniFileNamePart, LastSeparatorOfEitherKind)
{
    EXPECT_STREQ(QEL_Os2FileNamePart("/usr/bin/game"), "game");
    EXPECT_STREQ(QEL_Os2FileNamePart("C:\\GAMES\\GAME.EXE"), "GAME.EXE");
    EXPECT_STREQ(QEL_Os2FileNamePart("game"), "game");
    // A path that ends in a separator gives an empty string, not null.
    EXPECT_STREQ(QEL_Os2FileNamePart("dir/"), "");
}

} // namespace
