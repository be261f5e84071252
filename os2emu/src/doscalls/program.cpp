/*
 * program.cpp - the program's path and command line.  The command line lives
 * in one buffer of fixed size, so the pointer in the process information
 * block never moves when a test changes the path.
 */
#include "doscalls/program.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "os2emu/control_doscalls.h"

namespace os2emu::program {
namespace {

constexpr size_t kLineBytes = 16384;

struct Program {
    std::mutex m;
    bool have_real = false;
    std::string real_path;
    std::string override_path;
    bool overridden = false;
    std::string arguments;
    char line[kLineBytes] = {};
};

Program &P()
{
    static auto *p = new Program;
    return *p;
}

void LoadRealLocked(Program &p)
{
    if (p.have_real)
        return;
    p.have_real = true;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    p.real_path.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Arguments after the program's own name, NULs made blanks.
    const size_t first = all.find('\0');
    if (first != std::string::npos && first + 1 < all.size()) {
        p.arguments = all.substr(first + 1);
        while (!p.arguments.empty() && p.arguments.back() == '\0')
            p.arguments.pop_back();
        for (char &c : p.arguments)
            if (c == '\0')
                c = ' ';
    }
}

const std::string &PathLocked(Program &p)
{
    LoadRealLocked(p);
    return p.overridden ? p.override_path : p.real_path;
}

void RebuildLineLocked(Program &p)
{
    const std::string &path = PathLocked(p);
    std::memset(p.line, 0, sizeof p.line);
    // Room for the path's zero and the two final zeros.
    const size_t path_len = std::min(path.size(), kLineBytes - 3);
    std::memcpy(p.line, path.data(), path_len);
    const size_t room = kLineBytes - path_len - 3;
    std::memcpy(p.line + path_len + 1, p.arguments.data(), std::min(p.arguments.size(), room));
}

} // namespace

std::string Path()
{
    Program &p = P();
    std::lock_guard g(p.m);
    return PathLocked(p);
}

char *CommandLine()
{
    Program &p = P();
    std::lock_guard g(p.m);
    if (p.line[0] == '\0')
        RebuildLineLocked(p);
    return p.line;
}

} // namespace os2emu::program

extern "C" OS2EMU_EXPORT void os2emu_SetProgramPath(const char *path)
{
    using namespace os2emu::program;
    Program &p = P();
    std::lock_guard g(p.m);
    p.overridden = path != nullptr;
    p.override_path = path ? path : "";
    RebuildLineLocked(p);
}
