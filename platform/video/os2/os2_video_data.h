// os2_video_data.h - the OS/2 display driver's own record, shared by the
// window thread, the device operations and the two back ends, and the table
// of operations that a back end fills.
//
// The driver mutex guards the whole record between the window thread, the
// application's thread and the event thread.  Whoever holds it never posts an
// event (the event queue has its own mutex, taken by the posters) and never
// sends a message to the window thread.
#ifndef QEL_VIDEO_OS2_OS2_VIDEO_DATA_H
#define QEL_VIDEO_OS2_OS2_VIDEO_DATA_H

#include <atomic>
#include <cstdint>

#include "os2/os2.h"
#include "os2/pm_gpi.h"
#include "os2/pm_win.h"
#include "platform/video/os2/layout.h"
#include "platform/video/os2/os2_mode.h"
#include "platform/video/video_device.h"

struct QEL_Os2VideoData;

// Position and size of the surface in the client window, of the client on
// the desktop, as the back ends take them.
struct QEL_Os2Origin {
    int16_t x, y; // the client's top-left corner on the desktop (top-down)
    int16_t w, h; // the window's size
};

struct QEL_Os2Backend {
    int scales;
    int (*Init)(QEL_Os2VideoData *data);
    void (*Done)(QEL_Os2VideoData *data);
    int (*QueryModes)(QEL_Os2VideoData *data);
    void (*FreeModes)(QEL_Os2VideoData *data);
    void (*Update)(QEL_Os2VideoData *data, const QEL_Os2Origin *origin, const QEL_Rect *layout, int count,
                   const QEL_Rect *rects);
    int (*SetMode)(QEL_Os2VideoData *data, const QEL_Os2Mode *mode);
    int (*SetPalette)(QEL_Os2VideoData *data, int first, int count, const QEL_Color *colors);
    void (*VisibleRegionChanged)(QEL_Os2VideoData *data, int how);
    void *(*AllocBuffer)(void **buffer, int *pitch, const QEL_Os2Mode *mode, int w, int h);
    void (*FreeBuffer)(void *buffer);
};

extern const QEL_Os2Backend QEL_Os2DiveBackend;
extern const QEL_Os2Backend QEL_Os2VmanBackend;

struct QEL_Os2Pointer {
    HBITMAP bitmap;
    HPOINTER pointer;
    uint8_t *bits;
};

// Display states.
inline constexpr int kOs2Windowed = 0;
inline constexpr int kOs2FullScreen = 1;
inline constexpr int kOs2FullScreenHidden = 2;

struct QEL_Os2VideoData {
    const QEL_Os2Backend *backend;
    int process_type_changed;
    QEL_Os2Mode *modes;
    QEL_Os2Mode *desktop_mode;
    QEL_Rect **depth_lists[kOs2DepthLists]; // 15, 8, 16, 24, 32
    HMTX mutex;
    char *title;
    HAB hab;
    void *uconv; // the character converter, null when characters are not translated
    int grab;
    int captured;
    int pointer_visible;
    int skip_moves;
    HPOINTER pointer;
    HPOINTER icon;
    SWP saved_position;
    int active;
    int fullscreen_request;
    int state;
    int resize_pending;
    ULONG last_resize_poll;
    QEL_Surface *surface;
    const QEL_Os2Mode *mode;
    int resizable;
    HEV window_event;
    TID window_thread; // kOs2NoThread when none runs
    HWND frame;
    HWND client;
    void *buffer;
    int hot_alt_home;
    int hot_alt_end;
    int hot_altgr_enter;
    // Whether the PM pointer is hidden now, so that it is hidden and shown
    // once per change and PM's show count stays balanced.  Changed by the
    // window thread and the application's thread without the mutex.
    std::atomic<int> pointer_hidden;
};

inline constexpr TID kOs2NoThread = static_cast<TID>(-1);

// Client window words: the record at 0, the resizable flag the window was
// made with at 4 (pointers keep the 32-bit layout of the words).
inline constexpr LONG kOs2WordData = 0;
inline constexpr LONG kOs2WordResizable = 4;
inline constexpr ULONG kOs2WindowWords = 8;
// The first rectangle of a region query.
inline constexpr ULONG kOs2FirstRegionRect = 0;

// Private messages of the window.
inline constexpr ULONG kOs2MsgRecreate = 0x1001;
inline constexpr ULONG kOs2MsgFullScreen = 0x1002;


// The window thread (window_thread.cpp).
int QEL_Os2StartWindow(QEL_Os2VideoData *data);
int QEL_Os2StopWindow(QEL_Os2VideoData *data);
int QEL_Os2CreateWindow(QEL_Os2VideoData *data);
MRESULT EXPENTRY QEL_Os2WindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2);
void QEL_Os2SwitchState(QEL_Os2VideoData *data);
void QEL_Os2CaptureMouse(QEL_Os2VideoData *data);
void QEL_Os2ButtonDown(QEL_Os2VideoData *data, int button);
// Caller holds the driver mutex.
void QEL_Os2UpdateVisible(QEL_Os2VideoData *data, int count, const QEL_Rect *rects);
void QEL_Os2LayoutRect(QEL_Os2VideoData *data, QEL_Rect *layout, QEL_Os2Size *window);
void QEL_Os2WindowToSurface(QEL_Os2VideoData *data, POINTL *point);
void QEL_Os2SurfaceToWindow(QEL_Os2VideoData *data, int x, int y, POINTL *point);
// Shows the given pointer (0: the system arrow) or hides the PM pointer, each
// only when that changes what PM shows.
void QEL_Os2ShowPmPointer(QEL_Os2VideoData *data, bool show, HPOINTER pointer);

// Takes the driver mutex; one whose owner died is the caller's all the same.
inline bool QEL_Os2Lock(QEL_Os2VideoData *data)
{
    const APIRET rc = DosRequestMutexSem(data->mutex, SEM_INDEFINITE_WAIT);
    return rc == 0 || rc == ERROR_SEM_OWNER_DIED;
}
inline void QEL_Os2Unlock(QEL_Os2VideoData *data) { DosReleaseMutexSem(data->mutex); }

// The driver mutex for a scope, to be let go early before posting.
class QEL_Os2Locked {
public:
    explicit QEL_Os2Locked(QEL_Os2VideoData *data) : data_(data) { QEL_Os2Lock(data_); }
    ~QEL_Os2Locked() { Release(); }
    void Release()
    {
        if (held_) {
            held_ = false;
            QEL_Os2Unlock(data_);
        }
    }
    QEL_Os2Locked(const QEL_Os2Locked &) = delete;
    QEL_Os2Locked &operator=(const QEL_Os2Locked &) = delete;

private:
    QEL_Os2VideoData *data_;
    bool held_ = true;
};

// A heap copy of a text (null for null or when memory ran out).
char *QEL_Os2CopyText(const char *text);

// A message queue on the calling thread for the window-system calls of one
// operation, when the thread has none; destroyed again at the end.
class QEL_Os2TempQueue {
public:
    QEL_Os2TempQueue();
    ~QEL_Os2TempQueue();
    QEL_Os2TempQueue(const QEL_Os2TempQueue &) = delete;
    QEL_Os2TempQueue &operator=(const QEL_Os2TempQueue &) = delete;

private:
    HAB hab_ = NULLHANDLE;
    HMQ queue_ = NULLHANDLE;
    bool terminate_ = false;
};

// Device creation over a back end (driver_device.cpp).
QEL_VideoDevice *QEL_Os2CreateDevice(int index, const QEL_Os2Backend *backend);

// Window-manager and pointer slots (driver_wm.cpp).
void QEL_Os2DestroyIcon(QEL_Os2VideoData *data);
void QEL_Os2SetCaption(QEL_VideoDevice *device, const char *title, const char *icon_title);
void QEL_Os2SetIcon(QEL_VideoDevice *device, QEL_Surface *icon, uint8_t *mask);
int QEL_Os2Iconify(QEL_VideoDevice *device);
int QEL_Os2SetGrab(QEL_VideoDevice *device, int mode);
QEL_Os2Pointer *QEL_Os2CreatePointer(QEL_VideoDevice *device, uint8_t *data, uint8_t *mask, int w, int h,
                                     int hot_x, int hot_y);
void QEL_Os2FreePointer(QEL_VideoDevice *device, QEL_Os2Pointer *pointer);
int QEL_Os2ShowPointer(QEL_VideoDevice *device, QEL_Os2Pointer *pointer);
void QEL_Os2WarpPointer(QEL_VideoDevice *device, uint16_t x, uint16_t y);
void QEL_Os2MovePointer(QEL_VideoDevice *device, int x, int y);

// The VMAN back end's palette call, also used at its mode switches.
int QEL_VmanSetPalette(QEL_Os2VideoData *data, int first, int count, const QEL_Color *colors);

#endif
