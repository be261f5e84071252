/*
 * messages.h - how messages travel inside the window system: sends (direct
 * on the window's own thread, queued and waited for across threads), posts,
 * actions queued for a window's thread, and the wait that keeps serving
 * sends meanwhile.
 */
#ifndef OS2EMU_PM_MESSAGES_H
#define OS2EMU_PM_MESSAGES_H

#include <chrono>
#include <functional>
#include <optional>

#include "pm/pm_state.h"

namespace os2emu::pm {

using RealDeadline = std::optional<std::chrono::steady_clock::time_point>;

// Sends as WinSendMsg does; called without Lock().  With a deadline, false
// (and the message withdrawn when it had not started) when it passed first.
MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
bool SendBefore(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, RealDeadline deadline, MRESULT *result);

// Under Lock(): queues a message for the window's thread; false when the
// window has no live queue or the queue is full.
bool PostLocked(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Under Lock(): queues work for the thread of q, to be done when its
// WinGetMsg or WinPeekMsg reaches it; false for a dead queue.
bool PostActionLocked(const std::shared_ptr<Queue> &q, std::function<void()> action);
// Under Lock(): posts a mouse message for the pointer's position to the
// capture window or the window under the pointer; false when there is none.
bool PostMouseLocked(ULONG msg);
// Under Lock(): tells the thread of q that it may have something to do.
void Wake(const Queue &q);

// With lk held on Lock(): waits until done() holds, running the sends that
// reach the calling thread's queue meanwhile; false when the deadline passed.
bool WaitServing(std::unique_lock<std::mutex> &lk, const std::function<bool()> &done, RealDeadline deadline);

} // namespace os2emu::pm

#endif
