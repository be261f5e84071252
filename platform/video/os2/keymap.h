// keymap.h - from the window system's scan codes to the library's key codes,
// and the keys that Shift turns into other keys when characters are
// translated.
#ifndef QEL_VIDEO_OS2_KEYMAP_H
#define QEL_VIDEO_OS2_KEYMAP_H

#include <cstdint>

// Key codes by scan code (one byte); 0 where no key is known.
extern uint16_t QEL_Os2Keymap[256];

// Fills QEL_Os2Keymap from its fixed table.
void QEL_Os2FillKeymap();
// The key that Shift makes of key (the first entry of the shift table whose
// key it is), or key itself.
uint16_t QEL_Os2ShiftedKey(uint16_t key);

#endif
