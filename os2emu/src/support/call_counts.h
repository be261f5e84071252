/*
 * call_counts.h - how often a simulated device was asked each thing (a call,
 * a command, a function), for the test control to read back.  Not
 * thread-safe by itself: the device's own lock guards it.
 */
#ifndef OS2EMU_SUPPORT_CALL_COUNTS_H
#define OS2EMU_SUPPORT_CALL_COUNTS_H

#include <cstdint>
#include <map>

namespace os2emu {

template <typename Key>
class CallCounts {
public:
    void Add(Key key) { ++counts_[key]; }
    uint32_t Of(Key key) const
    {
        auto it = counts_.find(key);
        return it == counts_.end() ? 0 : it->second;
    }
    void Clear() { counts_.clear(); }

private:
    std::map<Key, uint32_t> counts_;
};

} // namespace os2emu

#endif
