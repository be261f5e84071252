/*
 * region.h - sets of pixels as the window system needs them: visible
 * regions, GPI regions and clip areas.
 *
 * A region is kept in bands from the top down; each band covers the rows
 * [bottom, top) and holds sorted, disjoint, non-touching spans [left, right).
 * Vertically neighbouring bands with the same spans are merged, so the form
 * is canonical: equal pixel sets compare equal and list the same rectangles.
 * Coordinates are PM's (y upward; left and bottom inside, right and top
 * outside).
 */
#ifndef OS2EMU_PM_REGION_H
#define OS2EMU_PM_REGION_H

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace os2emu::pm {

struct Rect {
    int32_t left = 0, bottom = 0, right = 0, top = 0;

    bool Empty() const { return right <= left || top <= bottom; }
    Rect Intersect(const Rect &o) const;
    Rect Moved(int32_t dx, int32_t dy) const;
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= bottom && y < top; }
    bool operator==(const Rect &) const = default;
};

enum class RegionOp { Or, And, Xor, Diff };

// The order GpiQueryRegionRects lists rectangles in.
enum class RectOrder { LeftRightTopDown, RightLeftTopDown, LeftRightBottomUp, RightLeftBottomUp };

class Region {
public:
    Region() = default;
    explicit Region(const Rect &r);
    // The union of the rectangles (empty ones count for nothing).
    static Region FromRects(std::span<const Rect> rects);
    static Region Combine(const Region &a, const Region &b, RegionOp op);

    bool Empty() const { return bands_.empty(); }
    // How many rectangles Rects gives.
    size_t Count() const;
    std::vector<Rect> Rects(RectOrder order = RectOrder::LeftRightTopDown) const;
    Rect Bounds() const;
    Region Moved(int32_t dx, int32_t dy) const;

    Region operator-(const Region &o) const { return Combine(*this, o, RegionOp::Diff); }
    Region operator&(const Region &o) const { return Combine(*this, o, RegionOp::And); }
    bool operator==(const Region &) const = default;

private:
    using Span = std::pair<int32_t, int32_t>;
    struct Band {
        int32_t top, bottom;
        std::vector<Span> spans;
        bool operator==(const Band &) const = default;
    };
    // Appends a band below the last one, merging it when it continues it.
    void Append(int32_t top, int32_t bottom, std::vector<Span> spans);
    const Band *BandAt(int32_t top, int32_t bottom) const;

    std::vector<Band> bands_;
};

} // namespace os2emu::pm

#endif
