/*
 * injected_failures.h - the failures that a test asks a simulated device to
 * answer with: per call (or command, or function), a return code and how
 * many of the next calls get it (-1: every call until changed).  Not
 * thread-safe by itself: the device's own lock guards it.
 */
#ifndef OS2EMU_SUPPORT_INJECTED_FAILURES_H
#define OS2EMU_SUPPORT_INJECTED_FAILURES_H

#include <cstdint>
#include <map>

namespace os2emu {

template <typename Key>
class InjectedFailures {
public:
    void Set(Key key, uint32_t rc, int times)
    {
        if (times == 0)
            due_.erase(key);
        else
            due_[key] = Due{rc, times};
    }

    // True, with the code, when this call is to fail.
    bool Take(Key key, uint32_t &rc)
    {
        auto it = due_.find(key);
        if (it == due_.end())
            return false;
        rc = it->second.rc;
        if (it->second.times > 0 && --it->second.times == 0)
            due_.erase(it);
        return true;
    }

    void Clear() { due_.clear(); }

private:
    struct Due {
        uint32_t rc;
        int times;
    };
    std::map<Key, Due> due_;
};

} // namespace os2emu

#endif
