/*
 * program_path.cpp - the running program's full path name, which names the
 * window and picks the settings lines that apply.
 */
#include "platform/video/os2/ini_settings.h"

#include "os2/os2.h"

bool QEL_Os2ProgramPath(char *buffer, size_t size)
{
    if (size == 0)
        return false;
    buffer[0] = '\0';
    PPIB pib = nullptr;
    if (DosGetInfoBlocks(nullptr, &pib) != 0 || pib == nullptr)
        return false;
    if (DosQueryModuleName(pib->pib_hmte, static_cast<ULONG>(size), buffer) != 0) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}
