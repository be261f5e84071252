/*
 * geometry.h - where windows are and what of them shows: screen positions,
 * frame decorations, visible regions, the window under a point, and the one
 * way every change of position, size, visibility, order or cover is made
 * (so that the windows concerned hear of it in the same order every time).
 * Activation and focus live here too, as position changes trigger them.
 */
#ifndef OS2EMU_PM_GEOMETRY_H
#define OS2EMU_PM_GEOMETRY_H

#include <functional>

#include "pm/pm_state.h"

namespace os2emu::pm {

// Under Lock().
Rect DesktopRect();
// Shown itself and through all its ancestors, and not minimised.
bool ShownLocked(const Window &w);
// Bottom-left corner in desktop coordinates.
POINTL OriginLocked(const Window &w);
Rect ScreenRectLocked(const Window &w);
// The window in its own coordinates: (0, 0, width, height).
Rect WindowRectLocked(const Window &w);
// What of the window shows, in desktop coordinates.
Region VisibleLocked(const Window &w);
// The window that the pointer at a desktop point is over (0: none).
HWND WindowAtLocked(int32_t x, int32_t y);
// Puts a frame's client inside its decorations.
void LayoutClientLocked(Window &frame);
// Decorations of a frame with these creation flags.
int BorderOf(ULONG frame_flags);
int TitleOf(ULONG frame_flags);

// Makes a change of the window layout.  mutate runs under Lock(), twice (once
// to find out who is concerned, once for real) and must give the same result
// both times; it returns false when there is nothing to change.  Around the
// real change, windows with visible-region notification get WM_VRNDISABLED
// and WM_VRNENABLED, resized windows WM_SIZE, uncovered desktop is painted
// and windows that were moved, resized, shown or uncovered are invalidated.
// Called without Lock().
void ChangeLayout(const std::function<bool()> &mutate);

// RGN_NULL, RGN_RECT or RGN_COMPLEX.
LONG Complexity(const Region &r);

// Activation and focus; called without Lock().  ActivateFrame(0) deactivates
// the active frame.  focus 0: the frame's client (or the frame).
void ActivateFrame(HWND frame, HWND focus = 0);
void SetFocusTo(HWND hwnd);

} // namespace os2emu::pm

#endif
