/*
 * region.cpp - region arithmetic by bands: every operation cuts both inputs
 * at all their band edges and combines the spans of each slice, which keeps
 * one routine for every mode and the result canonical.
 */
#include "pm/region.h"

#include <algorithm>

namespace os2emu::pm {
namespace {

using Span = std::pair<int32_t, int32_t>;

bool Inside(RegionOp op, bool a, bool b)
{
    switch (op) {
    case RegionOp::Or: return a || b;
    case RegionOp::And: return a && b;
    case RegionOp::Xor: return a != b;
    case RegionOp::Diff: return a && !b;
    }
    return false;
}

// Spans of the pixels that op keeps, from two sorted span lists.
std::vector<Span> CombineSpans(const std::vector<Span> &a, const std::vector<Span> &b, RegionOp op)
{
    // Between two neighbouring edges neither input changes, so a single test decides each slice.
    // Spans include their first value and exclude their second.
    std::vector<int32_t> edges;
    edges.reserve(2 * (a.size() + b.size()));
    for (const Span &s : a) {
        edges.push_back(s.first);
        edges.push_back(s.second);
    }
    for (const Span &s : b) {
        edges.push_back(s.first);
        edges.push_back(s.second);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<Span> out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const int32_t x0 = edges[i], x1 = edges[i + 1];
        // The edges ascend and the spans are sorted, so both indexes just move forward and one
        // pass is enough.
        while (ia < a.size() && a[ia].second <= x0)
            ++ia;
        while (ib < b.size() && b[ib].second <= x0)
            ++ib;
        // The current span ends beyond x0, so it covers the slice exactly when it starts at or
        // before x0.
        const bool in_a = ia < a.size() && a[ia].first <= x0;
        const bool in_b = ib < b.size() && b[ib].first <= x0;
        if (!Inside(op, in_a, in_b))
            continue;
        // Joins pieces that touch, which keeps the result canonical. For (0, 10) and (5, 20) the
        // edges are 0, 5, 10, 20: Or joins three slices into (0, 20), while Diff keeps just (0,
        // 5).
        if (!out.empty() && out.back().second == x0)
            out.back().second = x1;
        else
            out.emplace_back(x0, x1);
    }
    return out;
}

// Band edges of both inputs, from the top down.
template <typename Bands>
std::vector<int32_t> Edges(const Bands &a, const Bands &b)
{
    std::vector<int32_t> ys;
    for (const auto &band : a) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    for (const auto &band : b) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    // Descending, because bands are stored from the top down. Dropping duplicates keeps slices of
    // zero height out.
    std::sort(ys.begin(), ys.end(), std::greater<>());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return ys;
}

} // namespace

Rect Rect::Intersect(const Rect &o) const
{
    Rect r{std::max(left, o.left), std::max(bottom, o.bottom), std::min(right, o.right), std::min(top, o.top)};
    // Rectangles that do not overlap would give crossed edges; the default Rect is returned
    // instead.
    if (r.Empty())
        return {};
    return r;
}

Rect Rect::Moved(int32_t dx, int32_t dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }

Region::Region(const Rect &r)
{
    // An empty rectangle makes a region without bands, so that no band is ever empty.
    if (!r.Empty())
        bands_.push_back({r.top, r.bottom, {{r.left, r.right}}});
}

// Calls must come from the top down, with spans sorted and apart. Slices without spans are
// dropped, so every band has at least one span, which Bounds relies on.
void Region::Append(int32_t top, int32_t bottom, std::vector<Span> spans)
{
    if (spans.empty())
        return;
    // A slice that touches the last band and has the same spans extends it: 20 to 10 followed by
    // 10 to 0 becomes one band from 20 to 0. Without this, equal areas could have different band
    // lists.
    if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
        bands_.back().bottom = bottom;
        return;
    }
    bands_.push_back({top, bottom, std::move(spans)});
}

const Region::Band *Region::BandAt(int32_t top, int32_t bottom) const
{
    // Bands are sorted from the top down and never overlap; the slice lies
    // wholly inside one band or outside all of them.
    auto it = std::lower_bound(bands_.begin(), bands_.end(), top,
                               [](const Band &b, int32_t y) { return b.bottom >= y; });
    // The search skips bands that end at or above the slice's top, so the first one left either
    // covers the slice or starts below it. With bands 30 to 20 and 10 to 0, the slice 20 to 10
    // finds the second band, whose top of 10 is too low, and gets null.
    if (it != bands_.end() && it->top >= top && it->bottom <= bottom)
        return &*it;
    return nullptr;
}

// Walks the slices between all band edges of both inputs. An input without a band in a slice takes
// part with an empty span list, so Or and Xor keep the other's spans and And keeps nothing.
Region Region::Combine(const Region &a, const Region &b, RegionOp op)
{
    static const std::vector<Span> kNone;
    Region out;
    const std::vector<int32_t> ys = Edges(a.bands_, b.bands_);
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t top = ys[i], bottom = ys[i + 1];
        const Band *ba = a.BandAt(top, bottom);
        const Band *bb = b.BandAt(top, bottom);
        if (!ba && !bb)
            continue;
        out.Append(top, bottom, CombineSpans(ba ? ba->spans : kNone, bb ? bb->spans : kNone, op));
    }
    return out;
}

Region Region::FromRects(std::span<const Rect> rects)
{
    // Halves are built apart and joined, which keeps a long list of
    // rectangles from cutting every rectangle at every band edge.
    constexpr size_t kDirect = 16;
    if (rects.size() > kDirect) {
        // For 17 rectangles the halves have 8 and 9, so both are then built directly.
        const size_t half = rects.size() / 2;
        return Combine(FromRects(rects.first(half)), FromRects(rects.subspan(half)), RegionOp::Or);
    }
    std::vector<int32_t> ys;
    for (const Rect &r : rects) {
        if (r.Empty())
            continue;
        ys.push_back(r.top);
        ys.push_back(r.bottom);
    }
    std::sort(ys.begin(), ys.end(), std::greater<>());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    Region out;
    std::vector<Span> spans;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int32_t top = ys[i], bottom = ys[i + 1];
        spans.clear();
        // Every top and bottom is an edge, so a rectangle either spans the whole slice or misses
        // it.
        for (const Rect &r : rects)
            if (!r.Empty() && r.top >= top && r.bottom <= bottom)
                spans.emplace_back(r.left, r.right);
        std::sort(spans.begin(), spans.end());
        std::vector<Span> merged;
        for (const Span &s : spans) {
            // Works because the spans are sorted by their left end. Touching spans join too, (0,
            // 5) and (5, 9) giving (0, 9), and the max keeps (0, 10) whole when (2, 4) follows.
            if (!merged.empty() && s.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, s.second);
            else
                merged.push_back(s);
        }
        // In a gap between rectangles merged is empty, and Append then adds no band.
        out.Append(top, bottom, std::move(merged));
    }
    return out;
}

// The number of rectangles that Rects returns, one for each span of each band.
size_t Region::Count() const
{
    size_t n = 0;
    for (const Band &b : bands_)
        n += b.spans.size();
    return n;
}

std::vector<Rect> Region::Rects(RectOrder order) const
{
    const bool bottom_up = order == RectOrder::LeftRightBottomUp || order == RectOrder::RightLeftBottomUp;
    const bool right_left = order == RectOrder::RightLeftTopDown || order == RectOrder::RightLeftBottomUp;
    std::vector<Rect> out;
    out.reserve(Count());
    // The order has two independent parts: right_left turns the spans within a band, bottom_up
    // turns the bands. Rectangles of one band therefore stay together in all four orders.
    auto emit = [&](const Band &b) {
        auto put = [&](const Span &s) { out.push_back({s.first, b.bottom, s.second, b.top}); };
        if (right_left)
            std::for_each(b.spans.rbegin(), b.spans.rend(), put);
        else
            std::for_each(b.spans.begin(), b.spans.end(), put);
    };
    if (bottom_up)
        std::for_each(bands_.rbegin(), bands_.rend(), emit);
    else
        std::for_each(bands_.begin(), bands_.end(), emit);
    return out;
}

Rect Region::Bounds() const
{
    if (bands_.empty())
        return {};
    // Bands are sorted, so the first and last give the top and bottom at once. Left and right need
    // the loop, as any band may reach furthest to a side.
    Rect r{bands_.front().spans.front().first, bands_.back().bottom, bands_.front().spans.back().second,
           bands_.front().top};
    for (const Band &b : bands_) {
        r.left = std::min(r.left, b.spans.front().first);
        r.right = std::max(r.right, b.spans.back().second);
    }
    return r;
}

// Shifting everything by the same amount keeps the order, the gaps and the equality of spans, so
// the result is canonical without being rebuilt.
Region Region::Moved(int32_t dx, int32_t dy) const
{
    Region out = *this;
    for (Band &b : out.bands_) {
        b.top += dy;
        b.bottom += dy;
        for (Span &s : b.spans) {
            s.first += dx;
            s.second += dx;
        }
    }
    return out;
}

} // namespace os2emu::pm
