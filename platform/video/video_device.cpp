// The current video device.  Until the video core starts a driver there is
// none, which is what surfaces see on a system whose driver offers no display
// memory and no acceleration: every surface lives in system memory.
#include "platform/video/video_device.h"

QEL_VideoDevice *QEL_CurrentVideo = nullptr;
