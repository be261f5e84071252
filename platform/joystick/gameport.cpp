// The joystick driver over the game-port device GAME$: up to two analogue
// sticks, A and B, with two axes and two buttons each.  The port is opened
// and its calibration read once, when the joystick subsystem starts; each
// update reads the port's status and turns it into axis and button events.
//
// Axes are scaled around the calibrated centre into -32768..32767, with
// saturation at both ends.  A stick described by QEL_OS2_JOYSTICK may use
// stick B's axes as four more buttons (5 to 8), pressed when the axis is
// pushed past half way to its end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "os2/dos_devices.h"
#include "os2/gamedd.h"
#include "os2/os2.h"
#include "platform/joystick/joystick_internal.h"
#include "qel_error.h"

namespace {

constexpr int kMaxSticks = 2;
constexpr int kMaxAxes = 4;
constexpr int kFirstThresholdButton = 4; // button 5, 0-based
// Reads of a sample before the port is taken not to answer.
constexpr int kSampleReads = 1000;
// An axis posts a change only beyond this many units.
constexpr int kAxisNoise = 255;

enum Stick : uint8_t { kStickA = 0, kStickB = 1 };

struct AxisCalibration {
    int lower, centre, upper;
};

// What the driver knows of each joystick it found.
struct StickRecord {
    Stick stick;
    char name[128];
    uint8_t axes, buttons, hats, balls;
    AxisCalibration calibration[kMaxAxes];
    int threshold[4]; // buttons 5 to 8
};

struct Port {
    HFILE handle = 0;
    StickRecord records[kMaxSticks] = {};
};

Port port;

} // namespace

// The driver data of an open joystick: its stick and each axis's scaling.
struct QEL_JoystickData {
    Stick stick;
    struct {
        int offset;
        float scale_below; // for values below 0
        float scale_from;  // for values of 0 and above
    } axis[kMaxAxes];
};

namespace {

bool Control(ULONG function, void *params, ULONG params_size, void *data, ULONG data_size)
{
    ULONG params_len = params_size, data_len = data_size;
    return DosDevIOCtl(port.handle, IOCTL_CAT_GAME, function, params, params_size, params ? &params_len : nullptr,
                       data, data_size, data ? &data_len : nullptr) == NO_ERROR;
}

void ClosePort()
{
    if (port.handle) {
        DosClose(port.handle);
        port.handle = 0;
    }
}

int OpenPort()
{
    if (port.handle)
        return 0;
    ULONG action = 0;
    if (DosOpen(GAME_DEVICE_NAME, &port.handle, &action, 0, FILE_NORMAL,
                OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE,
                nullptr) != NO_ERROR) {
        port.handle = 0;
        QEL_SetError("Could not open Joystick Port.");
        return -1;
    }
    ULONG version = 0;
    if (!Control(GAME_GET_VERSION, nullptr, 0, &version, sizeof version)) {
        ClosePort();
        QEL_SetError("Could not get Joystick Driver version.");
        return -1;
    }
    if (version < GAME_VERSION_2_0) {
        ClosePort();
        QEL_SetError("Driver too old. At least IBM driver version 2.0 required.");
        return -1;
    }
    return 0;
}

int Fail(const char *text)
{
    ClosePort();
    QEL_SetError("%s", text);
    return -1;
}

// Which sticks answer: after asking for every axis to be sampled, wait for a
// sample newer than the first one read.  A port whose counter never moves
// is a port that does not answer.  0 when sampling cannot be asked for.
int SticksPresent(uint8_t *answered)
{
    *answered = 0;
    UCHAR all_axes = 0x0F;
    if (!Control(GAME_SET_SAMPLE, &all_axes, sizeof all_axes, nullptr, 0))
        return 0;
    GAME_SAMPLE first{}, sample{};
    if (!Control(GAME_GET_SAMPLE, nullptr, 0, &first, sizeof first))
        return -1;
    for (int reads = 0;; ++reads) {
        if (reads == kSampleReads || !Control(GAME_GET_SAMPLE, nullptr, 0, &sample, sizeof sample))
            return -1;
        if (sample.sampleCount != first.sampleCount)
            break;
    }
    *answered = sample.answered;
    return ((sample.answered & GAME_ANSWERED_A) ? 1 : 0) + ((sample.answered & GAME_ANSWERED_B) ? 1 : 0);
}

AxisCalibration FromBlock(const GAME_AXIS_CALIB &c) { return {c.lower, c.centre, c.upper}; }

void DefaultStick(StickRecord &r, Stick stick, int axes, int buttons, const GAME_CALIB &calib)
{
    r = StickRecord{};
    r.stick = stick;
    r.axes = static_cast<uint8_t>(axes);
    r.buttons = static_cast<uint8_t>(buttons);
    std::snprintf(r.name, sizeof r.name, "Default Joystick %c", stick == kStickA ? 'A' : 'B');
    const GAME_AXIS_CALIB *order_a[] = {&calib.Ax, &calib.Ay, &calib.Bx, &calib.By};
    const GAME_AXIS_CALIB *order_b[] = {&calib.Bx, &calib.By};
    for (int i = 0; i < axes; ++i)
        r.calibration[i] = FromBlock(stick == kStickA ? *order_a[i] : *order_b[i]);
}

int ConfiguredStick(StickRecord &r, const QEL_JoystickConfig &config, const GAME_CALIB &calib)
{
    r = StickRecord{};
    r.stick = kStickA;
    std::memcpy(r.name, config.name, sizeof r.name);
    r.name[sizeof r.name - 1] = '\0';
    const int axes = std::min(config.axes, kMaxAxes);
    const int most_buttons = axes <= 2 ? 8 : 12 - 2 * axes;
    const int buttons = std::min(config.buttons, most_buttons);
    r.axes = static_cast<uint8_t>(axes);
    r.buttons = static_cast<uint8_t>(buttons);
    const GAME_AXIS_CALIB *order[] = {&calib.Ax, &calib.Ay, &calib.Bx, &calib.By};
    for (int i = 0; i < axes; ++i)
        r.calibration[i] = FromBlock(*order[i]);
    // Stick B pushed half way towards an end works as a button.
    const int halfway[] = {(calib.Bx.lower + calib.Bx.centre) >> 1, (calib.By.lower + calib.By.centre) >> 1,
                           (calib.Bx.upper + calib.Bx.centre) >> 1, (calib.By.upper + calib.By.centre) >> 1};
    for (int b = kFirstThresholdButton; b < buttons; ++b)
        r.threshold[b - kFirstThresholdButton] = halfway[b - kFirstThresholdButton];
    return 1;
}

// The scale that takes an axis from its centre to one end.  A bound of 0
// would divide by zero; the distance from the centre stands for it then.
float Scale(int full, int bound, int offset)
{
    int divisor = bound != 0 ? bound : offset;
    if (divisor == 0)
        divisor = 1;
    return std::fabs(static_cast<float>(full / divisor));
}

int16_t Saturate(double value)
{
    if (value <= -32768.0)
        return -32768;
    if (value >= 32767.0)
        return 32767;
    return static_cast<int16_t>(std::trunc(value));
}

void PostButton(QEL_Joystick *joystick, int button, bool pressed)
{
    const uint8_t state = pressed ? 1 : 0;
    if (joystick->buttons[button] != state)
        QEL_QueueJoyButtonEvent(joystick, static_cast<uint8_t>(button), state);
}

} // namespace

extern "C" int QEL_Os2JoystickInit(void)
{
    if (OpenPort() < 0)
        return 0;
    GAME_PARMS parms{};
    if (!Control(GAME_GET_PARMS, nullptr, 0, &parms, sizeof parms))
        return Fail("Could not read joystick port.");
    const int in_use = (parms.useA != 0) + (parms.useB != 0);
    GAME_CALIB calib{};
    if (!Control(GAME_GET_CALIB, nullptr, 0, &calib, sizeof calib))
        return Fail("Could not read callibration data.");
    uint8_t answered = 0;
    const int present = SticksPresent(&answered);
    if (present < 0)
        return Fail("Could not call joystick port.");
    int count = std::min(present, in_use);
    if (count == 0)
        return 0;

    if (const char *setting = std::getenv("QEL_OS2_JOYSTICK")) {
        QEL_JoystickConfig config;
        if (QEL_ParseJoystickConfig(setting, &config) < 0) {
            ClosePort();
            return -1;
        }
        return ConfiguredStick(port.records[0], config, calib);
    }
    if (count == 2) {
        DefaultStick(port.records[0], kStickA, 4, 4, calib);
        DefaultStick(port.records[1], kStickB, 2, 2, calib);
    } else if (answered & GAME_ANSWERED_A) {
        DefaultStick(port.records[0], kStickA, 2, 4, calib);
    } else {
        DefaultStick(port.records[0], kStickB, 2, 2, calib);
    }
    return std::min(count, in_use);
}

extern "C" const char *QEL_Os2JoystickName(int index) { return port.records[index].name; }

extern "C" int QEL_Os2JoystickOpen(QEL_Joystick *joystick)
{
    auto *data = new (std::nothrow) QEL_JoystickData{};
    if (!data) {
        QEL_Error(QEL_ERR_NOMEM);
        return -1;
    }
    const StickRecord &r = port.records[joystick->index];
    data->stick = r.stick;
    for (int i = 0; i < kMaxAxes; ++i) {
        auto &axis = data->axis[i];
        if (i >= 2 && i >= r.axes) {
            axis.offset = 0;
            axis.scale_below = axis.scale_from = 1.0f;
            continue;
        }
        const AxisCalibration &c = r.calibration[i];
        axis.offset = -(c.centre + 1);
        axis.scale_below = Scale(-32768, c.lower, axis.offset);
        axis.scale_from = Scale(32767, c.upper, axis.offset);
    }
    joystick->hwdata = data;
    joystick->naxes = r.axes;
    joystick->nbuttons = r.buttons;
    joystick->nhats = 0;
    joystick->nballs = 0;
    return 0;
}

extern "C" void QEL_Os2JoystickUpdate(QEL_Joystick *joystick)
{
    GAME_STATUS status{};
    if (!Control(GAME_GET_STATUS, nullptr, 0, &status, sizeof status)) {
        QEL_SetError("Could not read joystick status.");
        return;
    }
    const QEL_JoystickData &data = *joystick->hwdata;
    const StickRecord &r = port.records[joystick->index];
    int positions[kMaxAxes] = {};
    if (data.stick == kStickA) {
        positions[0] = status.Ax;
        positions[1] = status.Ay;
        positions[2] = joystick->naxes >= 3 ? status.Bx : 0;
        positions[3] = joystick->naxes >= 4 ? status.By : 0;
    } else {
        positions[0] = status.Bx;
        positions[1] = status.By;
    }
    for (int i = 0; i < joystick->naxes && i < kMaxAxes; ++i) {
        const auto &axis = data.axis[i];
        const int v = positions[i] + axis.offset;
        const int16_t value = Saturate(static_cast<double>(v) * (v < 0 ? axis.scale_below : axis.scale_from));
        if (std::abs(static_cast<int>(value) - joystick->axes[i]) > kAxisNoise)
            QEL_QueueJoyAxisEvent(joystick, static_cast<uint8_t>(i), value);
    }
    // Buttons 1 to 4 are bits 4 to 7 of the mask, stick B's from bit 6; a
    // clear bit is a pressed button.
    const int first_bit = data.stick == kStickA ? 4 : 6;
    for (int b = 0; b < std::min(joystick->nbuttons, 4); ++b)
        PostButton(joystick, b, !(status.buttons & (1u << (first_bit + b))));
    const bool beyond[] = {status.Bx < r.threshold[0], status.By < r.threshold[1], status.Bx > r.threshold[2],
                           status.By > r.threshold[3]};
    for (int b = kFirstThresholdButton; b < joystick->nbuttons && b < kFirstThresholdButton + 4; ++b)
        PostButton(joystick, b, beyond[b - kFirstThresholdButton]);
}

extern "C" void QEL_Os2JoystickClose(QEL_Joystick *joystick)
{
    delete joystick->hwdata;
    joystick->hwdata = nullptr;
}

extern "C" void QEL_Os2JoystickQuit(void) { ClosePort(); }
