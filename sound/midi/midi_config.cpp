// The synthesizer's configuration: the patch search path, opening files along
// it, reading lines, the "qelmidi.cfg" reader and the process-wide master tone
// banks, drum sets and default instrument name it fills.  Depends on qel12's
// file streams.  Patch loading itself is in midi_patch.cpp.  Nothing here is
// locked: configuration is read at start-up, before any song is opened.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sound/midi/midi.h"

namespace {

// Builds the process-wide tables that describe which patch belongs to which note or program.
// Control starts in midi_read_config, which opens a file along the search path, takes it line by
// line, splits each line into words in place and acts on the first word. Directories, banks and
// the default name go straight into the static state below, so a "dir" line already affects the
// "source" lines after it. The banks live until midi_free_master_banks, while the search path is
// released separately by midi_clear_search_path.
struct PathNode {
    char *dir;
    PathNode *next;
};

PathNode *search_path = nullptr;
midi_tone_bank *master_tonebank[MIDI_BANKS];
midi_tone_bank *master_drumset[MIDI_BANKS];
char default_instrument_name[256];
// Depth of "source" lines now being followed; 0 while the outermost file is read.
int config_nesting = 0;

constexpr int kMaxNesting = 50;
constexpr int kMaxWords = 10;
constexpr int kLineLength = 1024;
// Counts the separator and the terminating zero as well.
constexpr size_t kMaxPath = 1024;

midi_tone_bank *new_bank()
{
    // Zeroed memory matters: free_bank frees all 128 names, so entries that were never configured
    // must hold null.
    auto *bank = static_cast<midi_tone_bank *>(std::calloc(1, sizeof(midi_tone_bank)));
    if (!bank)
        return nullptr;
    bank->tone = static_cast<midi_tone *>(std::calloc(128, sizeof(midi_tone)));
    if (!bank->tone) {
        std::free(bank);
        return nullptr;
    }
    return bank;
}

// Accepts null because midi_free_master_banks passes every slot, used or not. Pointers in the
// instrument array are not followed.
void free_bank(midi_tone_bank *bank)
{
    if (!bank)
        return;
    for (int i = 0; i < 128; ++i)
        std::free(bank->tone[i].name);
    std::free(bank->tone);
    std::free(bank);
}

bool is_separator(char c)
{
    // The cast is needed where char is signed: there the byte 0xA0 is negative and would not equal
    // 0xA0.
    return c == ' ' || c == '\t' || static_cast<unsigned char>(c) == 0xA0;
}

// Splits line in place into at most kMaxWords words; a word starting with '#'
// ends the line.  Returns the number of words.
int split_words(char *line, char *words[kMaxWords])
{
    int n = 0;
    char *p = line;
    for (;;) {
        while (*p && is_separator(*p))
            ++p;
        if (!*p)
            break;
        char *start = p;
        while (*p && !is_separator(*p))
            ++p;
        // At the end of the string p stays on the terminator, so the next pass stops there instead
        // of reading past it.
        if (*p)
            *p++ = '\0';
        if (n > 0 && start[0] == '#')
            break;
        // Must come before the comment test below, which would otherwise drop the line. As n is
        // still 0, "#extension opt x" yields the words "opt" and "x".
        if (n == 0 && std::strcmp(start, "#extension") == 0)
            continue;  // the rest of the line counts as the line
        if (n == 0 && start[0] == '#')
            return 0;  // a comment line
        words[n++] = start;
        // Further words are dropped silently, so a tone line carries at most eight options after
        // its number and name.
        if (n == kMaxWords)
            break;
    }
    return n;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number the way the runtime's conversion reads it (leading blanks,
// an optional sign, digits, the rest ignored); 0 when it holds none.  Values
// are saturated so that huge numbers are simply out of range.
long decimal(const char *text)
{
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    return v;
}

// A tone line: number, patch name, options.  Returns false on any error.
bool read_tone_line(midi_tone_bank *bank, char *words[], int n)
{
    // The bank is null until a "bank" or "drumset" line of the same file has selected one, so a
    // tone line before that is an error.
    long i = decimal(words[0]);
    if (i < 0 || i > 127 || !bank)
        return false;
    midi_tone &tone = bank->tone[i];
    // The words point into the caller's line buffer, which the next line overwrites, hence the
    // copy. It is made before the old name is freed, so a failed allocation leaves the entry as it
    // was.
    char *name = strdup(words[1]);
    if (!name)
        return false;
    std::free(tone.name);
    tone.name = name;
    // -1 marks an option that was not given. A later line for the same number thus replaces the
    // earlier one completely, not option by option.
    tone.note = tone.amp = tone.pan = tone.strip_loop = tone.strip_envelope = tone.strip_tail = -1;

    for (int j = 2; j < n; ++j) {
        char *eq = std::strchr(words[j], '=');
        if (!eq)
            return false;
        *eq = '\0';
        const char *option = words[j];
        const char *value = eq + 1;
        if (std::strcmp(option, "amp") == 0) {
            long v = decimal(value);
            // The digit test rejects signs, empty values and plain words; decimal would turn the
            // last two into a valid-looking 0.
            if (!is_digit(value[0]) || v < 0 || v > 800)
                return false;
            tone.amp = static_cast<int>(v);
        } else if (std::strcmp(option, "note") == 0) {
            long v = decimal(value);
            if (!is_digit(value[0]) || v < 0 || v > 127)
                return false;
            tone.note = static_cast<int>(v);
        } else if (std::strcmp(option, "pan") == 0) {
            long k;
            if (std::strcmp(value, "center") == 0)
                k = 64;
            else if (std::strcmp(value, "left") == 0)
                k = 0;
            else if (std::strcmp(value, "right") == 0)
                k = 127;
            else {
                long v = decimal(value);
                // Bounding v first keeps the multiplication below from overflowing when decimal
                // returns a saturated value.
                if (v < -1000 || v > 1000)
                    return false;
                // Maps -100..100 onto 0..127: -100 gives 0, 0 gives 10000 / 157 = 63, and 100
                // gives 20000 / 157 = 127. 101 gives 128 and is refused.
                k = (v + 100) * 100 / 157;
                if (k < 0 || k > 127 || (k == 0 && value[0] != '-' && !is_digit(value[0])))
                    return false;
            }
            tone.pan = static_cast<int>(k);
        } else if (std::strcmp(option, "keep") == 0) {
            // "keep" and "strip" write the same fields with 0 and 1, so the later of two
            // conflicting options on a line wins.
            if (std::strcmp(value, "env") == 0)
                tone.strip_envelope = 0;
            else if (std::strcmp(value, "loop") == 0)
                tone.strip_loop = 0;
            else
                return false;
        } else if (std::strcmp(option, "strip") == 0) {
            if (std::strcmp(value, "env") == 0)
                tone.strip_envelope = 1;
            else if (std::strcmp(value, "loop") == 0)
                tone.strip_loop = 1;
            else if (std::strcmp(value, "tail") == 0)
                tone.strip_tail = 1;
            else
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ignored_keyword(const char *w)
{
    static const char *const kIgnored[] = {
        "comm", "HTTPproxy", "FTPproxy", "mailaddr", "opt", "timeout", "copydrumset",
        "copybank", "undef", "altassign", "soundfont", "font", "progbase", "map",
    };
    for (const char *k : kIgnored)
        if (std::strcmp(w, k) == 0)
            return true;
    return false;
}

// "bank" and "drumset": the bank is made when missing and becomes current.
midi_tone_bank *select_bank(midi_tone_bank **banks, const char *number)
{
    long b = decimal(number);
    if (b < 0 || b > 127)
        return nullptr;
    // Naming a bank again returns the existing one, so several sections or files can add to it.
    if (!banks[b])
        banks[b] = new_bank();
    return banks[b];
}

}  // namespace

void midi_add_search_path(const char *dir)
{
    if (!dir)
        return;
    auto *node = static_cast<PathNode *>(std::malloc(sizeof(PathNode)));
    if (!node)
        return;
    node->dir = strdup(dir);
    if (!node->dir) {
        std::free(node);
        return;
    }
    // New directories go to the front and are searched first: after "dir a b", b is tried before
    // a.
    node->next = search_path;
    search_path = node;
}

void midi_clear_search_path()
{
    while (search_path) {
        PathNode *next = search_path->next;
        std::free(search_path->dir);
        std::free(search_path);
        search_path = next;
    }
}

QEL_RWops *midi_open_file(const char *name)
{
    if (!name || !*name)
        return nullptr;
    // The name is tried as it stands first, so a file in the current directory wins over the
    // search path.
    if (QEL_RWops *rw = QEL_RWFromFile(name, "rb"))
        return rw;
    if (name[0] == '/')
        return nullptr;
    const size_t name_len = std::strlen(name);
    for (PathNode *p = search_path; p; p = p->next) {
        const size_t dir_len = std::strlen(p->dir);
        const bool slash = dir_len > 0 && p->dir[dir_len - 1] != '/';
        // A directory that makes the path too long is passed over; the remaining ones are still
        // tried.
        if (dir_len + (slash ? 1 : 0) + name_len + 1 > kMaxPath)
            continue;
        std::string path(p->dir);
        if (slash)
            path += '/';
        path += name;
        if (QEL_RWops *rw = QEL_RWFromFile(path.c_str(), "rb"))
            return rw;
    }
    return nullptr;
}

// buf needs len + 1 bytes. A longer line is delivered in pieces by successive calls, and "\r\n"
// produces an extra empty line. Null comes only when not one byte could be read, so a last line
// without a line end still counts.
char *midi_read_line(QEL_RWops *rw, char *buf, int len)
{
    int n = 0;
    bool any = false;
    while (n < len) {
        char c;
        if (rw->read(rw, &c, 1, 1) != 1)
            break;
        any = true;
        if (c == '\n' || c == '\r')
            break;
        buf[n++] = c;
    }
    buf[n] = '\0';
    return any ? buf : nullptr;
}

int midi_create_default_banks()
{
    if (!master_tonebank[0])
        master_tonebank[0] = new_bank();
    if (!master_drumset[0])
        master_drumset[0] = new_bank();
    return 0;
}

// Returns 0, -1 when a file cannot be opened or nesting is too deep, and -2 for a bad line.
// Nothing is rolled back: what was read before the error stays in force.
int midi_read_config(const char *file)
{
    // Ends the recursion of a file that sources itself; depths 0 to 50 are allowed.
    if (config_nesting > kMaxNesting)
        return -1;
    QEL_RWops *rw = midi_open_file(file);
    if (!rw)
        return -1;

    // Being local, the current bank is neither inherited by a sourced file nor changed by it.
    midi_tone_bank *bank = nullptr;
    char line[kLineLength + 1];
    int result = 0;
    while (result == 0 && midi_read_line(rw, line, kLineLength)) {
        char *w[kMaxWords];
        const int n = split_words(line, w);
        if (n == 0)
            continue;
        if (ignored_keyword(w[0]))
            continue;
        if (std::strcmp(w[0], "dir") == 0) {
            if (n < 2)
                result = -2;
            for (int i = 1; i < n; ++i)
                midi_add_search_path(w[i]);
        } else if (std::strcmp(w[0], "source") == 0) {
            if (n < 2)
                result = -2;
            for (int i = 1; i < n && result == 0; ++i) {
                ++config_nesting;
                // Any failure in the sourced file, a missing one included, also ends this file
                // with the same code.
                result = midi_read_config(w[i]);
                --config_nesting;
            }
        } else if (std::strcmp(w[0], "default") == 0) {
            if (n != 2) {
                result = -2;
            } else {
                std::strncpy(default_instrument_name, w[1], sizeof default_instrument_name - 1);
                // strncpy writes no terminator when the name fills the buffer; longer names are
                // cut to 255 characters.
                default_instrument_name[sizeof default_instrument_name - 1] = '\0';
            }
        } else if (std::strcmp(w[0], "drumset") == 0 || std::strcmp(w[0], "bank") == 0) {
            if (n < 2) {
                result = -2;
            } else {
                // Only the two keywords reach this point, so the first letter tells them apart.
                bank = select_bank(w[0][0] == 'd' ? master_drumset : master_tonebank, w[1]);
                if (!bank)
                    result = -2;
            }
        } else if (is_digit(w[0][0])) {
            if (n < 2 || !read_tone_line(bank, w, n))
                result = -2;
        } else {
            result = -2;
        }
    }
    rw->close(rw);
    return result;
}

// Songs share the tone tables with these banks, so close them first. Clearing the slots allows a
// repeated call and lets new banks be made afterwards.
void midi_free_master_banks()
{
    for (int i = 0; i < MIDI_BANKS; ++i) {
        free_bank(master_tonebank[i]);
        master_tonebank[i] = nullptr;
        free_bank(master_drumset[i]);
        master_drumset[i] = nullptr;
    }
    default_instrument_name[0] = '\0';
}

const char *midi_default_instrument_name()
{
    // The pointer refers to the static buffer, so its text changes with a later "default" line or
    // midi_free_master_banks.
    return default_instrument_name[0] ? default_instrument_name : nullptr;
}

midi_tone_bank *midi_master_tonebank(int i)
{
    return (i >= 0 && i < MIDI_BANKS) ? master_tonebank[i] : nullptr;
}

midi_tone_bank *midi_master_drumset(int i)
{
    return (i >= 0 && i < MIDI_BANKS) ? master_drumset[i] : nullptr;
}
