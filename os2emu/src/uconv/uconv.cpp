/*
 * uconv.cpp - Unicode conversion objects over iconv: a code-set name of the
 * form "IBM-<n>" becomes iconv's name for code page n, and each object holds
 * one iconv descriptor to native-order UCS-2 behind its own mutex (iconv
 * descriptors keep shift state and are not to be shared unguarded).
 */
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "os2/uconv.h"
#include "os2emu/control_uconv.h"
#include "support/injected_failures.h"

namespace {

// Creates, uses and frees conversion objects that turn bytes of a code set into UCS-2 through
// iconv. A single Registry holds the live objects, the default code page and the failures to
// inject; a handle is looked up in its live set before it is dereferenced. Creation maps the
// code-set name to iconv names and registers the first that opens. Where both mutexes are needed,
// the registry's is taken before the object's, and new code has to keep that order.
struct Object {
    std::mutex m;
    iconv_t cd;
};

struct Registry {
    std::mutex m;
    std::set<Object *> live;
    // The same value as kDefaultCodePage, which os2emu_UconvReset restores.
    uint32_t code_page = 850;
    os2emu::InjectedFailures<int> failures;
};

Registry &R()
{
    // Allocated once and never deleted, so it stays usable while static objects are destroyed at
    // exit.
    static auto *r = new Registry;
    return *r;
}

constexpr uint32_t kDefaultCodePage = 850;

// The ASCII text of a UCS-2 name; false when it holds anything else.
bool Narrow(const UniChar *name, std::string &out)
{
    out.clear();
    // A null name yields an empty string and true, which IconvNames takes as a request for the
    // current code page. Names over 64 characters are refused.
    for (size_t i = 0; name && name[i]; ++i) {
        if (name[i] > 0x7E || i >= 64)
            return false;
        out.push_back(static_cast<char>(name[i]));
    }
    return true;
}

// iconv's candidate names for a code set, tried in order.
std::vector<std::string> IconvNames(const std::string &name, uint32_t code_page)
{
    std::string upper;
    // Folds ASCII case by hand, so the result does not depend on the locale.
    for (char c : name)
        upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    if (upper.empty())
        upper = "IBM-" + std::to_string(code_page);
    if (upper.rfind("IBM-", 0) == 0) {
        const std::string digits = upper.substr(4);
        // An empty list leaves the caller no candidate to open, so "IBM-" or "IBM-85X" ends in
        // ULS_INVALID.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
            return {};
        if (digits == "1208")
            return {"UTF-8"};
        if (digits == "819")
            return {"ISO-8859-1"};
        // "ibm-850" gives "CP850" and then "IBM850".
        return {"CP" + digits, "IBM" + digits};
    }
    return {upper};
}

} // namespace

extern "C" OS2EMU_EXPORT int UniCreateUconvObject(const UniChar *code_set, UconvObject *uobj)
{
    if (!uobj)
        return ULS_INVALID;
    *uobj = nullptr;
    Registry &r = R();
    uint32_t code_page;
    {
        std::lock_guard g(r.m);
        uint32_t rc = 0;
        // Comes before the name is examined, so a call with a bad name also uses up an injected
        // failure. Key 0 is the one os2emu_UconvFailCreate sets.
        if (r.failures.Take(0, rc))
            return static_cast<int>(rc);
        code_page = r.code_page;
    }
    std::string name;
    if (!Narrow(code_set, name))
        return ULS_INVALID;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    for (const std::string &candidate : IconvNames(name, code_page)) {
        // Naming the byte order fixes the output at two little-endian bytes per character.
        cd = iconv_open("UCS-2LE", candidate.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1))
            break;
    }
    if (cd == reinterpret_cast<iconv_t>(-1))
        return ULS_INVALID;
    auto *obj = new (std::nothrow) Object;
    if (!obj) {
        // No object owns the descriptor yet, so it has to be closed here.
        iconv_close(cd);
        return ULS_NOMEMORY;
    }
    obj->cd = cd;
    std::lock_guard g(r.m);
    r.live.insert(obj);
    *uobj = obj;
    return ULS_SUCCESS;
}

extern "C" OS2EMU_EXPORT int UniUconvToUcs(UconvObject uobj, void **inbuf, size_t *inbytesleft, UniChar **ucsbuf,
                                           size_t *ucsleft, size_t *subst)
{
    Registry &r = R();
    Object *obj = static_cast<Object *>(uobj);
    // Null buffers are accepted when there is no input to convert.
    if (!inbuf || !inbytesleft || !ucsbuf || !ucsleft || (*inbytesleft && (!*inbuf || !*ucsbuf)))
        return ULS_INVALID;
    // The object is held before the registry is let go, so a free from
    // another thread waits for this conversion instead of pulling it away.
    std::unique_lock<std::mutex> held;
    {
        std::lock_guard g(r.m);
        // Compares the pointer value alone, so a freed or foreign handle is rejected without being
        // read.
        if (!r.live.count(obj))
            return ULS_BADOBJECT;
        held = std::unique_lock<std::mutex>(obj->m);
    }
    if (subst)
        *subst = 0;
    auto *in = static_cast<char *>(*inbuf);
    auto *out = reinterpret_cast<char *>(*ucsbuf);
    // The caller counts characters and iconv counts bytes: room for 10 is passed as 20 and halved
    // again at the end.
    size_t in_left = *inbytesleft, out_left = *ucsleft * sizeof(UniChar);
    int rc = ULS_SUCCESS;
    while (in_left > 0) {
        // iconv moves the pointers and counts even when it fails, so the cases below resume
        // exactly where it stopped.
        if (iconv(obj->cd, &in, &in_left, &out, &out_left) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            rc = ULS_BUFFERFULL;
            break;
        }
        if (errno == EILSEQ) {
            // The bad byte stays unread when its replacement does not fit, so the caller can go on
            // with a fresh buffer.
            if (out_left < sizeof(UniChar)) {
                rc = ULS_BUFFERFULL;
                break;
            }
            const UniChar replacement = 0xFFFD;
            std::memcpy(out, &replacement, sizeof replacement);
            out += sizeof replacement;
            out_left -= sizeof replacement;
            // Skips one byte and tries again: in UTF-8, "A", 0xFF, "B" becomes A, U+FFFD, B with
            // *subst at 1.
            ++in;
            --in_left;
            if (subst)
                ++*subst;
            continue;
        }
        // The partial character is left in the input: UTF-8 ending in E2 82 returns with
        // *inbytesleft at 2, for the caller to complete.
        rc = ULS_ILLEGALSEQUENCE; // EINVAL: the input ends inside a character
        break;
    }
    *inbuf = in;
    *inbytesleft = in_left;
    *ucsbuf = reinterpret_cast<UniChar *>(out);
    *ucsleft = out_left / sizeof(UniChar);
    return rc;
}

extern "C" OS2EMU_EXPORT int UniFreeUconvObject(UconvObject uobj)
{
    Registry &r = R();
    Object *obj = static_cast<Object *>(uobj);
    {
        std::lock_guard g(r.m);
        // Once out of the live set the object can be neither found by a new conversion nor freed
        // twice.
        if (!r.live.erase(obj))
            return ULS_BADOBJECT;
        // Waits for a conversion that already holds the object, then unlocks at the end of the
        // block, before delete destroys the mutex.
        std::lock_guard wait_for_conversion(obj->m);
    }
    iconv_close(obj->cd);
    delete obj;
    return ULS_SUCCESS;
}

extern "C" OS2EMU_EXPORT void os2emu_UconvSetCodePage(uint32_t code_page)
{
    Registry &r = R();
    std::lock_guard g(r.m);
    // Matters to later creations with an empty name; existing objects keep their descriptor.
    r.code_page = code_page;
}

extern "C" OS2EMU_EXPORT uint32_t os2emu_UconvCodePage(void)
{
    Registry &r = R();
    std::lock_guard g(r.m);
    return r.code_page;
}

extern "C" OS2EMU_EXPORT void os2emu_UconvFailCreate(int rc, int times)
{
    Registry &r = R();
    std::lock_guard g(r.m);
    r.failures.Set(0, static_cast<uint32_t>(rc), times);
}

extern "C" OS2EMU_EXPORT int os2emu_UconvObjects(void)
{
    Registry &r = R();
    std::lock_guard g(r.m);
    return static_cast<int>(r.live.size());
}

extern "C" OS2EMU_EXPORT void os2emu_UconvReset(void)
{
    Registry &r = R();
    std::lock_guard g(r.m);
    // Live objects are left alone and can still be used and freed.
    r.code_page = kDefaultCodePage;
    r.failures.Clear();
}
