// The runtime's module entry for this library: QEL_DllInitTerm runs when the
// library is loaded and when it is unloaded.  The static form of the library
// is linked with --undefined for the entry object, so programs that link it
// run the entry too.
#include "os2/runtime.h"
#include "platform/core/startup.h"

OS2EMU_MODULE_INITTERM(QEL_DllInitTerm)
