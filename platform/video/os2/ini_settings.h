// ini_settings.h - the display driver's per-program settings from "qel.ini".
//
// The settings are read when video starts (the driver list probes its
// entries), kept while video runs and dropped when it stops, so every start
// reads the files again.  On this port the files are "$HOME/qel.ini" and
// "qel.ini" in the program's directory, the program path is the
// executable's real path, and its name and directory split at the last '\' or
// '/'.  Everything here runs on the thread that starts and stops video.
#ifndef QEL_VIDEO_OS2_INI_SETTINGS_H
#define QEL_VIDEO_OS2_INI_SETTINGS_H

#include <cstddef>
#include <cstdio>

// Reads both files unless the settings are loaded already.
void QEL_IniLoad();
// Drops every pair and clears the loaded flag.
void QEL_IniFree();
// The value of key (compared without regard to case), or null.
const char *QEL_IniGetValue(const char *key);
// 1 for a value that starts with '1', 'Y' or 'y' or equals "on"; 0 for any
// other value; def when the key is missing.
int QEL_IniGetBool(const char *key, int def);
// 1 when the key exists and its value equals text without regard to case.
int QEL_IniValueIs(const char *key, const char *text);

// Takes the items of the first line of the file at path whose pattern matches
// program_path (a full path; a pattern without a directory separator is
// matched against the part after the last one).
void QEL_IniParseFile(const char *path, const char *program_path);
// The same over an open stream.
void QEL_IniParseStream(std::FILE *f, const char *program_path);
// Case-insensitive wildcard match: '?' is any one character, '*' any run.
int QEL_IniMatchName(const char *name, size_t name_len, const char *pattern, size_t pattern_len);

// QEL_IniLoad with the home directory (null: unset) and program path given;
// marks the settings loaded.  QEL_IniLoad asks the system for both.
void QEL_IniLoadFrom(const char *home, const char *program_path);

// The program's full path name (at most size - 1 characters); false when the
// system does not say or it does not fit.
bool QEL_Os2ProgramPath(char *buffer, size_t size);
// The part of path after its last '\' or '/'.
const char *QEL_Os2FileNamePart(const char *path);

#endif
