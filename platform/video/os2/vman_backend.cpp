/*
 * vman_backend.cpp - the screen driven through the video manager: the modes
 * its chain of adapters offers, full-screen mode switches and back, copies of
 * surface rectangles with its bit-blit command, clearing the screen and the
 * hardware palette.
 *
 * It does not scale: a window shows the surface 1:1 (the window thread clips
 * the rectangles to the visible region first).  One connection per process;
 * an exit-list routine puts the desktop mode back when the process ends,
 * also after a crash.  Mode switches run in a critical section at
 * time-critical priority, so nothing of the process draws meanwhile; what
 * they need is allocated before the other threads are held there.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "os2/dos_exitlist.h"
#include "os2/pm_gre.h"
#include "os2/vman.h"
#include "platform/video/os2/backend_geometry.h"
#include "platform/video/os2/ini_settings.h"
#include "platform/video/os2/os2_video_data.h"
#include "qel_error.h"

namespace {

// Drives the screen by numbered commands to the video manager's entry point, which Init loads and
// Done lets go. QueryModes turns the manager's adapter chain into mode records, whose sizes and
// line lengths later describe the screen to SetMode and Update. SetMode enters a mode when given
// one and returns to the desktop's when given null; the exit routine uses the second form. Drawing
// is bracketed by a hardware request and its release. The connection and the saved desktop mode
// are shared by the whole process.
constexpr ULONG kNoSavedMode = 0xFFFFFFFFu;
constexpr ULONG kLineFlags = 0x402E;
constexpr ULONG kBlitFlags = 0x104;

// The exit routine is handed no driver record, so what it needs has to live at file scope.
HMODULE g_module = 0;
PFNVMIENTRY g_entry = nullptr;
ULONG g_connection = 0;
// Whether a mode switch also suspends and resumes the screen through the graphics engine; read
// from the settings in Init.
int g_gre_calls = 0;
// Doubles as the state of SetMode: kNoSavedMode means that no switched mode is in force, any other
// value is the mode id to go back to.
ULONG g_saved_desktop = kNoSavedMode;

// Zero is success. With no entry point loaded the answer is 1, so calls before Init or after Done
// fail without doing anything.
ULONG Vmi(ULONG command, void *in, void *out) { return g_entry != nullptr ? g_entry(0, command, in, out) : 1; }

void PointerVisible(bool show)
{
    VMI_POINTERVIS in{sizeof(VMI_POINTERVIS), show ? 1u : 0u};
    Vmi(VMI_CMD_POINTERVISIBLE, &in, nullptr);
}

bool QueryCurrentMode(VMI_MODEINFO &mode)
{
    mode = VMI_MODEINFO{};
    mode.ulLength = sizeof mode;
    return Vmi(VMI_CMD_QUERYCURRENTMODE, nullptr, &mode) == 0;
}

// The desktop window of the calling thread's anchor block, or 0.
HWND DesktopWindow()
{
    HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
    return hab != NULLHANDLE ? WinQueryDesktopWindow(hab, NULLHANDLE) : NULLHANDLE;
}

VMI_BITMAPDESC ScreenBitmap(const QEL_Os2Mode *mode)
{
    VMI_BITMAPDESC b{};
    b.ulLength = sizeof b;
    b.ulType = VMI_BMAP_SCREEN;
    b.ulWidth = mode->rect.w;
    b.ulHeight = mode->rect.h;
    // Undoes the 15-bit marking of QueryModes, since such a pixel still occupies 16 bits.
    b.ulBpp = static_cast<ULONG>(mode->bpp == 15 ? 16 : mode->bpp);
    b.ulScanLineBytes = static_cast<ULONG>(mode->bytes_per_line);
    // For the screen this field carries the connection handle, not an address.
    b.pBits = reinterpret_cast<PVOID>(static_cast<uintptr_t>(g_connection));
    return b;
}

// Palette entries (blue, green, red, 0) for colours first.. of at most 256;
// the count converted goes to *n.
bool PaletteEntries(int first, int count, const QEL_Color *colors, std::vector<BYTE> &entries, int *n)
{
    *n = std::min(count, 256 - first);
    // With first 250 and count 10, *n is 6 and colors[0] to colors[5] are read; colors[0] belongs
    // to entry first. The caller must keep first within 0 to 255.
    try {
        entries.assign(static_cast<size_t>(*n) * 4, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int i = 0; i < *n; ++i) {
        entries[size_t(i) * 4 + 0] = colors[i].b;
        entries[size_t(i) * 4 + 1] = colors[i].g;
        entries[size_t(i) * 4 + 2] = colors[i].r;
    }
    return true;
}

bool SendPalette(int first, int n, std::vector<BYTE> &entries)
{
    VMI_PALETTEINFO info{sizeof(VMI_PALETTEINFO), VMI_PALETTE_BGR0, static_cast<ULONG>(first),
                         static_cast<ULONG>(n), entries.data()};
    return Vmi(VMI_CMD_PALETTE, &info, nullptr) == 0;
}

// Declared ahead because Init registers it, while its body needs SetMode.
void APIENTRY ExitRoutine(ULONG);

// Returns 1 on success, or 0 after letting go of the module if it was loaded. A null data makes
// the call a probe, which closes its connection at once and neither stores a handle nor registers
// the exit routine.
int Init(QEL_Os2VideoData *data)
{
    HMODULE module = 0;
    char fail[64];
    if (DosLoadModule(fail, sizeof fail, "VMAN", &module) != 0)
        return 0;
    PFN entry = nullptr;
    if (DosQueryProcAddr(module, 0, "VMIEntry", &entry) != 0) {
        DosFreeModule(module);
        return 0;
    }
    // Set before the first command, because Vmi goes through g_entry.
    g_module = module;
    g_entry = reinterpret_cast<PFNVMIENTRY>(reinterpret_cast<void (*)()>(entry));
    VMI_INITINFO out{sizeof(VMI_INITINFO), 0};
    if (Vmi(VMI_CMD_INIT, nullptr, &out) != 0) {
        DosFreeModule(module);
        g_module = 0;
        g_entry = nullptr;
        return 0;
    }
    if (data == nullptr) {
        // A probe: the module stays loaded.
        Vmi(VMI_CMD_TERMINATE, nullptr, nullptr);
        return 1;
    }
    g_connection = out.hConnection;
    g_gre_calls = QEL_IniGetBool("GreCalls", 0);
    DosExitList(EXLST_ADD | 0x9900, ExitRoutine);
    return 1;
}

void Done(QEL_Os2VideoData *data)
{
    // Showing the pointer and ending the connection both need the entry point, so they come before
    // the module is freed and g_entry cleared.
    PointerVisible(true);
    if (g_connection != 0 && (data == nullptr || !data->process_type_changed))
        Vmi(VMI_CMD_TERMINATE, nullptr, nullptr);
    if (g_module != 0)
        DosFreeModule(g_module);
    g_module = 0;
    g_entry = nullptr;
    // A zero connection also makes the exit routine pass over its mode switch.
    g_connection = 0;
}

void FreeModes(QEL_Os2VideoData *data)
{
    QEL_Os2FreeModes(&data->modes, data->depth_lists);
    // It pointed into the list just freed.
    data->desktop_mode = nullptr;
}

// Finds the desktop mode by comparing each record's id with that of the mode now in force.
// Failures from the chain walk onward free whatever was built, so the caller is left with empty
// lists and 0.
int QueryModes(QEL_Os2VideoData *data)
{
    VMI_MODEINFO current;
    if (!QueryCurrentMode(current)) {
        QEL_SetError("Could not query desktop video mode.");
        return 0;
    }
    VMI_CHAINQUERY chain{sizeof(VMI_CHAINQUERY), nullptr};
    const ULONG rc = Vmi(VMI_CMD_QUERYCHAININFO, nullptr, &chain);
    if (rc != 0) {
        QEL_SetError("pfnVMIEntry(,VMI_CMD_QUERYCHAININFO,,), rc = %u", rc);
        return 0;
    }
    for (const VMI_CHAININFO *c = chain.pChain; c != nullptr; c = c->pNext) {
        for (const VMI_DEVICEINFO *d = c->pDevices; d != nullptr; d = d->pNext) {
            const auto *record = reinterpret_cast<const uint8_t *>(d->pModes);
            for (ULONG i = 0; i < d->ulModeCount && record != nullptr; ++i) {
                const auto *info = reinterpret_cast<const VMI_MODEINFO *>(record);
                auto *m = static_cast<QEL_Os2Mode *>(std::calloc(1, sizeof(QEL_Os2Mode)));
                if (m == nullptr) {
                    QEL_Error(QEL_ERR_NOMEM);
                    FreeModes(data);
                    return 0;
                }
                m->id = info->ulModeId;
                m->rect = QEL_Rect{0, 0, info->usWidth, info->usHeight};
                // A 16-bit mode with 0x8000 (32768) colours is filed as 15 bits; one with 65536
                // colours stays at 16.
                m->bpp = (info->ulBpp == 16 && info->ulColors == 0x8000) ? 15 : static_cast<int>(info->ulBpp);
                m->bytes_per_line = static_cast<int>(info->ulScanLineBytes);
                m->fourcc = info->fccColorEncoding;
                // At the head: the list runs in reverse chain order.
                m->next = data->modes;
                data->modes = m;
                // Should several records carry this id, the last one read is kept.
                if (m->id == current.ulModeId)
                    data->desktop_mode = m;
                if (info->ulLength < sizeof(VMI_MODEINFO))
                    break; // a record too short to step over safely
                // Steps by the record's own length rather than by sizeof, so longer records are
                // crossed correctly.
                record += info->ulLength;
            }
        }
    }
    if (data->desktop_mode == nullptr) {
        QEL_SetError("Current video mode not found");
        FreeModes(data);
        return 0;
    }
    if (!QEL_Os2BuildDepthLists(data->modes, data->depth_lists)) {
        QEL_Error(QEL_ERR_NOMEM);
        FreeModes(data);
        return 0;
    }
    return 1;
}

// What a switch into a mode needs, made before the critical section.
struct SwitchPlan {
    VMI_BITMAPDESC screen{};
    std::vector<VMI_LINE> lines;
    VMI_PMRECT whole{};
    std::vector<BYTE> palette;
    int palette_count = 0;
    // Set when there is a surface to show; otherwise only the screen description is filled in.
    bool clear = false;
};

// False means that memory ran out. SetMode then still switches, but leaves out the clearing and
// the palette.
bool PlanSwitch(QEL_Os2VideoData *data, const QEL_Os2Mode *mode, SwitchPlan &plan)
{
    plan.screen = ScreenBitmap(mode);
    plan.clear = data != nullptr && data->surface != nullptr;
    if (!plan.clear)
        return true;
    plan.whole = VMI_PMRECT{0, 0, mode->rect.w, mode->rect.h};
    try {
        plan.lines.resize(mode->rect.h);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // The end points are inclusive: a mode 640 wide gets lines from 0 to 639.
    for (int y = 0; y < mode->rect.h; ++y)
        plan.lines[static_cast<size_t>(y)] = VMI_LINE{0, y, mode->rect.w - 1, y};
    // A surface without a palette leaves palette_count at 0, and SetMode then sends none.
    const QEL_Palette *pal = data->surface->format->palette;
    if (pal != nullptr && !PaletteEntries(0, pal->ncolors, pal->colors, plan.palette, &plan.palette_count))
        return false;
    return true;
}

// One line of colour 0 per row, while the hardware is ours.
void ClearScreen(SwitchPlan &plan)
{
    VMI_HWREQUEST req{sizeof(VMI_HWREQUEST), 1, 1, &plan.whole};
    if (Vmi(VMI_CMD_REQUESTHW, &req, nullptr) != 0)
        return;
    for (VMI_LINE &line : plan.lines) {
        VMI_LINEPACKET packet{sizeof(VMI_LINEPACKET), kLineFlags, 0, &plan.screen, 1, &line};
        // Leaves the loop, not the function, so that the hardware is still released below.
        if (Vmi(VMI_CMD_LINE, &packet, nullptr) != 0)
            break;
    }
    // The same request record with fRequest 0 gives the hardware back.
    req.fRequest = 0;
    Vmi(VMI_CMD_REQUESTHW, &req, nullptr);
}

// Returns 0 for entering a mode while one is in force and for going back when none is. Moving
// between two full-screen modes therefore takes a call with null in between.
int SetMode(QEL_Os2VideoData *data, const QEL_Os2Mode *mode)
{
    const bool in_force = g_saved_desktop != kNoSavedMode;
    if ((mode != nullptr && in_force) || (mode == nullptr && !in_force))
        return 0;

    PTIB tib = nullptr;
    DosGetInfoBlocks(&tib, nullptr);
    // Kept so that the thread's own priority can be put back at the end; regular class at level 0
    // stands in when no thread block is had.
    const ULONG priority = tib != nullptr ? tib->tib_ptib2->tib2_ulpri : (PRTYC_REGULAR << 8);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, PRTYD_MAXIMUM, 0);

    const HWND desktop = DesktopWindow();
    VMI_MODEINFO current;
    if (mode != nullptr && QueryCurrentMode(current)) {
        SwitchPlan plan;
        const bool planned = PlanSwitch(data, mode, plan);
        // Recorded before the switch, so that the exit routine can go back even if the process
        // ends halfway through.
        g_saved_desktop = current.ulModeId;
        DosEnterCritSec();
        // Window updates are locked, the pointer hidden and the engine suspended before the mode
        // changes, so that none of them draws with the old screen layout.
        WinLockWindowUpdate(HWND_DESKTOP, HWND_DESKTOP);
        PointerVisible(false);
        if (g_gre_calls)
            Gre32Entry3(desktop, 0, GRE_FN_SUSPEND_SCREEN);
        // A local copy, since Vmi takes a pointer to non-const data and the mode record is const.
        ULONG id = mode->id;
        Vmi(VMI_CMD_SETMODE, &id, nullptr);
        if (plan.clear && planned) {
            ClearScreen(plan);
            if (plan.palette_count > 0)
                SendPalette(0, plan.palette_count, plan.palette);
        }
        DosExitCritSec();
    } else if (mode == nullptr) {
        // The way back runs in the opposite order: the desktop mode first, then the engine, the
        // pointer and last the window updates, which would otherwise draw into the wrong mode.
        DosEnterCritSec();
        ULONG id = g_saved_desktop;
        Vmi(VMI_CMD_SETMODE, &id, nullptr);
        if (g_gre_calls)
            Gre32Entry5(desktop, 0, 0, 0, GRE_FN_RESUME_SCREEN);
        PointerVisible(true);
        WinLockWindowUpdate(HWND_DESKTOP, NULLHANDLE);
        DosExitCritSec();
        // From here a further call with null returns 0, so the exit routine does nothing after an
        // ordinary return to the desktop.
        g_saved_desktop = kNoSavedMode;
    }
    // Splits the saved word into class and level: 0x021F gives class 2 and level 31.
    DosSetPriority(PRTYS_THREAD, (priority >> 8) & 0xFF, static_cast<LONG>(priority & 0xFF), 0);
    return 1;
}

void APIENTRY ExitRoutine(ULONG)
{
    // Zero when Done has run. If the desktop mode is already in force, SetMode itself declines.
    if (g_connection != 0) {
        SetMode(nullptr, nullptr);
        // Has the desktop and its windows repainted, as the full-screen picture may have replaced
        // them.
        WinInvalidateRect(HWND_DESKTOP, nullptr, TRUE);
    }
    // An exit-list routine ends with this call instead of returning, so that the next routine in
    // the list gets its turn.
    DosExitList(EXLST_EXIT, nullptr);
}

// Copies count surface rectangles to the screen. They must already be clipped, and the rectangles
// and the layout are turned into screen positions by QEL_VmanComputeBlit.
void Update(QEL_Os2VideoData *data, const QEL_Os2Origin *origin, const QEL_Rect *layout, int count,
            const QEL_Rect *rects)
{
    QEL_Surface *s = data->surface;
    if (s == nullptr || count <= 0)
        return;
    VMI_BITMAPDESC src{sizeof(VMI_BITMAPDESC), VMI_BMAP_MEMORY, static_cast<ULONG>(s->w), static_cast<ULONG>(s->h),
                       s->format->BitsPerPixel, s->pitch, s->pixels};
    // A window lies on a screen in the desktop mode, so data->mode describes the screen only in
    // full screen.
    VMI_BITMAPDESC dst = ScreenBitmap(data->fullscreen_request ? data->mode : data->desktop_mode);

    // All arrays are obtained before the hardware is requested, so running out of memory cannot
    // leave it held.
    std::unique_ptr<QEL_VmanPoint[]> points(new (std::nothrow) QEL_VmanPoint[static_cast<size_t>(count)]);
    std::unique_ptr<QEL_VmanBlitRect[]> dests(new (std::nothrow) QEL_VmanBlitRect[static_cast<size_t>(count)]);
    std::unique_ptr<QEL_VmanRect[]> excluded(new (std::nothrow) QEL_VmanRect[static_cast<size_t>(count)]);
    if (!points || !dests || !excluded) {
        QEL_Error(QEL_ERR_NOMEM);
        return;
    }
    // The geometry record borrows the three arrays, which must outlive the blit.
    QEL_VmanBlitGeometry g{points.get(), dests.get(), excluded.get(), {}, {}};
    if (!QEL_VmanComputeBlit(s->h, origin->x, origin->y, *layout, static_cast<int>(dst.ulHeight), count, rects, &g))
        return;
    // The arrays are passed on by cast, so the types must agree in size and also in the order of
    // their fields.
    static_assert(sizeof(QEL_VmanPoint) == sizeof(VMI_POINT) && sizeof(QEL_VmanBlitRect) == sizeof(VMI_RECT) &&
                  sizeof(QEL_VmanRect) == sizeof(VMI_PMRECT));
    VMI_HWREQUEST req{sizeof(VMI_HWREQUEST), 1, static_cast<ULONG>(count),
                      reinterpret_cast<VMI_PMRECT *>(excluded.get())};
    if (Vmi(VMI_CMD_REQUESTHW, &req, nullptr) != 0)
        return;
    VMI_BLTPACKET blt{};
    blt.ulLength = sizeof blt;
    blt.fsFlags = kBlitFlags;
    // Source points and destination rectangles are paired by index, so this one count covers both
    // arrays.
    blt.ulRectCount = static_cast<ULONG>(count);
    blt.ulRop = VMI_ROP_COPY;
    blt.pSrcBmap = &src;
    blt.pDstBmap = &dst;
    blt.pSrcPoints = reinterpret_cast<VMI_POINT *>(points.get());
    blt.pDstRects = reinterpret_cast<VMI_RECT *>(dests.get());
    blt.pSrcBounds = reinterpret_cast<VMI_PMRECT *>(&g.bound);
    blt.pDstBounds = reinterpret_cast<VMI_PMRECT *>(&g.screen_bound);
    Vmi(VMI_CMD_BITBLT, &blt, nullptr);
    // The release follows whether or not the copy succeeded.
    req.fRequest = 0;
    Vmi(VMI_CMD_REQUESTHW, &req, nullptr);
}

} // namespace

// Returns 1 only when every colour was sent. With first 250 and count 10, six entries are set and
// the result is 0.
int QEL_VmanSetPalette(QEL_Os2VideoData *, int first, int count, const QEL_Color *colors)
{
    if (count == 0)
        return 1;
    // Keeps 256 - first at 1 or more for the conversion.
    if (first < 0 || first >= 256 || count < 0)
        return 0;
    std::vector<BYTE> entries;
    int n = 0;
    if (!PaletteEntries(first, count, colors, entries, &n)) {
        QEL_Error(QEL_ERR_NOMEM);
        return 0;
    }
    return (SendPalette(first, n, entries) && n == count) ? 1 : 0;
}

// Filled by position, so the order must follow QEL_Os2Backend. The leading 0 means no scaling; the
// nulls stand for VisibleRegionChanged, AllocBuffer and FreeBuffer, which this back end does not
// provide.
const QEL_Os2Backend QEL_Os2VmanBackend = {
    0, Init, Done, QueryModes, FreeModes, Update, SetMode, QEL_VmanSetPalette, nullptr, nullptr, nullptr,
};
