// The display driver's entries into the bootstrap list, until the driver is
// built: neither back end is available and neither makes a device.
#include "platform/video/video_internal.h"

int QEL_DiveAvailable(void) { return 0; }
QEL_VideoDevice *QEL_DiveCreate(int) { return nullptr; }
int QEL_VmanAvailable(void) { return 0; }
QEL_VideoDevice *QEL_VmanCreate(int) { return nullptr; }
