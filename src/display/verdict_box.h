#pragma once
// A unit's verdict box: its fill, its word, the note line (why the unit fails, how many of its
// channels are masked) and the logo. The word gets an outline wherever its colour would not
// stand out from the fill. Where the word and note go is fitted once per box and text and then
// looked up, since fitting measures glyphs at several sizes.
#include <QImage>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "display/bar_geometry.h"
#include "display/evaluation.h"
#include "display/glyph_cache.h"
#include "display/raster.h"
#include "display/text_fit.h"
#include "engine/unit_channel_record.h"

namespace display {

// The word of a verdict and its colours; the LOAD box is hatched (fill on white).
struct VerdictLook {
    std::string_view word;
    Rgb fill = 0, text = 0;
    bool hatched = false;
};
VerdictLook LookOf(Verdict verdict);

// Below this contrast with what lies under it a text gets an outline.
inline constexpr double kMinTextContrast = 3.0;
// Black or white, whichever stands out more from `colour`.
Rgb OutlineFor(Rgb colour);

// In the readable boxes of grids beyond 2 x 2 the note is at least this high (text cell); a
// note too long for that loses its masked count, then its numbers.
inline constexpr int kMinNoteHeight = 12;

// Where the verdict word and the note go inside the box's fill, and in which sizes.
struct VerdictText {
    bool word = false;
    FontSize wordSize;
    Point wordAnchor;
    bool note = false;
    std::string noteText;  // the note as shown (possibly shortened)
    FontSize noteSize;
    Point noteAnchor;
};

class VerdictBoxes {
public:
    explicit VerdictBoxes(GlyphCache& glyphs) : glyphs_(glyphs) {}

    // The picture drawn in every box (white pixels transparent); a null image: none.
    void SetLogo(const QImage& logo);
    bool HasLogo() const { return !logo_.isNull(); }
    // Whether a failing unit's box also tells why.
    void SetReasonLine(bool on) { reasonLine_ = on; }
    bool ReasonLine() const { return reasonLine_; }

    // The unit's box after its verdict. readable: the station's own boxes of grids beyond
    // 2 x 2, tall enough for the word over a band for the note; else the word in the drawing's
    // place when it fits there.
    void Collect(const UnitLayout& u, bool readable, Verdict verdict,
                 const engine::UnitChannelRecord& unit, std::vector<SpanOp>& out);
    // The note the box of this unit shows: the full one first, then shorter ones.
    std::vector<std::string> Notes(Verdict verdict, const engine::UnitChannelRecord& unit) const;
    // Where word and note go (the first note that is tall enough, else the last that fits).
    VerdictText Place(const UnitLayout& u, bool readable, std::string_view word,
                      const std::vector<std::string>& notes);
    // Drops the scaled logos once many sizes have piled up; true when it did (drawings that
    // point into them must go too).
    bool TrimLogos();

private:
    void CollectText(const UnitLayout& u, bool readable, const VerdictLook& look,
                     const std::vector<std::string>& notes, std::vector<SpanOp>& out);
    const QImage& ScaledLogo(int w, int h);

    GlyphCache& glyphs_;
    TextFitter fitter_{glyphs_};
    bool reasonLine_ = true;
    // Placed texts by (word, notes, fill box, readable).
    std::map<std::tuple<std::string, std::string, int, int, int, int, bool>, VerdictText> placed_;
    QImage logo_;
    std::map<std::pair<int, int>, QImage> logoScaled_;  // by size; white made transparent
};

}  // namespace display
