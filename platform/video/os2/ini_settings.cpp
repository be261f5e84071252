/*
 * ini_settings.cpp - "qel.ini": which back end to use, which hot keys are on
 * and whether VMAN mode switches call the graphics engine, per program.
 *
 * One file holds lines for many programs; each line starts with a pattern
 * matched against the running program, followed by "key: value" items
 * separated by commas.  The first matching line of a file is the only one
 * taken.  The program directory's file is read after the home directory's,
 * so its values win.  Missing files, bad lines and allocation failures are
 * silent: the keys keep their defaults.
 */
#include "platform/video/os2/ini_settings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kLineMax = 1023;
constexpr size_t kPathMax = 260;
constexpr size_t kGrowBy = 8;

struct Pair {
    char *key;
    char *value;
};

struct Settings {
    Pair *pairs = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool loaded = false;
};

Settings g_settings;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int Fold(char c) { return std::tolower(static_cast<unsigned char>(c)); }

bool EqualNoCase(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Fold(*a) != Fold(*b))
            return false;
    return *a == *b;
}

char *CopyRange(const char *from, size_t n)
{
    auto *s = static_cast<char *>(std::malloc(n + 1));
    if (s != nullptr) {
        std::memcpy(s, from, n);
        s[n] = '\0';
    }
    return s;
}

Pair *Find(const char *key)
{
    for (size_t i = 0; i < g_settings.count; ++i)
        if (EqualNoCase(g_settings.pairs[i].key, key))
            return &g_settings.pairs[i];
    return nullptr;
}

// False when the table cannot take the pair: the caller stops reading.
bool Put(const char *key, size_t key_len, const char *value, size_t value_len)
{
    std::unique_ptr<char, decltype(&std::free)> k(CopyRange(key, key_len), &std::free);
    std::unique_ptr<char, decltype(&std::free)> v(CopyRange(value, value_len), &std::free);
    if (!k || !v)
        return false;
    if (Pair *p = Find(k.get())) {
        std::free(p->value);
        p->value = v.release();
        return true;
    }
    if (g_settings.count == g_settings.capacity) {
        const size_t grown = g_settings.capacity + kGrowBy;
        auto *pairs = static_cast<Pair *>(std::realloc(g_settings.pairs, grown * sizeof(Pair)));
        if (pairs == nullptr)
            return false;
        g_settings.pairs = pairs;
        g_settings.capacity = grown;
    }
    g_settings.pairs[g_settings.count++] = Pair{k.release(), v.release()};
    return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// What one line asks of the reader.
enum class LineResult {
    Next,    // not ours (or a comment): read the next line
    Stop,    // the file ends here, whatever was taken so far stands
};

struct Span {
    const char *p;
    size_t n;
};

Span Trim(const char *from, const char *to)
{
    while (from < to && IsBlank(*from))
        ++from;
    while (to > from && IsBlank(to[-1]))
        --to;
    return Span{from, static_cast<size_t>(to - from)};
}

bool PatternMatches(Span pattern, const char *program_path)
{
    bool full_path = false;
    for (size_t i = 0; i < pattern.n; ++i)
        full_path = full_path || IsSeparator(pattern.p[i]);
    const char *name = full_path ? program_path : QEL_Os2FileNamePart(program_path);
    return QEL_IniMatchName(name, std::strlen(name), pattern.p, pattern.n) != 0;
}

// Takes the items after a matching pattern; the file is not read further.
void TakeItems(const char *s)
{
    for (;;) {
        while (*s == ',' || IsBlank(*s))
            ++s;
        if (*s == '\0')
            return;
        const char *item = s;
        while (*s != '\0' && *s != ',' && *s != ':')
            ++s;
        if (*s != ':')
            return; // an item without a colon ends the line
        const Span key = Trim(item, s);
        ++s;
        while (IsBlank(*s))
            ++s;
        if (*s == '\0')
            return; // "key:" with nothing after it ends the line
        const char *value_start = s;
        while (*s != '\0' && *s != ',')
            ++s;
        const Span value = Trim(value_start, s);
        if (key.n == 0 || value.n == 0)
            continue; // "key: ," and ": value" are skipped
        if (!Put(key.p, key.n, value.p, value.n))
            return;
    }
}

// One line, without its newline.  Returns whether reading goes on.
LineResult ParseLine(const char *s, const char *program_path)
{
    while (*s == ',' || IsBlank(*s))
        ++s;
    if (*s == '\0' || *s == '#' || *s == ';')
        return LineResult::Next;

    Span pattern{};
    if (*s == '"') {
        ++s;
        while (*s == ',' || IsBlank(*s))
            ++s;
        if (*s == '\0')
            return LineResult::Stop; // an opening quote followed by nothing
        const char *close = std::strchr(s, '"');
        if (close == nullptr)
            return LineResult::Stop; // unmatched quote
        pattern = Trim(s, close);
        s = close + 1;
        if (pattern.n == 0)
            return LineResult::Next;
    } else {
        const char *start = s;
        while (*s != '\0' && !IsBlank(*s))
            ++s;
        pattern = Span{start, static_cast<size_t>(s - start)};
    }

    if (!PatternMatches(pattern, program_path))
        return LineResult::Next;
    TakeItems(s);
    return LineResult::Stop;
}

// Reads one line of at most kLineMax characters into line (without the
// newline); a longer line is cut there and its rest thrown away, so that the
// tail of a long line is never read as a line of its own.  False at the end.
bool ReadLine(std::FILE *f, char (&line)[kLineMax + 1])
{
    size_t n = 0;
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (n < kLineMax)
            line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
    return any;
}

} // namespace

const char *QEL_Os2FileNamePart(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (IsSeparator(*p))
            name = p + 1;
    return name;
}

int QEL_IniMatchName(const char *name, size_t name_len, const char *pattern, size_t pattern_len)
{
    size_t n = 0, p = 0;
    // Where the last '*' stood and how much of the name it swallowed, for
    // backtracking when a later character does not match.
    size_t star = SIZE_MAX, star_name = 0;
    while (n < name_len) {
        if (p < pattern_len && pattern[p] == '*') {
            while (p < pattern_len && pattern[p] == '*')
                ++p;
            if (p == pattern_len)
                return 1; // a trailing '*' takes whatever follows
            star = p;
            star_name = n;
        } else if (p < pattern_len && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (star != SIZE_MAX) {
            p = star;
            n = ++star_name;
        } else {
            return 0;
        }
    }
    while (p < pattern_len && pattern[p] == '*')
        ++p;
    return p == pattern_len ? 1 : 0;
}

void QEL_IniParseStream(std::FILE *f, const char *program_path)
{
    char line[kLineMax + 1];
    while (ReadLine(f, line))
        if (ParseLine(line, program_path) == LineResult::Stop)
            break;
}

void QEL_IniParseFile(const char *path, const char *program_path)
{
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return;
    QEL_IniParseStream(f, program_path);
    std::fclose(f);
}

void QEL_IniLoadFrom(const char *home, const char *program_path)
{
    if (g_settings.loaded)
        return;
    char path[kPathMax + 1];
    if (home != nullptr) {
        const int n = std::snprintf(path, sizeof path, "%s/qel.ini", home);
        if (n > 0 && static_cast<size_t>(n) <= kPathMax)
            QEL_IniParseFile(path, program_path);
    }
    const char *name = QEL_Os2FileNamePart(program_path);
    const size_t dir_len = static_cast<size_t>(name - program_path);
    if (dir_len + std::strlen("qel.ini") <= kPathMax) {
        std::memcpy(path, program_path, dir_len);
        std::strcpy(path + dir_len, "qel.ini");
        QEL_IniParseFile(path, program_path);
    }
    g_settings.loaded = true;
}

void QEL_IniLoad()
{
    const char *home = std::getenv("HOME");
    if (g_settings.loaded)
        return;
    char program[kPathMax + 1];
    if (!QEL_Os2ProgramPath(program, sizeof program))
        program[0] = '\0';
    QEL_IniLoadFrom(home, program);
}

void QEL_IniFree()
{
    for (size_t i = 0; i < g_settings.count; ++i) {
        std::free(g_settings.pairs[i].key);
        std::free(g_settings.pairs[i].value);
    }
    std::free(g_settings.pairs);
    g_settings = Settings{};
}

const char *QEL_IniGetValue(const char *key)
{
    if (!g_settings.loaded || key == nullptr)
        return nullptr;
    const Pair *p = Find(key);
    return p != nullptr ? p->value : nullptr;
}

int QEL_IniGetBool(const char *key, int def)
{
    const char *v = QEL_IniGetValue(key);
    if (v == nullptr)
        return def;
    return (v[0] == '1' || v[0] == 'Y' || v[0] == 'y' || EqualNoCase(v, "on")) ? 1 : 0;
}

int QEL_IniValueIs(const char *key, const char *text)
{
    const char *v = QEL_IniGetValue(key);
    return (v != nullptr && text != nullptr && EqualNoCase(v, text)) ? 1 : 0;
}
