// The configuration file: keywords, tone options and their ranges, word
// limits, comments, "source" nesting, the search path and line reading.
#include "tests/sound/midi/midi_test_util.h"

using namespace midi_test;

namespace {

// Each test reads configurations in a fresh directory with fresh state.
class MidiConfig : public ::testing::Test {
protected:
    // Entering the temporary directory first lets the tests name their files without a path. The
    // default banks must exist before a configuration is read.
    void SetUp() override
    {
        in_ = std::make_unique<ScopedDir>(tmp_.path());
        midi_create_default_banks();
    }
    // The working directory is restored here, before tmp_ is destroyed, so the process is not left
    // inside a directory that is being removed.
    void TearDown() override
    {
        midi_shutdown();
        in_.reset();
    }
    // Writes the text, replacing a file of the same name, and reads it back by its relative name.
    // The result is 0 for success, -1 when a file cannot be opened and -2 for a bad line.
    int read(const std::string &text, const std::string &name = "test.cfg")
    {
        write_file(tmp_.file(name), text);
        return midi_read_config(name.c_str());
    }
    // The bank is not checked for null, so ask only for banks that exist.
    const midi_tone &tone(int bank, int i) const { return midi_master_tonebank(bank)->tone[i]; }

    TempDir tmp_;

private:
    std::unique_ptr<ScopedDir> in_;
};

TEST_F(MidiConfig, LinesAndTheirResults)
{
    struct Case {
        const char *text;
        int result;
    };
    // Limits are tested in pairs on either side: amp 800 passes and 801 fails, note 127 passes and
    // 128 fails. The long run of keywords from "comm" to "map" is accepted and ignored.
    const Case cases[] = {
        {"0 piano\n", -2},  // a tone line before any bank
        {"bank 0\n0 piano\n", 0},
        {"bank 0\n0 piano amp=0 note=0 pan=0\n", 0},
        {"bank 0\n0 piano amp=800 note=127\n", 0},
        {"bank 0\n0 piano amp=801\n", -2},
        {"bank 0\n0 piano note=128\n", -2},
        {"bank 0\n0 piano amp=x1\n", -2},
        {"bank 0\n0 piano pan=101\n", -2},
        {"bank 0\n0 piano pan=-150\n", -2},
        {"bank 0\n0 piano pan=middle\n", 0},  // no number: 0, which is 63
        {"bank 0\n0 piano keep=tail\n", -2},
        {"bank 0\n0 piano strip=all\n", -2},
        {"bank 0\n0 piano volume=3\n", -2},
        {"bank 0\n0 piano amp\n", -2},
        {"bank 0\n128 piano\n", -2},
        {"bank 0\n0\n", -2},
        {"bank 128\n", -2},
        {"bank\n", -2},
        {"drumset -1\n", -2},
        {"dir\n", -2},
        {"source\n", -2},
        {"default\n", -2},
        {"default a b\n", -2},
        {"frobnicate 1\n", -2},
        {"comm x\nHTTPproxy x\nFTPproxy x\nmailaddr x\nopt x\ntimeout x\ncopydrumset x\ncopybank x\n"
         "undef x\naltassign x\nsoundfont x\nfont x\nprogbase x\nmap x\n",
         0},
        {"# comment\n\n   \t\nbank 0 # trailing\n#extension bank 3\n", 0},
        {"bank 0\r\n0 piano\r\n", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read(c.text), c.result) << c.text;
        // Starting again after each case keeps banks and tones from one text out of the next.
        midi_shutdown();
        midi_create_default_banks();
    }
}

TEST_F(MidiConfig, ToneOptions)
{
    ASSERT_EQ(read("bank 0\n"
                   "0 a pan=left\n1 b pan=center\n2 c pan=right\n3 d pan=-100\n4 e pan=0\n5 f pan=100\n"
                   "6 g amp=0 note=36 keep=env keep=loop strip=tail\n7 h strip=env strip=loop\n"
                   "drumset 9\n35 kick amp=120\n"),
              0);
    // The words left, center and right give 0, 64 and 127, while the numbers -100, 0 and 100 give
    // 0, 63 and 127. So "center" and 0 differ by one.
    const int pans[] = {0, 64, 127, 0, 63, 127};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(tone(0, i).pan, pans[i]) << i;
    // -1 means the option was not given, which keeps it apart from an explicit amp=0. The strip
    // fields work likewise: keep stores 0, strip stores 1, and an unmentioned one stays -1.
    EXPECT_EQ(tone(0, 0).amp, -1);
    EXPECT_EQ(tone(0, 6).amp, 0);
    EXPECT_EQ(tone(0, 6).note, 36);
    EXPECT_EQ(tone(0, 6).strip_envelope, 0);
    EXPECT_EQ(tone(0, 6).strip_loop, 0);
    EXPECT_EQ(tone(0, 6).strip_tail, 1);
    EXPECT_EQ(tone(0, 7).strip_envelope, 1);
    EXPECT_EQ(tone(0, 7).strip_loop, 1);
    EXPECT_EQ(tone(0, 7).strip_tail, -1);
    ASSERT_NE(midi_master_drumset(9), nullptr);
    EXPECT_STREQ(midi_master_drumset(9)->tone[35].name, "kick");
    EXPECT_EQ(midi_master_drumset(9)->tone[35].amp, 120);
    // A later line replaces the entry.
    ASSERT_EQ(read("bank 0\n0 other\n"), 0);
    EXPECT_STREQ(tone(0, 0).name, "other");
    // The whole entry is replaced, not merged: the earlier pan=left, stored as 0, is back to -1.
    EXPECT_EQ(tone(0, 0).pan, -1);
}

TEST_F(MidiConfig, OnlyTheFirstTenWordsCount)
{
    // The program number and name count as words, so strip=loop is the tenth and still overrides
    // keep=loop. The eleventh, "bogus", would be an error if it were looked at.
    ASSERT_EQ(read("bank 0\n0 a amp=10 note=1 pan=left keep=env keep=loop strip=tail strip=env strip=loop bogus\n"),
              0);
    EXPECT_EQ(tone(0, 0).amp, 10);
    EXPECT_EQ(tone(0, 0).strip_loop, 1);
}

TEST_F(MidiConfig, ErrorsKeepWhatWasReadBefore)
{
    // Reading stops at the bad line without undoing anything: the default and program 0 stay, and
    // program 1 is never reached.
    EXPECT_EQ(read("default first\nbank 0\n0 a\nbogus\n1 b\n"), -2);
    EXPECT_STREQ(tone(0, 0).name, "a");
    EXPECT_EQ(tone(0, 1).name, nullptr);
    EXPECT_STREQ(midi_default_instrument_name(), "first");
}

TEST_F(MidiConfig, SourceNestsAndPassesErrorsUp)
{
    write_file(tmp_.file("inner.cfg"), "bank 2\n5 inner\n");
    write_file(tmp_.file("bad.cfg"), "bank 0\nnonsense\n");
    EXPECT_EQ(read("source inner.cfg\nbank 0\n1 outer\n"), 0);
    EXPECT_STREQ(midi_master_tonebank(2)->tone[5].name, "inner");
    EXPECT_STREQ(tone(0, 1).name, "outer");
    // The -2 from the inner file ends the outer one too, so its remaining lines are not read. An
    // inner file that cannot be opened passes up -1 in the same way.
    EXPECT_EQ(read("source bad.cfg\nbank 0\n2 after\n", "b.cfg"), -2);
    EXPECT_EQ(tone(0, 2).name, nullptr);
    EXPECT_EQ(read("source missing.cfg\n", "c.cfg"), -1);
    EXPECT_EQ(read("source self.cfg\n", "self.cfg"), -1);  // nesting stops past 50
    EXPECT_EQ(midi_read_config("no-such-file.cfg"), -1);
    EXPECT_EQ(midi_read_config(""), -1);
}

TEST_F(MidiConfig, LastDirectoryListedIsSearchedFirst)
{
    std::filesystem::create_directories(tmp_.file("d1"));
    std::filesystem::create_directories(tmp_.file("d2"));
    write_file(tmp_.file("d1/same.txt"), "one");
    write_file(tmp_.file("d2/same.txt"), "two");
    write_file(tmp_.file("d1/only1.txt"), "only");
    // One directory is given without a closing slash and one with it, so both spellings are
    // covered.
    ASSERT_EQ(read("dir " + tmp_.file("d1") + " " + tmp_.file("d2") + "/\n"), 0);
    // Returns at most 15 characters of the file, or "(none)" when it cannot be opened. A failed
    // read gives an empty string.
    auto contents = [](const char *name) {
        QEL_RWops *rw = midi_open_file(name);
        if (!rw)
            return std::string("(none)");
        char buf[16] = {};
        const int n = rw->read(rw, buf, 1, 15);
        rw->close(rw);
        return std::string(buf, n > 0 ? n : 0);
    };
    EXPECT_EQ(contents("same.txt"), "two");
    EXPECT_EQ(contents("only1.txt"), "only");
    EXPECT_EQ(contents("/only1.txt"), "(none)");  // absolute names are not searched
    EXPECT_EQ(contents("missing.txt"), "(none)");
    EXPECT_EQ(midi_open_file(nullptr), nullptr);
    EXPECT_EQ(midi_open_file(""), nullptr);
    const std::string huge(1100, 'x');
    EXPECT_EQ(midi_open_file(huge.c_str()), nullptr);
    midi_clear_search_path();
    // The file exists only in d1 and d2, not in the working directory, so without the search path
    // it is out of reach.
    EXPECT_EQ(contents("same.txt"), "(none)");
}

TEST_F(MidiConfig, ReadLineSplitsAtEitherEndAndAtTheLength)
{
    const char text[] = "ab\r\ncdefgh\nij";
    // The length leaves out the literal's closing zero, so the data ends right after "ij" with no
    // line end.
    QEL_RWops *rw = QEL_RWFromConstMem(text, int(sizeof text - 1));
    char buf[5];
    std::vector<std::string> lines;
    // The limit of 4 excludes the terminator, hence the 5-byte buffer. "\r" ends "ab" and the "\n"
    // after it ends an empty line, which must not stop the loop. "cdefgh" is cut after four
    // characters and "gh" follows as its own line.
    while (midi_read_line(rw, buf, 4))
        lines.emplace_back(buf);
    rw->close(rw);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "", "cdef", "gh", "ij"}));
}

TEST(MidiInit, FindsTheConfigurationInTheWorkingDirectory)
{
    TempDir tmp;
    ScopedDir in(tmp.path());
    // An installed configuration would be found even from an empty directory, so the -1 is
    // expected only where neither file exists.
    if (!std::filesystem::exists("/etc/qelmidi.cfg") &&
        !std::filesystem::exists("/usr/local/lib/qelmidi/qelmidi.cfg")) {
        EXPECT_EQ(midi_init(), -1);
        // Shutdown follows failed starts as well, so that each midi_init begins from nothing.
        midi_shutdown();
    }
    write_file(tmp.file("qelmidi.cfg"), "bank 0\nbroken line\n");
    EXPECT_EQ(midi_init(), -2);
    midi_shutdown();
    write_file(tmp.file("qelmidi.cfg"), "bank 0\n0 x\n");
    EXPECT_EQ(midi_init(), 0);
    EXPECT_STREQ(midi_master_tonebank(0)->tone[0].name, "x");
    midi_shutdown();
    EXPECT_EQ(midi_master_tonebank(0), nullptr);
}

}  // namespace
