// Keyboard state for the whole process: the keys down, the modifiers, the
// lock-key behaviour, character translation and key repeat.  Key events come
// from the display driver's window procedure; the held key is repeated from
// the event thread.
//
// Caps lock and num lock normally report their lock state rather than their
// movement: a press that turns the lock on is a key-down, the press that
// turns it off a key-up, and the physical releases are not reported.
// QEL_DISABLE_LOCK_KEYS makes either or both ordinary keys again.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"
#include "platform/video/video_device.h"
#include "qel_error.h"
#include "qel_timer.h"

namespace {

constexpr uint8_t kCapsIsOrdinary = 0x1;
constexpr uint8_t kNumIsOrdinary = 0x2;

uint8_t key_state[QEL_KEY_LAST];
std::atomic<uint32_t> modifiers{0};
std::atomic<int> translate{0};
std::atomic<uint8_t> lock_mode{0};

// The repeat record is written by the window thread and read by the event
// thread; its mutex is never held while an event is posted.
struct Repeat {
    std::mutex lock;
    int delay = 0;
    int interval = 0;
    bool armed = false;
    bool first_phase = false;
    uint32_t stamp = 0;
    QEL_Event event{};
};

Repeat &TheRepeat()
{
    static Repeat r;
    return r;
}

void SetKeyState(uint32_t code, uint8_t state) { std::atomic_ref<uint8_t>(key_state[code]).store(state); }
uint8_t KeyState(uint32_t code) { return std::atomic_ref<uint8_t>(key_state[code]).load(); }

void StopRepeat()
{
    Repeat &r = TheRepeat();
    std::lock_guard guard(r.lock);
    r.armed = false;
}

// The modifier bit a key sets while it is down, or 0.
uint32_t ModifierOf(uint32_t code)
{
    switch (code) {
    case QEL_KEY_LSHIFT: return QEL_MOD_LSHIFT;
    case QEL_KEY_RSHIFT: return QEL_MOD_RSHIFT;
    case QEL_KEY_LCTRL: return QEL_MOD_LCTRL;
    case QEL_KEY_RCTRL: return QEL_MOD_RCTRL;
    case QEL_KEY_LALT: return QEL_MOD_LALT;
    case QEL_KEY_RALT: return QEL_MOD_RALT;
    case QEL_KEY_LMETA: return QEL_MOD_LMETA;
    case QEL_KEY_RMETA: return QEL_MOD_RMETA;
    case QEL_KEY_ALTGR: return QEL_MOD_ALTGR;
    default: return 0;
    }
}

uint8_t LockModeFromEnvironment()
{
    const char *value = std::getenv("QEL_DISABLE_LOCK_KEYS");
    switch (value ? std::atoi(value) : 0) {
    case 1: return kCapsIsOrdinary | kNumIsOrdinary;
    case 2: return kCapsIsOrdinary;
    case 3: return kNumIsOrdinary;
    default: return 0;
    }
}

} // namespace

extern "C" int QEL_KeyboardInit(void)
{
    translate = 0;
    modifiers = 0;
    for (uint32_t code = 0; code < QEL_KEY_LAST; ++code)
        SetKeyState(code, 0);
    if (QEL_VideoDevice *device = QEL_CurrentVideo; device && device->InitKeymap)
        device->InitKeymap(device);
    QEL_EnableKeyRepeat(0, 0);
    lock_mode = LockModeFromEnvironment();
    return 0;
}

extern "C" void QEL_KeyboardQuit(void) {}

extern "C" int QEL_QueueKeyEvent(uint8_t state, QEL_KeyInfo *info)
{
    if (state != 0 && state != 1)
        return 0;
    uint32_t mods = modifiers.load();
    bool repeatable = false;
    const uint8_t ordinary_locks = lock_mode.load();
    if (state == 1) {
        info->mod = mods;
        // A lock key toggles its bit; unless it is an ordinary key, the event
        // says whether the lock is now on (down) or off (up), with the
        // modifiers after the toggle.
        auto toggle_lock = [&](uint32_t bit, uint8_t ordinary) {
            mods ^= bit;
            if (ordinary_locks & ordinary)
                return;
            if (!(mods & bit))
                state = 0;
            info->mod = mods;
        };
        switch (info->code) {
        case QEL_KEY_NUMLOCK: toggle_lock(QEL_MOD_NUM, kNumIsOrdinary); break;
        case QEL_KEY_CAPSLOCK: toggle_lock(QEL_MOD_CAPS, kCapsIsOrdinary); break;
        case QEL_KEY_UNKNOWN: break;
        default:
            if (const uint32_t bit = ModifierOf(info->code))
                mods |= bit;
            else
                repeatable = true;
        }
    } else {
        if (info->code == QEL_KEY_NUMLOCK && !(ordinary_locks & kNumIsOrdinary))
            return 0;
        if (info->code == QEL_KEY_CAPSLOCK && !(ordinary_locks & kCapsIsOrdinary))
            return 0;
        mods &= ~ModifierOf(info->code);
        info->mod = mods;
        Repeat &r = TheRepeat();
        std::lock_guard guard(r.lock);
        if (r.armed && r.event.key.info.code == info->code)
            r.armed = false;
    }

    if (info->code != QEL_KEY_UNKNOWN) {
        if (info->code >= QEL_KEY_LAST || KeyState(info->code) == state)
            return 0;
        SetKeyState(info->code, state);
        modifiers = mods;
    }

    QEL_Event event{};
    event.type = state ? QEL_KEYDOWN : QEL_KEYUP;
    if (!qel::events::TypeEnabled(event.type))
        return 0;
    event.key.which = 0;
    event.key.state = state;
    event.key.info = *info;
    if (state == 1 && repeatable) {
        Repeat &r = TheRepeat();
        std::lock_guard guard(r.lock);
        if (r.delay != 0) {
            r.event = event;
            r.first_phase = true;
            r.armed = true;
            r.stamp = QEL_GetTicks();
        }
    }
    return qel::events::PostFiltered(event);
}

extern "C" void QEL_ResetKeyboard(void)
{
    for (uint32_t code = 0; code < QEL_KEY_LAST; ++code) {
        if (KeyState(code)) {
            QEL_KeyInfo info{};
            info.code = code;
            QEL_QueueKeyEvent(0, &info);
        }
    }
    StopRepeat();
}

extern "C" void QEL_CheckKeyRepeat(void)
{
    Repeat &r = TheRepeat();
    QEL_Event event;
    {
        std::lock_guard guard(r.lock);
        if (!r.armed)
            return;
        const uint32_t now = QEL_GetTicks();
        const uint32_t elapsed = now - r.stamp;
        if (r.first_phase) {
            if (elapsed > static_cast<uint32_t>(r.delay)) {
                r.stamp = now;
                r.first_phase = false;
            }
            return;
        }
        if (elapsed <= static_cast<uint32_t>(r.interval))
            return;
        r.stamp = now;
        event = r.event;
    }
    qel::events::PostFiltered(event);
}

extern "C" QEL_EXPORT int QEL_EnableUNICODE(int enable)
{
    const int previous = translate.load();
    if (enable >= 0)
        translate = enable ? 1 : 0;
    return previous;
}

extern "C" QEL_EXPORT int QEL_EnableKeyRepeat(int delay, int interval)
{
    if (delay < 0 || interval < 0) {
        QEL_SetError("keyboard repeat value less than zero");
        return -1;
    }
    Repeat &r = TheRepeat();
    std::lock_guard guard(r.lock);
    r.delay = delay;
    r.interval = interval;
    r.armed = false;
    return 0;
}

extern "C" QEL_EXPORT void QEL_GetKeyRepeat(int *delay, int *interval)
{
    Repeat &r = TheRepeat();
    std::lock_guard guard(r.lock);
    if (delay)
        *delay = r.delay;
    if (interval)
        *interval = r.interval;
}

extern "C" QEL_EXPORT uint8_t *QEL_GetKeyState(int *count)
{
    if (count)
        *count = QEL_KEY_LAST;
    return key_state;
}

extern "C" QEL_EXPORT uint32_t QEL_GetModState(void) { return modifiers.load(); }

extern "C" QEL_EXPORT void QEL_SetModState(uint32_t modstate) { modifiers = modstate; }
