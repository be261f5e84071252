/*
 * qel_cdrom.h - reserved for the cdrom family of qel12.
 */
#ifndef QEL_CDROM_H
#define QEL_CDROM_H

#include "qel_begin.h"

#endif
