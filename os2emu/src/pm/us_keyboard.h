/*
 * us_keyboard.h - the test control's keyboard: a US layout by PM scan code
 * that tracks its shift, ctrl, alt and lock keys and gives, for each key
 * going down or up, the WM_CHAR parameters a PM program receives.
 */
#ifndef OS2EMU_PM_US_KEYBOARD_H
#define OS2EMU_PM_US_KEYBOARD_H

#include <array>
#include <cstdint>

namespace os2emu::pm {

struct KeyMessage {
    uint32_t mp1 = 0;
    uint32_t mp2 = 0;
};

class UsKeyboard {
public:
    // False for a scan code the table does not know.
    bool Key(int scan, bool pressed, KeyMessage &out);
    void Reset() { *this = UsKeyboard(); }

private:
    std::array<bool, 256> down_{};
    std::array<uint32_t, 256> pressed_mp2_{}; // what the press gave, for its release
    bool caps_ = false;
    bool num_ = false;
};

} // namespace os2emu::pm

#endif
