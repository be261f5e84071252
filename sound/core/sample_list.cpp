// The list of open samples, so that Vantu_Quit can free what the application
// left open.  Its mutex is held only while a sample is linked or unlinked.
#include "qel_thread.h"
#include "sound/core/library_state.h"
#include "sound/core/mutex_lock.h"

namespace {

QEL_Mutex *list_mutex = nullptr;
Vantu_Sample *list_head = nullptr;

} // namespace

namespace vantu {

bool CreateSampleList()
{
    list_head = nullptr;
    list_mutex = QEL_CreateMutex();
    return list_mutex != nullptr;
}

void DestroySampleList()
{
    QEL_DestroyMutex(list_mutex);
    list_mutex = nullptr;
    list_head = nullptr;
}

void LinkSample(Vantu_Sample *sample)
{
    MutexLock lock(list_mutex);
    Vantu_SampleState *state = sample->state;
    state->prev = nullptr;
    state->next = list_head;
    if (list_head)
        list_head->state->prev = sample;
    list_head = sample;
}

void UnlinkSample(Vantu_Sample *sample)
{
    MutexLock lock(list_mutex);
    Vantu_SampleState *state = sample->state;
    if (state->prev)
        state->prev->state->next = state->next;
    else if (list_head == sample)
        list_head = state->next;
    if (state->next)
        state->next->state->prev = state->prev;
    state->next = state->prev = nullptr;
}

Vantu_Sample *FirstSample()
{
    MutexLock lock(list_mutex);
    return list_head;
}

} // namespace vantu
