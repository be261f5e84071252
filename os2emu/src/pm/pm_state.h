/*
 * pm_state.h - the simulated window system's state: threads as PM sees them,
 * message queues, windows, presentation spaces, regions, bitmaps, pointers,
 * and the one lock over all of it.
 *
 * Rules every file of pm/ keeps:
 * - Everything here is read and written under Lock().  Window procedures are
 *   never called with it held, and nothing else blocks while holding it; a
 *   thread waits with it released, on its own condition (Thread::cv).
 * - Handles are 32-bit values with a type tag, so a handle of one kind is
 *   never taken for another, and are not reused (until 2^28 of them were
 *   made), so a stale handle is simply unknown.
 * - The desktop framebuffer (desktop/desktop.h) may be read under Lock(), but
 *   filling it happens after Lock() is released.
 */
#ifndef OS2EMU_PM_PM_STATE_H
#define OS2EMU_PM_PM_STATE_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "os2/pm_gpi.h"
#include "os2/pm_win.h"
#include "pm/region.h"

namespace os2emu::pm {

struct Queue;

// A thread as the window system knows it: made the first time the thread
// calls in, dropped (with its queue) when the thread ends.
struct Thread {
    HAB hab = 0;
    std::shared_ptr<Queue> queue;
    std::condition_variable cv;
};

// The calling thread's record.
Thread &Me();

// A message sent across threads, alive while either side holds it.
struct Sent {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1, mp2;
    MRESULT result = nullptr;
    Thread *sender = nullptr; // nullptr once the sender gave up
    bool started = false;
    bool done = false;
};

// One wait of os2emu_PmSync over one or more queues.
struct SyncToken {
    int pending = 0;
    Thread *waiter = nullptr;
};

struct Posted {
    enum class Kind { message, action, sync } kind = Kind::message;
    QMSG msg{};
    std::function<void()> action;
    std::shared_ptr<SyncToken> sync;
};

struct Queue {
    HMQ handle = 0;
    Thread *owner = nullptr; // nullptr once destroyed
    size_t limit = 0;
    size_t messages = 0;     // entries of kind message in posted
    std::deque<Posted> posted;
    std::deque<std::shared_ptr<Sent>> sent;
    std::vector<std::shared_ptr<SyncToken>> idle_syncs; // reached, answered when idle
    bool destroyed = false;
};

enum class Kind { desktop, frame, client };

struct Window {
    HWND handle = 0;
    Kind kind = Kind::client;
    std::shared_ptr<Queue> queue; // the thread that made it; none for the desktop
    PFNWP proc = nullptr;
    ULONG class_style = 0;
    ULONG style = 0;
    HWND parent = 0;
    HWND client = 0; // a frame's
    ULONG id = 0;
    ULONG frame_flags = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0; // relative to the parent
    bool visible = false;
    bool minimized = false; // frames
    std::vector<uint8_t> words;
    std::map<LONG, PVOID> pointer_words; // full values of pointers in the words
    std::string text;
    HPOINTER icon = 0;
    bool notify = false;
    bool invalid = false;
    Rect update; // window coordinates; meaningful while invalid
};

struct ClassInfo {
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG words = 0;
};

struct PresentationSpace {
    HWND hwnd = 0;
    bool screen = false;  // WinGetScreenPS: over every window
    bool paint = false;   // made by WinBeginPaint, released by WinEndPaint
    bool clipped = false; // to the paint rectangle below
    Rect clip;            // window coordinates
};

struct Bitmap {
    BITMAPINFOHEADER2 header{};
    std::vector<uint8_t> bits;
};

struct Pointer {
    int system = 0;
    bool is_pointer = true;
    int hot_x = 0, hot_y = 0;
    Bitmap bitmap;
};

struct Cover {
    int id;
    Rect rect;
};

struct State {
    std::mutex mutex;
    HWND desktop = 0;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::unordered_map<HMQ, std::shared_ptr<Queue>> queues;
    std::vector<HWND> frames; // topmost first
    std::vector<Cover> covers;
    int next_cover = 1;
    HWND active = 0, focus = 0, capture = 0;
    std::map<std::string, ClassInfo> classes;
    std::unordered_map<HPS, PresentationSpace> spaces;
    std::unordered_map<HRGN, Region> regions;
    std::unordered_map<HBITMAP, Bitmap> bitmaps;
    std::unordered_map<HPOINTER, Pointer> pointers;
    POINTL pointer_pos{};
    int show_count = 1;
    HPOINTER pointer = 0;
    int pointer_size = 32;
    HWND locked = 0;
    int lock_calls = 0;
};

State &S();
inline std::mutex &Lock() { return S().mutex; }

enum class Tag : uint32_t { hab = 1, hmq, hwnd, hps, hrgn, hbitmap, hpointer };
LHANDLE NewHandle(Tag tag);
// A system pointer's fixed handle.
HPOINTER SystemPointer(int sptr);

// Under Lock(): the window behind a handle (HWND_DESKTOP is the desktop),
// nullptr when unknown.
Window *Find(HWND hwnd);
// The frame a window belongs to (itself for a frame), nullptr for the desktop.
Window *FrameOf(Window &w);
Window *Parent(const Window &w);
bool Within(const Window &w, HWND ancestor);

// Under Lock(): puts the default machine's window system back (no windows,
// queues or objects; pointer at the centre).
void ResetLocked();
// Under Lock(): ends a queue and everything made on it, silently: its
// windows vanish, its waiting senders get 0, its thread's WinGetMsg FALSE.
void DestroyQueueLocked(std::shared_ptr<Queue> q);
// Under Lock(): removes windows without telling them (their children too).
void RemoveWindowsLocked(const std::vector<HWND> &handles);

// The stand-in's millisecond count (QMSG time).
ULONG NowMs();

} // namespace os2emu::pm

#endif
