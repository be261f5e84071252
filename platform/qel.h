/*
 * qel.h - the public interface of qel12, the multimedia platform layer.
 *
 * Include this one header; it brings in every family of the library.
 */
#ifndef QEL_H
#define QEL_H

#include "qel_begin.h"
#include "qel_main.h"
#include "qel_error.h"
#include "qel_rwops.h"
#include "qel_thread.h"
#include "qel_timer.h"
#include "qel_stdlib.h"
#include "qel_audio.h"
#include "qel_cdrom.h"
#include "qel_video.h"
#include "qel_keysym.h"
#include "qel_keyboard.h"
#include "qel_mouse.h"
#include "qel_events.h"
#include "qel_cursor.h"
#include "qel_joystick.h"
#include "qel_overlay.h"

#endif
