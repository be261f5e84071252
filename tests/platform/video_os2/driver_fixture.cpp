// The recording back ends and the fixture that starts video over them.
#include "platform/video_os2/driver_fixture.h"

#include <cstdlib>

#include "platform/video/os2/os2_mode.h"

namespace qeltest {

namespace {

// Create receives only an index, so the back end reaches it through this variable, which must be
// set before QEL_Init.
const QEL_Os2Backend *g_backend = nullptr;

// Adds the mode at the head of data->modes, so the list runs in reverse order of the calls. Fields
// not set here stay zero from calloc.
QEL_Os2Mode *NewMode(QEL_Os2VideoData *data, uint32_t id, int w, int h, int bpp, const char (&code)[5])
{
    auto *m = static_cast<QEL_Os2Mode *>(std::calloc(1, sizeof(QEL_Os2Mode)));
    m->id = id;
    m->rect = QEL_Rect{0, 0, uint16_t(w), uint16_t(h)};
    m->bpp = bpp;
    // Bits are rounded up to whole bytes: 640 pixels at 32 bits take 2560 bytes.
    m->bytes_per_line = w * ((bpp + 7) / 8);
    m->fourcc = QEL_Os2Fourcc(code);
    m->next = data->modes;
    data->modes = m;
    return m;
}

int Init(QEL_Os2VideoData *) { return 1; }
void Done(QEL_Os2VideoData *) {}

int QueryModes(QEL_Os2VideoData *data)
{
    NewMode(data, 1, 640, 480, 8, "LUT8");
    NewMode(data, 2, 800, 600, 8, "LUT8");
    NewMode(data, 3, 640, 480, 32, "BGR4");
    NewMode(data, 4, 800, 600, 32, "BGR4");
    // The desktop mode is also a member of the list, so desktop_mode is a second pointer to it and
    // not a separate allocation. The depth lists are built last, once every mode is in.
    data->desktop_mode = NewMode(data, 0, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
                                 WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 32, "BGR4");
    QEL_Os2BuildDepthLists(data->modes, data->depth_lists);
    return 1;
}

void FreeModes(QEL_Os2VideoData *data) { QEL_Os2FreeModes(&data->modes, data->depth_lists); }

// Everything is copied, so a record stays valid after the caller's rectangles are gone. The lock
// is needed because the driver's window thread and the test may use the log at the same time.
void Update(QEL_Os2VideoData *, const QEL_Os2Origin *origin, const QEL_Rect *layout, int count,
            const QEL_Rect *rects)
{
    std::lock_guard<std::mutex> g(Log().lock);
    Log().updates.push_back({*origin, *layout, std::vector<QEL_Rect>(rects, rects + count)});
}

// Keeps the pointer itself, so a test can compare it with the driver's modes, but must not follow
// it after FreeModes.
int SetMode(QEL_Os2VideoData *, const QEL_Os2Mode *mode)
{
    std::lock_guard<std::mutex> g(Log().lock);
    Log().set_modes.push_back(mode);
    return 1;
}

// Records the range but not the colours. BackendLog::Clear leaves these two fields as they are.
int SetPalette(QEL_Os2VideoData *, int first, int count, const QEL_Color *)
{
    std::lock_guard<std::mutex> g(Log().lock);
    Log().palette_first = first;
    Log().palette_count = count;
    return 1;
}

void VisibleRegionChanged(QEL_Os2VideoData *, int how)
{
    std::lock_guard<std::mutex> g(Log().lock);
    Log().visible_region.push_back(how);
}

int Available() { return 1; }
QEL_VideoDevice *Create(int index) { return QEL_Os2CreateDevice(index, g_backend); }

const QEL_VideoBootstrap kEntry{"OS2", "recording back end", Available, Create};
const QEL_VideoBootstrap *const kList[] = {&kEntry, nullptr};

} // namespace

BackendLog &Log()
{
    static BackendLog log;
    return log;
}

const QEL_Os2Backend kScalingBackend = {
    1, Init, Done, QueryModes, FreeModes, Update, nullptr, SetPalette, VisibleRegionChanged, nullptr, nullptr,
};
const QEL_Os2Backend kModeSwitchingBackend = {
    0, Init, Done, QueryModes, FreeModes, Update, SetMode, SetPalette, nullptr, nullptr, nullptr,
};

// The log is emptied and the back end and list are put in place before QEL_Init, which uses them
// to create the device.
void Os2Driver::StartVideo(const QEL_Os2Backend *backend)
{
    os2emu_PmReset();
    Log().Clear();
    g_backend = backend;
    QEL_SetVideoBootstrapList(kList);
    ASSERT_EQ(QEL_Init(QEL_INIT_VIDEO | QEL_INIT_NOSIGNALS), 0) << QEL_GetError();
}

// Video shuts down first, while the simulated window system still has its windows.
void Os2Driver::TearDown()
{
    QEL_Quit();
    QEL_SetVideoBootstrapList(nullptr);
    os2emu_PmReset();
}

// Syncing, draining and clearing in this order removes the events and updates that setting the
// mode caused, so a test sees only what it brings about itself.
QEL_Surface *Os2Driver::SetMode(int w, int h, int bpp, uint32_t flags)
{
    QEL_Surface *s = QEL_SetVideoMode(w, h, bpp, flags);
    EXPECT_NE(s, nullptr) << QEL_GetError();
    frame_ = Data()->frame;
    client_ = Data()->client;
    EXPECT_NE(frame_, NULLHANDLE);
    Sync();
    Drain();
    Log().Clear();
    return s;
}

std::vector<QEL_Event> Os2Driver::Drain()
{
    std::vector<QEL_Event> events;
    QEL_Event e;
    while (QEL_PollEvent(&e))
        events.push_back(e);
    return events;
}

// A failed sync is reported without stopping, and the events queued so far are still returned.
std::vector<QEL_Event> Os2Driver::SyncAndDrain()
{
    EXPECT_EQ(os2emu_PmSync(frame_, kSyncMs), 1);
    return Drain();
}

os2emu_PmWindowState Os2Driver::Client() const
{
    os2emu_PmWindowState s{};
    EXPECT_EQ(os2emu_PmQueryWindow(client_, &s), 1);
    return s;
}

// Keeps the order of arrival; the result is empty when none match.
std::vector<QEL_Event> OfType(const std::vector<QEL_Event> &events, uint8_t type)
{
    std::vector<QEL_Event> out;
    for (const QEL_Event &e : events)
        if (e.type == type)
            out.push_back(e);
    return out;
}

} // namespace qeltest
