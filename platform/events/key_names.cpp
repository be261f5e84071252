// Key names: printable keys are named by their character (but for '%', which
// would read as a format), the others by words.  The table is built at compile
// time, so names are there even before the keyboard starts.
#include <array>

#include "qel_keyboard.h"

namespace {

// The texts of the single-character and "world" names.
struct GeneratedTexts {
    // The zeroed second byte ends each one-character string.
    char characters[128][2]{};
    // Nine bytes hold the longest text, "world 95", which is eight characters plus the terminator.
    char world[96][9]{};
};

constexpr GeneratedTexts BuildTexts()
{
    GeneratedTexts g;
    for (int c = 0; c < 128; ++c)
        g.characters[c][0] = static_cast<char>(c);
    for (int i = 0; i < 96; ++i) {
        char *w = g.world[i];
        const char prefix[] = "world ";
        int n = 0;
        for (; prefix[n]; ++n)
            w[n] = prefix[n];
        // A tens digit is written only from 10 up, so 7 gives "world 7" and 42 gives "world 42";
        // the zeroed array supplies the terminator.
        if (i >= 10)
            w[n++] = static_cast<char>('0' + i / 10);
        w[n++] = static_cast<char>('0' + i % 10);
    }
    return g;
}

// Must have static storage, because the constant name table keeps pointers into it.
constexpr GeneratedTexts kTexts = BuildTexts();

// Codes left null here have no name, and the lookup turns them into its fallback text.
struct NameTable {
    std::array<const char *, QEL_KEY_LAST> names{};
};

// An index outside the table is not a constant expression, so a bad code stops the build.
constexpr void Word(NameTable &t, int code, const char *name) { t.names[code] = name; }

constexpr NameTable BuildNames()
{
    NameTable t;
    // Of these 90 codes, 26 capitals and '%' are skipped, leaving 63 names.
    for (int c = 33; c <= 122; ++c) {
        if (c == '%' || (c > 64 && c < 91))
            continue;
        t.names[c] = kTexts.characters[c];
    }
    for (int i = 0; i < 96; ++i)
        t.names[QEL_KEY_WORLD_0 + i] = kTexts.world[i];
    Word(t, QEL_KEY_BACKSPACE, "backspace");
    Word(t, QEL_KEY_TAB, "tab");
    Word(t, QEL_KEY_CLEAR, "clear");
    Word(t, QEL_KEY_RETURN, "return");
    Word(t, QEL_KEY_PAUSE, "pause");
    Word(t, QEL_KEY_ESCAPE, "escape");
    Word(t, QEL_KEY_SPACE, "space");
    Word(t, QEL_KEY_DELETE, "delete");

    constexpr const char *keypad[] = {"[0]", "[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]",
                                      "[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"};
    // The texts follow the key codes upward from the first, so their order must match the key
    // constants: entry 15, "enter", lands on QEL_KEY_KP0 + 15.
    for (int i = 0; i < 17; ++i)
        Word(t, QEL_KEY_KP0 + i, keypad[i]);

    constexpr const char *navigation[] = {"up",   "down", "right",   "left",     "insert",
                                          "home", "end",  "page up", "page down"};
    for (int i = 0; i < 9; ++i)
        Word(t, QEL_KEY_UP + i, navigation[i]);

    constexpr const char *function[] = {"f1", "f2",  "f3",  "f4",  "f5",  "f6",  "f7", "f8",
                                        "f9", "f10", "f11", "f12", "f13", "f14", "f15"};
    for (int i = 0; i < 15; ++i)
        Word(t, QEL_KEY_F1 + i, function[i]);

    constexpr const char *others[] = {"numlock",     "caps lock",  "scroll lock", "right shift", "left shift",
                                      "right ctrl",  "left ctrl",  "right alt",   "left alt",    "right meta",
                                      "left meta",   "left super", "right super", "alt gr",      "compose",
                                      "help",        "print screen", "sys req",   "break",       "menu",
                                      "power",       "euro",       "undo"};
    for (int i = 0; i < 23; ++i)
        Word(t, QEL_KEY_NUMLOCK + i, others[i]);
    return t;
}

constexpr NameTable kNames = BuildNames();

// 63 characters, 96 world keys, 8 single words and runs of 17, 9, 15 and 23 make 231. Two names on
// one code would lower the count and stop the build, but swapped names pass unnoticed.
static_assert([] {
    int named = 0;
    for (const char *n : kNames.names)
        named += n != nullptr;
    return named;
}() == 231);

} // namespace

// The returned text is static, so callers must not free it.
extern "C" QEL_EXPORT const char *QEL_GetKeyName(uint32_t key)
{
    // The key is unsigned, so a negative code converted to it becomes huge and fails the bound
    // check.
    const char *name = key < QEL_KEY_LAST ? kNames.names[key] : nullptr;
    return name ? name : "unknown key";
}
