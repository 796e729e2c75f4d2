#include "display/verdict_box.h"

#include <algorithm>

#include "display/unit_notes.h"

namespace display {
namespace {

constexpr Rgb kWhite = MakeRgb(255, 255, 255);
constexpr Rgb kBlack = MakeRgb(0, 0, 0);
constexpr Rgb kHatch = MakeRgb(155, 155, 155);
constexpr Rgb kNoteText = MakeRgb(30, 30, 30);

bool Inside(const Rect& inner, const Rect& outer) {
    return !inner.Empty() && inner.left >= outer.left && inner.top >= outer.top &&
           inner.right <= outer.right && inner.bottom <= outer.bottom;
}

std::string Joined(const std::vector<std::string>& notes) {
    std::string all;
    for (const std::string& n : notes) all += n + '\n';
    return all;
}

}  // namespace

VerdictLook LookOf(Verdict verdict) {
    switch (verdict) {
        case VERDICT_FAIL:
            return {"FAIL", MakeRgb(255, 100, 100), MakeRgb(250, 250, 50), false};
        case VERDICT_LOAD:
            return {"LOAD", kHatch, MakeRgb(150, 150, 150), true};
        case VERDICT_WAIT:
            return {"WAIT", MakeRgb(215, 215, 225), MakeRgb(70, 70, 90), false};
        case VERDICT_PASS:
            break;
    }
    return {"PASS", MakeRgb(100, 255, 100), MakeRgb(50, 50, 250), false};
}

Rgb OutlineFor(Rgb colour) {
    return ContrastRatio(colour, kBlack) >= ContrastRatio(colour, kWhite) ? kBlack : kWhite;
}

void VerdictBoxes::SetLogo(const QImage& logo) {
    logo_ = logo.isNull() ? QImage() : logo.convertToFormat(QImage::Format_ARGB32);
    logoScaled_.clear();
}

bool VerdictBoxes::TrimLogos() {
    if (logoScaled_.size() <= 16) return false;
    logoScaled_.clear();
    return true;
}

std::vector<std::string> VerdictBoxes::Notes(Verdict verdict,
                                             const engine::UnitChannelRecord& unit) const {
    std::string reason, shortReason;
    if (reasonLine_ && verdict == VERDICT_FAIL) {
        const FailReason why = ExplainFailure(unit);
        reason = FormatReason(why);
        shortReason = FormatShortReason(why);
    }
    const std::string masked = FormatMasked(MaskedChannels(unit));
    std::vector<std::string> notes;
    auto add = [&](const std::string& n) {
        if (!n.empty() && std::find(notes.begin(), notes.end(), n) == notes.end()) notes.push_back(n);
    };
    add(reason.empty() || masked.empty() ? reason + masked : reason + "  " + masked);
    add(reason);
    add(shortReason);
    return notes;
}

void VerdictBoxes::Collect(const UnitLayout& u, bool readable, Verdict verdict,
                           const engine::UnitChannelRecord& unit, std::vector<SpanOp>& out) {
    const VerdictLook look = LookOf(verdict);
    const Rect fill = u.VerdictFill();
    out.push_back(look.hatched ? ColourOp(SpanOp::Hatch, fill, look.fill, kWhite)
                               : FillOp(fill, look.fill));
    CollectText(u, readable, look, Notes(verdict, unit), out);
    if (logo_.isNull()) return;
    const Rect r = u.LogoRect();
    if (r.Empty()) return;
    const QImage& logo = ScaledLogo(r.right - r.left, r.bottom - r.top);
    // The picture's height follows the box's width, so in wide, low cells it would reach past
    // the verdict box over the next unit's bars and labels: keep it inside the box's fill.
    const Rect shown = Intersect(r, fill);
    if (shown.Empty()) return;
    const int stride = static_cast<int>(logo.bytesPerLine() / 4);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(logo.constBits()) +
                         static_cast<std::ptrdiff_t>(shown.top - r.top) * stride +
                         (shown.left - r.left);
    out.push_back(PictureOp(SpanOp::CopyOpaque, pixels, shown.right - shown.left,
                            shown.bottom - shown.top, stride, {shown.left, shown.top}));
}

VerdictText VerdictBoxes::Place(const UnitLayout& u, bool readable, std::string_view word,
                                const std::vector<std::string>& notes) {
    auto placed = [](const FittedText& w, const FittedText& n, const std::string& text) {
        return VerdictText{w.font != nullptr, w.size, w.anchor, n.font != nullptr,
                           n.font ? text : std::string(), n.size, n.anchor};
    };
    const Rect fill = u.VerdictFill();
    const Rect inner{fill.left + 1, fill.top + 1, fill.right - 1, fill.bottom - 1};
    if (inner.Empty()) return {};
    const int innerH = inner.bottom - inner.top;
    if (readable) {
        // The station's own tall boxes: the word in the upper two thirds, the note in the
        // rest, so every unit's word has one size whether it has a note or not. The note is
        // the first that is tall enough there, else the shortest that fits at all.
        const int split = inner.top + innerH * 2 / 3;
        // A pixel either side of the split keeps the word's outline off the note.
        FittedText wordText = fitter_.Fit(word, {inner.left, inner.top, inner.right, split - 1},
                                          innerH * 2, Align::Centre);
        if (!wordText.font) return {};
        FittedText noteText;
        std::string shown;
        for (const std::string& note : notes) {
            const FittedText t = fitter_.Fit(note, {inner.left, split + 1, inner.right, inner.bottom},
                                             innerH, Align::Centre);
            if (!t.font) continue;
            noteText = t, shown = note;
            if (t.size.height >= kMinNoteHeight) break;
        }
        if (!noteText.font) {  // alone: in the middle of the box
            const int inkMiddle = (wordText.ink.top + wordText.ink.bottom) / 2;
            const int down = (inner.top + inner.bottom) / 2 - inkMiddle;
            wordText = fitter_.At(word, wordText.size, {wordText.anchor.x, wordText.anchor.y + down});
        }
        return placed(wordText, noteText, shown);
    }
    // The drawing's own place and size while the word fits the box there; else the largest
    // size that fits: centred, or at the box's left when a note is to go beside it.
    const std::string note = notes.empty() ? std::string() : notes.front();
    FittedText wordText = fitter_.At(word, u.VerdictFont(), u.VerdictText());
    if (!wordText.font || !Inside(wordText.ink, inner))
        wordText = fitter_.Fit(word, inner, innerH * 2, note.empty() ? Align::Centre : Align::Left);
    FittedText noteText;
    if (!note.empty() && wordText.font) {
        // Beside the word while there is room for a note two fifths of its size ...
        const int gap = std::max(4, innerH / 4);
        const Rect side{wordText.ink.right + gap, inner.top, inner.right, inner.bottom};
        noteText = fitter_.Fit(note, side, wordText.size.height * 3 / 4, Align::Left);
        const int wanted = std::max(TextFitter::kMinHeight + 4, wordText.size.height * 2 / 5);
        if (!noteText.font || noteText.size.height < wanted) {
            // ... else under it, the word taking three fifths of the height, unless that
            // shrinks the word by more than a quarter: the word matters most.
            const int split = inner.top + innerH * 3 / 5;
            const FittedText upper = fitter_.Fit(
                word, {inner.left, inner.top, inner.right, split}, innerH * 2, Align::Centre);
            const FittedText lower = fitter_.Fit(
                note, {inner.left, split, inner.right, inner.bottom}, innerH, Align::Centre);
            if (upper.font && lower.font && upper.size.height * 4 >= wordText.size.height * 3)
                wordText = upper, noteText = lower;
            // Otherwise the small note beside the word, if any fits, and the word unshrunk.
        }
    }
    return placed(wordText, noteText, note);
}

void VerdictBoxes::CollectText(const UnitLayout& u, bool readable, const VerdictLook& look,
                               const std::vector<std::string>& notes, std::vector<SpanOp>& out) {
    // A unit's box keeps its word and, mostly, its notes from frame to frame.
    const Rect fill = u.VerdictFill();
    const auto key = std::make_tuple(std::string(look.word), Joined(notes), fill.left, fill.top,
                                     fill.right, fill.bottom, readable);
    auto it = placed_.find(key);
    if (it == placed_.end()) {
        if (placed_.size() > 512) placed_.clear();  // readings in reasons pile up
        it = placed_.emplace(key, Place(u, readable, look.word, notes)).first;
    }
    const VerdictText& t = it->second;
    if (t.word)
        if (GlyphFont* font = glyphs_.Font({Face::Arial, t.wordSize, false})) {
            // The word stands out from its whole fill: the hatched box is lines on white.
            bool outline = ContrastRatio(look.text, look.fill) < kMinTextContrast;
            if (look.hatched) outline = outline || ContrastRatio(look.text, kWhite) < kMinTextContrast;
            if (outline) {
                // One pixel around a small word; a sixteenth of its size around a large one,
                // or the outline would be lost beside its strokes.
                // The one-pixel outline covers three pixels across: copies every third pixel
                // out to the reach fill the whole ring with few copies.
                const int reach = std::max(1, t.wordSize.height / 16) - 1;
                std::vector<int> offsets;
                for (int k = -reach; k < reach; k += 3) offsets.push_back(k);
                offsets.push_back(reach);
                for (int dy : offsets)
                    for (int dx : offsets)
                        PushOutline(out, *font, look.word, {t.wordAnchor.x + dx, t.wordAnchor.y + dy},
                                    TextDirection::Right, OutlineFor(look.text));
            }
            PushText(out, *font, look.word, t.wordAnchor, TextDirection::Right, look.text);
        }
    if (t.note)
        if (GlyphFont* font = glyphs_.Font({Face::Arial, t.noteSize, false}))
            PushText(out, *font, t.noteText, t.noteAnchor, TextDirection::Right, kNoteText);
}

const QImage& VerdictBoxes::ScaledLogo(int w, int h) {
    QImage& scaled = logoScaled_[{w, h}];  // map nodes stay put: earlier ops keep their pixels
    if (!scaled.isNull()) return scaled;
    scaled = logo_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < scaled.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < scaled.width(); ++x) {
            const bool white = (px[x] & 0xffffffu) == 0xffffffu;
            px[x] = white || qAlpha(px[x]) < 128 ? 0u : (px[x] | 0xff000000u);
        }
    }
    return scaled;
}

}  // namespace display
