/*
 * program.h - the running program as the Control Program shows it: its
 * module handle, its full path (the real executable's unless a test set
 * another) and its command line.
 */
#ifndef OS2EMU_DOSCALLS_PROGRAM_H
#define OS2EMU_DOSCALLS_PROGRAM_H

#include <string>

#include "os2/dos_modules.h"

namespace os2emu::program {

// The program's own module; no loaded module ever gets this handle.
inline constexpr HMODULE kModule = 0x7E000001;

std::string Path();

// The command line in the process information block's form: the path, a
// zero, the arguments separated by blanks, two zeros.  The storage stays
// put while the process lives.
char *CommandLine();

} // namespace os2emu::program

#endif
