/*
 * dls_error.h - where the DLS reader puts its texts.  One function, so that
 * the reader does not care whether the sound library's per-thread error is
 * there to receive them.
 */
#ifndef QEL_SOUND_MIDI_DLS_ERROR_H
#define QEL_SOUND_MIDI_DLS_ERROR_H

void dls_set_error(const char *text);

#endif
