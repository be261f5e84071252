/*
 * frozen_clock.h - tests that stop the stand-in's clock and move it by hand
 * get it running again at real speed when they end.
 */
#ifndef QEL_TESTS_SUPPORT_FROZEN_CLOCK_H
#define QEL_TESTS_SUPPORT_FROZEN_CLOCK_H

#include <gtest/gtest.h>

#include "os2emu/control.h"

class FrozenClock : public ::testing::Test {
protected:
    void SetUp() override { os2emu_ClockSetSpeed(0.0); }
    void TearDown() override { os2emu_ClockSetSpeed(1.0); }
};

#endif
