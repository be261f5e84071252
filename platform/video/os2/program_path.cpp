/*
 * program_path.cpp - the running program's full path name, which names the
 * window and picks the settings lines that apply.
 */
#include "platform/video/os2/ini_settings.h"

bool QEL_Os2ProgramPath(char *buffer, size_t size)
{
    if (size > 0)
        buffer[0] = '\0';
    return false;
}
