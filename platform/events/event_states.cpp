// Which event types are queued, the application's filter, and the rule every
// poster follows.  Posters on other threads read the states and the filter
// without a lock; the application changes them from its own thread.
#include <atomic>

#include "platform/events/event_core.h"
#include "platform/events/events_internal.h"

namespace qel::events {

namespace {

std::atomic<uint8_t> type_state[kTypeCount];
std::atomic<uint32_t> type_mask{0};
std::atomic<QEL_EventFilter> filter{nullptr};

void SetType(int type, uint8_t state)
{
    type_state[type].store(state, std::memory_order_relaxed);
    if (state)
        type_mask.fetch_or(QEL_EVENTMASK(type), std::memory_order_relaxed);
    else
        type_mask.fetch_and(~QEL_EVENTMASK(type), std::memory_order_relaxed);
}

} // namespace

uint32_t EnabledMask() { return type_mask.load(std::memory_order_relaxed); }

bool TypeEnabled(uint8_t type)
{
    return type < kTypeCount && type_state[type].load(std::memory_order_relaxed) == QEL_ENABLE;
}

void ResetStates()
{
    filter.store(nullptr);
    for (int t = 0; t < kTypeCount; ++t)
        SetType(t, QEL_ENABLE);
    SetType(QEL_SYSWMEVENT, QEL_IGNORE);
}

int PostFiltered(QEL_Event &event)
{
    if (const QEL_EventFilter f = filter.load(); f && !f(&event))
        return 0;
    QEL_PushEvent(&event);
    return 1;
}

int Post(QEL_Event &event)
{
    if (!TypeEnabled(event.type))
        return 0;
    return PostFiltered(event);
}

} // namespace qel::events

using namespace qel::events;

extern "C" QEL_EXPORT void QEL_SetEventFilter(QEL_EventFilter f)
{
    filter.store(f);
    Flush();
}

extern "C" QEL_EXPORT QEL_EventFilter QEL_GetEventFilter(void) { return filter.load(); }

extern "C" QEL_EXPORT uint8_t QEL_EventState(uint8_t type, int state)
{
    const bool change = state == QEL_ENABLE || state == QEL_IGNORE;
    if (type == QEL_ALLEVENTTYPES) {
        uint8_t any = QEL_IGNORE;
        for (int t = 0; t < kTypeCount; ++t) {
            if (type_state[t].load(std::memory_order_relaxed) != QEL_IGNORE)
                any = QEL_ENABLE;
        }
        if (change) {
            for (int t = 0; t < kTypeCount; ++t)
                SetType(t, static_cast<uint8_t>(state));
            Flush();
        }
        return any;
    }
    // There is no state beyond the 32 types to report or change.
    if (type >= kTypeCount)
        return 0;
    const uint8_t previous = type_state[type].load(std::memory_order_relaxed);
    if (change) {
        SetType(type, static_cast<uint8_t>(state));
        // Any change empties the whole queue, whatever the types queued.
        Flush();
    }
    return previous;
}
