// The OpenGL entry points.  No display driver of this system offers OpenGL,
// so each fails the way its slot's absence calls for; the attributes are still
// kept so that a program that sets them before asking for a mode runs on.
#include "platform/video/video_device.h"
#include "qel_error.h"

namespace {

// Shared gate of the entry points that need a device: the error text is set here, so a caller that
// gets null only has to return its own failure value.
QEL_VideoDevice *RunningDevice()
{
    if (!QEL_CurrentVideo)
        QEL_SetError("Video subsystem has not been initialized");
    return QEL_CurrentVideo;
}

} // namespace

extern "C" QEL_EXPORT int QEL_GL_LoadLibrary(const char *path)
{
    QEL_VideoDevice *device = RunningDevice();
    if (!device)
        return -1;
    if (!device->LoadGLLibrary) {
        QEL_SetError("No dynamic GL support in video driver");
        return -1;
    }
    return device->LoadGLLibrary(device, path);
}

extern "C" QEL_EXPORT void *QEL_GL_GetProcAddress(const char *proc)
{
    QEL_VideoDevice *device = RunningDevice();
    if (!device)
        return nullptr;
    if (!device->GetGLProcAddress) {
        QEL_SetError("No dynamic GL support in video driver");
        return nullptr;
    }
    // Start-up zeroes gl_loaded, so a lookup is refused until it becomes non-zero, even when the
    // driver fills the slot.
    if (!device->gl_loaded) {
        QEL_SetError("No GL driver has been loaded");
        return nullptr;
    }
    return device->GetGLProcAddress(device, proc);
}

extern "C" QEL_EXPORT int QEL_GL_SetAttribute(QEL_GLattr attr, int value)
{
    QEL_VideoDevice *device = RunningDevice();
    if (!device)
        return -1;
    // The attribute is used directly as an index into gl_attributes: 0 to 16 are stored, -1 and 17
    // are refused. The value itself is not checked, and the next video start puts the defaults
    // back.
    const int n = static_cast<int>(attr);
    if (n < 0 || n >= QEL_GL_ATTRIBUTE_COUNT) {
        QEL_SetError("Unknown OpenGL attribute");
        return -1;
    }
    device->gl_attributes[n] = value;
    return 0;
}

extern "C" QEL_EXPORT int QEL_GL_GetAttribute(QEL_GLattr attr, int *value)
{
    QEL_VideoDevice *device = RunningDevice();
    if (device && device->GetGLAttribute)
        return device->GetGLAttribute(device, static_cast<int>(attr), value);
    // Reached without a device or without the slot; the kept attributes are not consulted, so the
    // caller reads 0 whatever was set.
    if (value)
        *value = 0;
    // Without a device, RunningDevice has already set the error, which must not be overwritten.
    if (device)
        QEL_SetError("GL_GetAttribute not supported");
    return -1;
}

extern "C" QEL_EXPORT void QEL_GL_SwapBuffers(void)
{
    QEL_VideoDevice *device = RunningDevice();
    if (!device)
        return;
    // The screen made at video start has no flags, so a swap before an OpenGL mode is set ends in
    // the error.
    if (device->screen && (device->screen->flags & QEL_SURFACE_OPENGL) && device->SwapGLBuffers)
        device->SwapGLBuffers(device);
    else
        QEL_SetError("OpenGL video mode has not been set");
}

extern "C" QEL_EXPORT void QEL_GL_UpdateRects(int, QEL_Rect *) {}
extern "C" QEL_EXPORT void QEL_GL_Lock(void) {}
extern "C" QEL_EXPORT void QEL_GL_Unlock(void) {}
