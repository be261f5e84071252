// The mouse cursor: creating and freeing cursors, the default arrow, which
// cursor is current and whether it is shown, and moving it.  A cursor is
// shown as the driver's pointer when the driver takes it, and drawn into the
// screen surface by the core otherwise (cursor_draw.cpp).
#include <cstdlib>
#include <cstring>

#include "platform/events/events_internal.h"
#include "platform/video/video_core.h"
#include "platform/video/video_internal.h"
#include "qel_error.h"
#include "qel_mouse.h"

// Keeps the current cursor and its state bits, and sends each show, hide and move either to the
// driver or to the software drawing. QEL_SetCursor makes that choice: if the driver's ShowPointer
// accepts the cursor, QEL_CURSOR_USINGSW is cleared, otherwise it is set and the cursor is drawn.
// QEL_MoveCursor then follows the recorded bits, and QEL_ShowCursor changes the visible bit and
// has QEL_SetCursor apply it. QEL_CursorInit supplies the default cursor and, on request, the lock
// that these paths share.
int QEL_CursorState = 0;
// Stays null unless QEL_CursorInit is asked for a lock, in which case CursorGuard does nothing.
QEL_Mutex *QEL_CursorLock = nullptr;

namespace {

QEL_Cursor *current_cursor = nullptr;
QEL_Cursor *default_cursor = nullptr;

// A black arrow with a white outline, hot spot at its tip.
constexpr uint16_t kArrowData[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00,
                                     0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300, 0x0300, 0x0000};
// The mask says which pixels are painted and the data bit makes them black. In the second row,
// data 0x4000 under mask 0xE000 gives white, black, white.
constexpr uint16_t kArrowMask[16] = {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80,
                                     0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00, 0x8780, 0x0780, 0x0300};

// The destructor tests the pointer again, so QEL_CursorLock must not be set or cleared while a
// guard is alive.
class CursorGuard {
public:
    CursorGuard()
    {
        if (QEL_CursorLock)
            QEL_mutexP(QEL_CursorLock);
    }
    ~CursorGuard()
    {
        if (QEL_CursorLock)
            QEL_mutexV(QEL_CursorLock);
    }
    CursorGuard(const CursorGuard &) = delete;
    CursorGuard &operator=(const CursorGuard &) = delete;
};

// Compares against the whole constant, as a plain bit test would also pass with only some of its
// bits set.
bool ShownInSoftware() { return (QEL_CursorState & QEL_CURSOR_SHOWN_IN_SOFTWARE) == QEL_CURSOR_SHOWN_IN_SOFTWARE; }

// save[1] points into the block that starts at save[0], so one free covers both.
void FreeCursorMemory(QEL_Cursor *cursor)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (cursor->wm_cursor && device && device->FreePointer)
        device->FreePointer(device, cursor->wm_cursor);
    std::free(cursor->data); // the mask shares this allocation
    std::free(cursor->save[0]);
    std::free(cursor);
}

QEL_Cursor *MakeDefaultCursor()
{
    uint8_t data[32], mask[32];
    // The high byte goes first because the leftmost pixel is a byte's top bit: 0x4000 becomes
    // 0x40, 0x00.
    for (int row = 0; row < 16; ++row) {
        data[row * 2] = static_cast<uint8_t>(kArrowData[row] >> 8);
        data[row * 2 + 1] = static_cast<uint8_t>(kArrowData[row]);
        mask[row * 2] = static_cast<uint8_t>(kArrowMask[row] >> 8);
        mask[row * 2 + 1] = static_cast<uint8_t>(kArrowMask[row]);
    }
    return QEL_CreateCursor(data, mask, 16, 16, 0, 0);
}

} // namespace

QEL_Cursor *QEL_CurrentCursorForDrawing() { return current_cursor; }

extern "C" QEL_EXPORT QEL_Cursor *QEL_CreateCursor(uint8_t *data, uint8_t *mask, int w, int h, int hot_x, int hot_y)
{
    // Rows are whole bytes, so a width of 17 becomes 24, and the caller's bitmaps must hold w / 8
    // bytes per row at the rounded width.
    if (w > 0)
        w = (w + 7) & ~7;
    // This also turns away zero and negative sizes, since no hot spot of 0 or more can lie below
    // them.
    if (hot_x < 0 || hot_y < 0 || hot_x >= w || hot_y >= h) {
        QEL_SetError("Cursor hot spot doesn't lie within cursor");
        return nullptr;
    }
    if (!data || !mask) {
        QEL_SetError("Passed a NULL cursor bitmap");
        return nullptr;
    }
    // The area stores its size in 16 bits, and 0xFFF8 is the largest multiple of 8 that fits.
    if (w > 0xFFF8 || h > 0xFFFF) {
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    auto *cursor = static_cast<QEL_Cursor *>(std::calloc(1, sizeof(QEL_Cursor)));
    const size_t bitmap = static_cast<size_t>(w / 8) * static_cast<size_t>(h);
    // Four bytes per pixel suits the widest screen format; calloc below makes two such areas in
    // one block.
    const size_t save = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // Each allocation is tried only if the one before succeeded, so testing the last covers all
    // three, and freeing a null pointer is harmless.
    uint8_t *bits = cursor ? static_cast<uint8_t *>(std::malloc(bitmap * 2)) : nullptr;
    uint8_t *saves = bits ? static_cast<uint8_t *>(std::calloc(save, 2)) : nullptr;
    if (!saves) {
        std::free(bits);
        std::free(cursor);
        QEL_Error(QEL_ERR_NOMEM);
        return nullptr;
    }
    cursor->area = QEL_Rect{0, 0, static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
    cursor->hot_x = static_cast<int16_t>(hot_x);
    cursor->hot_y = static_cast<int16_t>(hot_y);
    cursor->data = bits;
    cursor->mask = bits + bitmap;
    // Where the data bit alone is set the system pointer inverts the screen;
    // drawn in software that pixel is black.
    std::memcpy(cursor->data, data, bitmap);
    for (size_t i = 0; i < bitmap; ++i)
        cursor->mask[i] = static_cast<uint8_t>(mask[i] | data[i]);
    cursor->save[0] = saves;
    cursor->save[1] = saves + save;

    // The driver gets the caller's own mask, not the merged one. If it returns null, the cursor is
    // still usable and QEL_SetCursor draws it in software.
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (device && device->CreatePointer)
        cursor->wm_cursor = device->CreatePointer(device, data, mask, w, h, hot_x, hot_y);
    return cursor;
}

// A null cursor keeps the current one and just applies the visible bit again, which is how
// QEL_ShowCursor uses it.
extern "C" QEL_EXPORT void QEL_SetCursor(QEL_Cursor *cursor)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return;
    CursorGuard guard;
    // The old cursor is taken down before current_cursor changes, while the state bits still tell
    // how it was shown.
    if (cursor && cursor != current_cursor) {
        if (ShownInSoftware())
            QEL_EraseCursor(device->screen);
        else if (device->MovePointer && device->ShowPointer && current_cursor)
            device->ShowPointer(device, nullptr);
        current_cursor = cursor;
    }
    if (current_cursor && (QEL_CursorState & QEL_CURSOR_VISIBLE)) {
        if (current_cursor->wm_cursor && device->ShowPointer && device->ShowPointer(device, current_cursor->wm_cursor)) {
            QEL_CursorState &= ~QEL_CURSOR_USINGSW;
        } else {
            QEL_CursorState |= QEL_CURSOR_USINGSW;
            if (device->ShowPointer)
                device->ShowPointer(device, nullptr);
            // The area is kept up to date only for software moves, so after a spell as the
            // driver's pointer it has to be worked out afresh from the mouse position.
            int x = 0, y = 0;
            QEL_GetMouseState(&x, &y);
            current_cursor->area.x = static_cast<int16_t>(x - current_cursor->hot_x);
            current_cursor->area.y = static_cast<int16_t>(y - current_cursor->hot_y);
            QEL_DrawCursor(device->screen);
        }
    } else if (current_cursor && (QEL_CursorState & QEL_CURSOR_USINGSW)) {
        QEL_EraseCursor(device->screen);
    } else if (current_cursor && device->ShowPointer) {
        device->ShowPointer(device, nullptr);
    }
}

extern "C" QEL_EXPORT QEL_Cursor *QEL_GetCursor(void) { return current_cursor; }

// A current cursor is replaced by the default before its memory goes. The default itself is kept
// until QEL_CursorQuit.
extern "C" QEL_EXPORT void QEL_FreeCursor(QEL_Cursor *cursor)
{
    if (!cursor)
        return;
    if (cursor == current_cursor)
        QEL_SetCursor(default_cursor);
    if (cursor == default_cursor)
        return;
    FreeCursorMemory(cursor);
}

// Returns the state before the call; a negative toggle only asks for it.
extern "C" QEL_EXPORT int QEL_ShowCursor(int toggle)
{
    const int shown = QEL_CursorState & QEL_CURSOR_VISIBLE;
    if (toggle < 0)
        return shown ? 1 : 0;
    {
        // The block ends the guard before QEL_SetCursor takes the same lock.
        CursorGuard guard;
        if (toggle)
            QEL_CursorState |= QEL_CURSOR_VISIBLE;
        else
            QEL_CursorState &= ~QEL_CURSOR_VISIBLE;
    }
    if ((QEL_CursorState & QEL_CURSOR_VISIBLE) != shown) {
        QEL_SetCursor(nullptr);
        QEL_VideoDevice *device = QEL_CurrentVideo;
        if (device && device->UpdateMouseMode)
            device->UpdateMouseMode(device);
    }
    return shown ? 1 : 0;
}

extern "C" QEL_EXPORT void QEL_WarpMouse(uint16_t x, uint16_t y)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device || !device->public_surface || !device->screen) {
        QEL_SetError("A video mode must be set before warping mouse");
        return;
    }
    // Into the driver's mode, where a smaller picture lies centred.
    const QEL_Surface *screen = device->screen;
    const int offset = screen->offset, pitch = screen->pitch, bpp = screen->format->BytesPerPixel;
    // The offset is in bytes. With a pitch of 2560 and 4 bytes per pixel, 256320 splits into 100
    // rows and 320 bytes, so x grows by 80 and y by 100. A pitch of zero is kept away from the
    // divisions.
    if (pitch) {
        x = static_cast<uint16_t>(x + (offset % pitch) / bpp);
        y = static_cast<uint16_t>(y + offset / pitch);
    } else {
        x = static_cast<uint16_t>(x + offset / bpp);
        y = static_cast<uint16_t>(y + offset);
    }
    // A driver that cannot warp still gets the new position reported, as a queued motion event.
    if (device->WarpPointer)
        device->WarpPointer(device, x, y);
    else
        QEL_QueueMotionEvent(0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void QEL_MoveCursor(int x, int y)
{
    QEL_VideoDevice *device = QEL_CurrentVideo;
    if (!device)
        return;
    // This first test runs without the lock, so moves of a driver-shown pointer never wait for it.
    if (ShownInSoftware()) {
        CursorGuard guard;
        // Checked again under the lock: a mode change may have turned the
        // software cursor off meanwhile.
        if (ShownInSoftware() && current_cursor) {
            // Erase, move, draw, in that order. The new corner may be negative near an edge (x 2
            // with hot_x 5 gives -3), and drawing clips it.
            QEL_EraseCursor(device->screen);
            current_cursor->area.x = static_cast<int16_t>(x - current_cursor->hot_x);
            current_cursor->area.y = static_cast<int16_t>(y - current_cursor->hot_y);
            QEL_DrawCursor(device->screen);
        }
        return;
    }
    if (device->MovePointer)
        device->MovePointer(device, x, y);
}

// Clears the saved pixels and the record of what was drawn, so that a later erase cannot put
// pixels of an earlier screen onto the present one.
void QEL_ResetCursor(void)
{
    if (!current_cursor)
        return;
    current_cursor->area.x = current_cursor->area.y = 0;
    std::memset(current_cursor->save[0], 0, static_cast<size_t>(current_cursor->area.w) * current_cursor->area.h * 4);
    QEL_CursorForgetScreen();
}

int QEL_CursorInit(int with_lock)
{
    QEL_CursorState = QEL_CURSOR_VISIBLE;
    QEL_CursorPaletteChanged();
    if (!default_cursor) {
        // QEL_CreateCursor asks the current driver for a pointer, so the video device must be set
        // by now for the arrow to get one. If creation fails, both cursors stay null and init
        // still returns 0.
        default_cursor = MakeDefaultCursor();
        current_cursor = default_cursor;
    }
    if (with_lock && !QEL_CursorLock)
        QEL_CursorLock = QEL_CreateMutex();
    return 0;
}

void QEL_CursorQuit(void)
{
    // Under the lock, so that a cursor move the window thread has begun ends
    // before its cursor goes; the lock itself outlives video, as the window
    // thread may still post motion until the driver has stopped it.
    CursorGuard guard;
    if (current_cursor) {
        QEL_CursorState &= ~QEL_CURSOR_VISIBLE;
        // A caller's cursor that is still current is freed here too, so its pointer is dead
        // afterwards. The comparison keeps the default from being freed twice.
        if (current_cursor != default_cursor)
            FreeCursorMemory(current_cursor);
        current_cursor = nullptr;
    }
    if (default_cursor) {
        FreeCursorMemory(default_cursor);
        default_cursor = nullptr;
    }
    // The drawing code's record may still point at a cursor just freed.
    QEL_CursorForgetScreen();
}
