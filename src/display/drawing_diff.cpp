#include "display/drawing_diff.h"

#include <algorithm>

namespace display {
namespace {

bool SameOp(const SpanOp& a, const SpanOp& b) {
    return a.rect == b.rect && a.kind == b.kind && a.first == b.first && a.second == b.second &&
           a.mask == b.mask && a.pixels == b.pixels && a.stride == b.stride;
}

// Two different drawings paired with each other. A solid fill gives its colour to every pixel
// it covers, so two of one colour and one column range differ only in the rows one covers
// and the other does not.
void AddPair(const SpanOp& a, const SpanOp& b, std::vector<Rect>& out) {
    const Rect &ra = a.rect, &rb = b.rect;
    if (a.kind == SpanOp::Solid && b.kind == SpanOp::Solid && a.first == b.first &&
        ra.left == rb.left && ra.right == rb.right && !ra.Empty() && !rb.Empty()) {
        if (ra.top != rb.top)
            out.push_back({ra.left, std::min(ra.top, rb.top), ra.right, std::max(ra.top, rb.top)});
        if (ra.bottom != rb.bottom)
            out.push_back({ra.left, std::min(ra.bottom, rb.bottom), ra.right,
                           std::max(ra.bottom, rb.bottom)});
        return;
    }
    out.push_back(ra);
    out.push_back(rb);
}

}  // namespace

void AddChangedAreas(const PartedOps& before, const PartedOps& after, std::vector<Rect>& out) {
    // Pairs taken in order in both lists: outside every unpaired or changed drawing, each pixel
    // is drawn by the same drawings in the same order.
    const std::size_t na = before.ops.size(), nb = after.ops.size();
    std::size_t i = 0, j = 0;
    while (i < na || j < nb) {
        if (j == nb || (i < na && before.parts[i] < after.parts[j])) {
            out.push_back(before.ops[i++].rect);
        } else if (i == na || after.parts[j] < before.parts[i]) {
            out.push_back(after.ops[j++].rect);
        } else {
            const std::uint16_t part = before.parts[i];
            for (; i < na && j < nb && before.parts[i] == part && after.parts[j] == part; ++i, ++j)
                if (!SameOp(before.ops[i], after.ops[j])) AddPair(before.ops[i], after.ops[j], out);
            for (; i < na && before.parts[i] == part; ++i) out.push_back(before.ops[i].rect);
            for (; j < nb && after.parts[j] == part; ++j) out.push_back(after.ops[j].rect);
        }
    }
}

DamageTiles::DamageTiles(int width, int height, int tile)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      tile_(std::max(tile, 1)),
      columns_((width_ + tile_ - 1) / tile_),
      rows_((height_ + tile_ - 1) / tile_),
      marked_(static_cast<std::size_t>(columns_) * rows_, 0) {}

void DamageTiles::Add(const Rect& r) {
    const Rect c = Intersect(r, {0, 0, width_, height_});
    if (c.Empty()) return;
    for (int ty = c.top / tile_; ty <= (c.bottom - 1) / tile_; ++ty)
        std::fill_n(marked_.begin() + static_cast<std::ptrdiff_t>(ty) * columns_ + c.left / tile_,
                    (c.right - 1) / tile_ - c.left / tile_ + 1, std::uint8_t{1});
}

std::vector<Rect> DamageTiles::Rects() const {
    std::vector<Rect> rects;
    std::vector<std::size_t> open;  // rectangles reaching the row above, by index
    for (int ty = 0; ty < rows_; ++ty) {
        std::vector<std::size_t> next;
        const std::uint8_t* row = marked_.data() + static_cast<std::ptrdiff_t>(ty) * columns_;
        for (int tx = 0; tx < columns_;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            const int start = tx;
            while (tx < columns_ && row[tx]) ++tx;
            const Rect run{start * tile_, ty * tile_, std::min(tx * tile_, width_),
                           std::min((ty + 1) * tile_, height_)};
            auto same = std::find_if(open.begin(), open.end(), [&](std::size_t k) {
                return rects[k].left == run.left && rects[k].right == run.right;
            });
            if (same != open.end()) {
                rects[*same].bottom = run.bottom;
                next.push_back(*same);
            } else {
                next.push_back(rects.size());
                rects.push_back(run);
            }
        }
        open.swap(next);
    }
    return rects;
}

}  // namespace display
