/*
 * qel_video.h - reserved for the video family of qel12.
 */
#ifndef QEL_VIDEO_H
#define QEL_VIDEO_H

#include "qel_begin.h"

#endif
