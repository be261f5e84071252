/*
 * us_keyboard.cpp - the US key table.  Each entry gives the character
 * unshifted and shifted and the virtual key; keypad keys give their digit
 * while num lock is on and their cursor key otherwise.
 */
#include "pm/us_keyboard.h"

#include "os2/pm_win.h"

namespace os2emu::pm {
namespace {

// Turns a US keyboard's scan codes into WM_CHAR parameters. A table built at compile time and
// indexed by scan code says what a key gives; Key looks the code up, records whether the key is
// down, flips the lock states and picks a character and virtual key from the modifiers. It packs
// these into mp1 and mp2 and keeps the mp2 of a press for the matching release. Calls therefore
// have to arrive in the order the keys really move.
struct KeyDef {
    uint16_t normal = 0, shifted = 0;
    uint16_t vkey = 0;
    uint16_t keypad_char = 0; // given instead of vkey while num lock is on
    bool letter = false;
    bool known = false;
};

constexpr KeyDef Char(char n, char s) { return {uint16_t(uint8_t(n)), uint16_t(uint8_t(s)), 0, 0, false, true}; }
constexpr KeyDef Letter(char n) { return {uint16_t(n), uint16_t(n - 'a' + 'A'), 0, 0, true, true}; }
constexpr KeyDef Virtual(uint16_t vk, uint16_t ch = 0) { return {ch, ch, vk, 0, false, true}; }
// The character fields stay 0, so with num lock off the key gives its virtual key and no
// character.
constexpr KeyDef Keypad(char digit, uint16_t vk) { return {0, 0, vk, uint16_t(uint8_t(digit)), false, true}; }

// Codes not assigned here keep known == false, and Key refuses them.
constexpr std::array<KeyDef, 256> MakeTable()
{
    std::array<KeyDef, 256> t{};
    t[1] = Virtual(VK_ESC, 27);
    const char *digits = "1234567890", *shifted = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i)
        t[2 + i] = Char(digits[i], shifted[i]);
    t[12] = Char('-', '_');
    t[13] = Char('=', '+');
    t[14] = Virtual(VK_BACKSPACE, 8);
    t[15] = Virtual(VK_TAB, 9);
    const char *row1 = "qwertyuiop", *row2 = "asdfghjkl", *row3 = "zxcvbnm";
    for (int i = 0; i < 10; ++i)
        t[16 + i] = Letter(row1[i]);
    t[26] = Char('[', '{');
    t[27] = Char(']', '}');
    t[28] = Virtual(VK_NEWLINE, 13);
    t[29] = Virtual(VK_CTRL);
    for (int i = 0; i < 9; ++i)
        t[30 + i] = Letter(row2[i]);
    t[39] = Char(';', ':');
    t[40] = Char('\'', '"');
    t[41] = Char('`', '~');
    t[42] = Virtual(VK_SHIFT);
    t[43] = Char('\\', '|');
    for (int i = 0; i < 7; ++i)
        t[44 + i] = Letter(row3[i]);
    t[51] = Char(',', '<');
    t[52] = Char('.', '>');
    t[53] = Char('/', '?');
    t[54] = Virtual(VK_SHIFT);
    t[55] = Char('*', '*');
    t[56] = Virtual(VK_ALT);
    t[57] = Virtual(VK_SPACE, ' ');
    t[58] = Virtual(VK_CAPSLOCK);
    // Counts on VK_F1 to VK_F10 having consecutive values.
    for (int i = 0; i < 10; ++i)
        t[59 + i] = Virtual(uint16_t(VK_F1 + i));
    t[69] = Virtual(VK_NUMLOCK);
    t[70] = Virtual(VK_SCRLLOCK);
    t[71] = Keypad('7', VK_HOME);
    t[72] = Keypad('8', VK_UP);
    t[73] = Keypad('9', VK_PAGEUP);
    t[74] = Char('-', '-');
    t[75] = Keypad('4', VK_LEFT);
    t[76] = Keypad('5', 0);
    t[77] = Keypad('6', VK_RIGHT);
    t[78] = Char('+', '+');
    t[79] = Keypad('1', VK_END);
    t[80] = Keypad('2', VK_DOWN);
    t[81] = Keypad('3', VK_PAGEDOWN);
    t[82] = Keypad('0', VK_INSERT);
    t[83] = Keypad('.', VK_DELETE);
    t[86] = Char('\\', '|');
    t[87] = Virtual(VK_F11);
    t[88] = Virtual(VK_F12);
    t[90] = Virtual(VK_ENTER, 13);
    t[91] = Virtual(VK_CTRL);
    t[92] = Char('/', '/');
    t[93] = Virtual(VK_PRINTSCRN);
    t[94] = Virtual(VK_ALTGRAF);
    t[95] = Virtual(VK_PAUSE);
    t[96] = Virtual(VK_HOME);
    t[97] = Virtual(VK_UP);
    t[98] = Virtual(VK_PAGEUP);
    t[99] = Virtual(VK_LEFT);
    t[100] = Virtual(VK_RIGHT);
    t[101] = Virtual(VK_END);
    t[102] = Virtual(VK_DOWN);
    t[103] = Virtual(VK_PAGEDOWN);
    t[104] = Virtual(VK_INSERT);
    t[105] = Virtual(VK_DELETE);
    // Known but empty: Key returns true with a message that carries the scan code and neither a
    // character nor a virtual key.
    t[124] = Virtual(0); // menu
    t[126] = Virtual(0); // left and right system keys
    t[127] = Virtual(0);
    return t;
}

constexpr std::array<KeyDef, 256> kTable = MakeTable();

} // namespace

bool UsKeyboard::Key(int scan, bool pressed, KeyMessage &out)
{
    if (scan < 0 || scan > 255 || !kTable[static_cast<size_t>(scan)].known)
        return false;
    const KeyDef &k = kTable[static_cast<size_t>(scan)];
    // Read before it is overwritten: an earlier down state tells an auto-repeat from a first
    // press.
    const bool was_down = down_[static_cast<size_t>(scan)];
    down_[static_cast<size_t>(scan)] = pressed;
    // Locks flip on the first press alone; a held caps lock that repeats would otherwise keep
    // toggling.
    if (pressed && !was_down) {
        if (scan == 58)
            caps_ = !caps_;
        if (scan == 69)
            num_ = !num_;
    }
    // Taken after down_ is updated, so pressing shift already reports KC_SHIFT and letting go of
    // the last shift no longer does.
    const bool shift = down_[42] || down_[54];
    const bool ctrl = down_[29] || down_[91];
    const bool alt = down_[56] || down_[94];

    // Caps lock inverts shift for letters alone: with caps on, A gives 'A', shift+A gives 'a', and
    // the 1 key still gives '1'.
    uint16_t ch = shift != (k.letter && caps_) ? k.shifted : k.normal;
    uint16_t vk = k.vkey;
    if (k.keypad_char && num_) {
        ch = k.keypad_char;
        vk = 0;
    }
    // A release repeats the press's character and key even if modifiers changed meanwhile:
    // shift+A, shift up, A up still reports 'A'. The shift, ctrl and alt flags follow the
    // modifiers as they are now.
    if (!pressed && was_down) {
        ch = static_cast<uint16_t>(pressed_mp2_[static_cast<size_t>(scan)]);
        vk = static_cast<uint16_t>(pressed_mp2_[static_cast<size_t>(scan)] >> 16);
    }
    uint32_t flags = KC_SCANCODE;
    // With ctrl or alt down the character stays in mp2 but is not flagged as one.
    if (ch && !ctrl && !alt)
        flags |= KC_CHAR;
    if (vk)
        flags |= KC_VIRTUALKEY;
    if (shift)
        flags |= KC_SHIFT;
    if (ctrl)
        flags |= KC_CTRL;
    if (alt)
        flags |= KC_ALT;
    if (!pressed)
        flags |= KC_KEYUP;
    else if (was_down)
        flags |= KC_PREVDOWN;
    // Flags in the low word, a repeat count of 1 in the third byte, the scan code in the top byte:
    // scan code 30 makes the high word 0x1E01.
    out.mp1 = flags | 1u << 16 | static_cast<uint32_t>(scan) << 24;
    out.mp2 = ch | static_cast<uint32_t>(vk) << 16;
    if (pressed)
        pressed_mp2_[static_cast<size_t>(scan)] = out.mp2;
    return true;
}

} // namespace os2emu::pm
