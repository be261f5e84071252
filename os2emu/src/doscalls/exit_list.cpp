/*
 * exit_list.cpp - the process's exit list.  The routines are taken out one
 * at a time, lowest order first, and called without the list's lock held, so
 * that a routine may add, remove or end (EXLST_EXIT) without deadlock, and
 * one that adds another runs it in its turn.  The list runs once, at exit()
 * (registered when the first routine is added) or when a test asks.
 */
#include <cstdlib>
#include <mutex>
#include <vector>

#include "os2/dos_exitlist.h"
#include "os2/os2_errors.h"
#include "os2emu/control_doscalls.h"

namespace {

struct Routine {
    uint32_t order;
    uint64_t seq;
    PFNEXITLIST fn;
};

struct ExitList {
    std::mutex m;
    std::vector<Routine> routines;
    uint64_t next_seq = 0;
    bool registered = false;
    int running = 0; // threads inside the running of the list
};

ExitList &L()
{
    static auto *l = new ExitList;
    return *l;
}

int RunAll()
{
    ExitList &l = L();
    int ran = 0;
    {
        std::lock_guard g(l.m);
        ++l.running;
    }
    for (;;) {
        PFNEXITLIST fn = nullptr;
        {
            std::lock_guard g(l.m);
            auto next = l.routines.end();
            for (auto it = l.routines.begin(); it != l.routines.end(); ++it)
                if (next == l.routines.end() || it->order < next->order ||
                    (it->order == next->order && it->seq < next->seq))
                    next = it;
            if (next == l.routines.end()) {
                --l.running;
                return ran;
            }
            fn = next->fn;
            l.routines.erase(next);
        }
        fn(TC_EXIT);
        ++ran;
    }
}

void RunAtExit() { RunAll(); }

} // namespace

extern "C" OS2EMU_EXPORT APIRET DosExitList(ULONG order_code, PFNEXITLIST fn)
{
    ExitList &l = L();
    std::lock_guard g(l.m);
    switch (order_code & 0xFF) {
    case EXLST_ADD: {
        if (!fn || (order_code & 0xFFFF0000u))
            return ERROR_INVALID_PARAMETER;
        std::erase_if(l.routines, [fn](const Routine &r) { return r.fn == fn; });
        l.routines.push_back(Routine{(order_code >> 8) & 0xFF, l.next_seq++, fn});
        if (!l.registered) {
            l.registered = true;
            std::atexit(RunAtExit);
        }
        return NO_ERROR;
    }
    case EXLST_REMOVE:
        if (order_code != EXLST_REMOVE || std::erase_if(l.routines, [fn](const Routine &r) { return r.fn == fn; }) == 0)
            return ERROR_INVALID_PARAMETER;
        return NO_ERROR;
    case EXLST_EXIT:
        return order_code == EXLST_EXIT && l.running > 0 ? NO_ERROR : ERROR_INVALID_FUNCTION;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

extern "C" OS2EMU_EXPORT int os2emu_RunExitList(void) { return RunAll(); }
