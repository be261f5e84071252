/*
 * qel_audio.h - reserved for the audio family of qel12.
 */
#ifndef QEL_AUDIO_H
#define QEL_AUDIO_H

#include "qel_begin.h"

#endif
