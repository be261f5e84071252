// Helpers for the synthesizer's tests: a working directory that holds the
// configuration, songs opened from fixture files, and whole renders.
#ifndef QEL_TESTS_SOUND_MIDI_TEST_UTIL_H
#define QEL_TESTS_SOUND_MIDI_TEST_UTIL_H

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sound/midi/midi.h"

namespace midi_test {

inline std::string data_dir()
{
    return std::string(QEL_TEST_DATA_DIR) + "/midi";
}

inline std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

inline void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs the test in a directory (chdir) and brackets the synthesizer's
// process-wide state.
class ScopedDir {
public:
    explicit ScopedDir(const std::string &dir) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedDir() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/qelmidi-test-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline QEL_AudioSpec spec(int freq = 44100, uint16_t format = 0x8010, uint8_t channels = 2,
                             uint16_t samples = 4096)
{
    QEL_AudioSpec s{};
    s.freq = freq;
    s.format = format;
    s.channels = channels;
    s.samples = samples;
    return s;
}

// Renders until midi_render returns 0, in calls of chunk bytes.
inline std::vector<uint8_t> render_all(midi_song *song, int chunk = 16384, size_t limit = 200u << 20)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(chunk);
    for (;;) {
        const int n = midi_render(song, buf.data(), chunk);
        if (n <= 0 || out.size() > limit)
            break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

inline std::vector<int16_t> as_s16(const std::vector<uint8_t> &b)
{
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// A standard MIDI file from raw track bodies (delta times and events); each
// track gets its end-of-track event.
inline std::vector<uint8_t> smf(int format, int division, const std::vector<std::vector<uint8_t>> &tracks)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks.size()),
                                uint8_t(division >> 8), uint8_t(division)};
    for (const auto &t : tracks) {
        const size_t len = t.size() + 4;
        const uint8_t head[] = {'M', 'T', 'r', 'k', uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8),
                                uint8_t(len)};
        out.insert(out.end(), std::begin(head), std::end(head));
        out.insert(out.end(), t.begin(), t.end());
        const uint8_t eot[] = {0x00, 0xFF, 0x2F, 0x00};
        out.insert(out.end(), std::begin(eot), std::end(eot));
    }
    return out;
}

// A song over bytes in memory.
class MemSong {
public:
    explicit MemSong(std::vector<uint8_t> bytes, const QEL_AudioSpec &s = spec()) : bytes_(std::move(bytes))
    {
        rw_ = QEL_RWFromConstMem(bytes_.data(), int(bytes_.size()));
        song_ = midi_open_song(rw_, &s);
    }
    ~MemSong()
    {
        midi_close_song(song_);
        rw_->close(rw_);
    }
    MemSong(const MemSong &) = delete;
    MemSong &operator=(const MemSong &) = delete;
    midi_song *get() const { return song_; }
    midi_song *operator->() const { return song_; }
    explicit operator bool() const { return song_ != nullptr; }

private:
    std::vector<uint8_t> bytes_;
    QEL_RWops *rw_ = nullptr;
    midi_song *song_ = nullptr;
};

// A song over a fixture file.
class Song : public MemSong {
public:
    explicit Song(const std::string &path, const QEL_AudioSpec &s = spec()) : MemSong(read_file(path), s) {}
};

// The events of a song of one type, in array order.
inline std::vector<midi_event> events_of(const midi_song *song, uint8_t type)
{
    std::vector<midi_event> out;
    for (int i = 0; i < song->event_count; ++i)
        if (song->events[i].type == type)
            out.push_back(song->events[i]);
    return out;
}

// The fixture configuration of tests/data/midi, loaded for one test.
class MidiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::make_unique<ScopedDir>(data_dir());
        midi_reset_reader_state();
        ASSERT_EQ(midi_init(), 0);
    }
    void TearDown() override
    {
        midi_shutdown();
        dir_.reset();
    }

private:
    std::unique_ptr<ScopedDir> dir_;
};

// Debian's freepats through the configuration the project ships
// (data/qelmidi.cfg), loaded for one test; skipped where freepats is not
// installed.
class FreepatsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists("/usr/share/midi/freepats/Tone_000"))
            GTEST_SKIP() << "freepats is not installed (scripts/install-deps.sh installs it)";
        dir_ = std::make_unique<ScopedDir>(std::string(QEL_TEST_DATA_DIR) + "/../../data");
        midi_reset_reader_state();
        ASSERT_EQ(midi_init(), 0);
    }
    void TearDown() override
    {
        if (dir_)
            midi_shutdown();
        dir_.reset();
    }

private:
    std::unique_ptr<ScopedDir> dir_;
};

}  // namespace midi_test

#endif
