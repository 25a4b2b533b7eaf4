// The monospace font of the text panes.
#include "gui/toolkit/oi_text_font.h"

#include <algorithm>
#include <vector>

#include "gui/toolkit/oi_text_model.h"

namespace {

// The families tried first for a missing character: the Japanese texts' font in its fixed
// width form, then the other common CJK one. A font that has the character wins over both.
const char* const kFallbackFamilies = "IPAGothic,Noto Sans Mono CJK JP,Noto Sans CJK JP";

}  // namespace

OI_TextFont::OI_TextFont(Display* d, int screen, const std::string& name) : d_(d), screen_(screen) {
  if (!name.empty()) xft_ = XftFontOpenName(d, screen, name.c_str());
  if (xft_) {
    XGlyphInfo info;
    const FcChar8 m[] = "M";
    XftTextExtents8(d, xft_, m, 1, &info);
    cellWidth_ = std::max<int>(1, info.xOff > 0 ? info.xOff : xft_->max_advance_width);
    ascent_ = xft_->ascent;
    cellHeight_ = std::max(1, xft_->ascent + xft_->descent);
    return;
  }
  core_ = XLoadQueryFont(d, "fixed");
  if (core_) {
    cellWidth_ = std::max<int>(1, core_->max_bounds.width);
    ascent_ = core_->ascent;
    cellHeight_ = std::max(1, core_->ascent + core_->descent);
  }
}

OI_TextFont::~OI_TextFont() {
  for (const auto& fonts : fallbacks_)
    for (XftFont* f : fonts) XftFontClose(d_, f);
  if (xft_) XftFontClose(d_, xft_);
  if (core_) XFreeFont(d_, core_);
}

void OI_TextFont::drawCells(XftDraw* draw, const XftColor& color, Drawable d, GC gc, int x, int y,
                            const char32_t* s, size_t n) const {
  if (n == 0) return;
  if (xft_ && draw) {
    // Each character is placed on its own cell so that the grid holds whatever the glyph widths.
    std::vector<XftCharSpec> glyphs, others;
    glyphs.reserve(n);
    XftFont* other = nullptr;  // the fallback of the run in `others`
    for (size_t i = 0; i < n; ++i) {
      if (s[i] == U' ' || s[i] == OI_kWideTail) continue;
      const XftCharSpec placed{static_cast<FcChar32>(s[i]), static_cast<short>(x + int(i) * cellWidth_),
                             static_cast<short>(y)};
      const int cells = i + 1 < n && s[i + 1] == OI_kWideTail ? 2 : 1;
      XftFont* f = s[i] < 0x80 ? xft_ : fontFor(s[i], cells);
      if (f == xft_) {
        glyphs.push_back(placed);
        continue;
      }
      if (f != other && !others.empty()) {
        XftDrawCharSpec(draw, &color, other, others.data(), static_cast<int>(others.size()));
        others.clear();
      }
      other = f;
      others.push_back(placed);
    }
    if (!glyphs.empty()) XftDrawCharSpec(draw, &color, xft_, glyphs.data(), static_cast<int>(glyphs.size()));
    if (!others.empty()) XftDrawCharSpec(draw, &color, other, others.data(), static_cast<int>(others.size()));
    return;
  }
  if (core_) {
    std::string bytes(n, '?');
    for (size_t i = 0; i < n; ++i)
      if (s[i] == OI_kWideTail) bytes[i] = ' ';
      else if (s[i] < 256 && s[i] >= 32) bytes[i] = static_cast<char>(s[i]);
    XSetFont(d_, gc, core_->fid);
    XDrawString(d_, d, gc, x, y, bytes.data(), static_cast<int>(n));
  }
}

XftFont* OI_TextFont::fontFor(char32_t c, int cells) const {
  if (XftCharExists(d_, xft_, c)) return xft_;
  const char32_t key = cells == 2 ? c | 0x80000000u : c;  // code points end below bit 31
  auto known = chosen_.find(key);
  if (known != chosen_.end()) return known->second;
  XftFont* f = nullptr;
  for (XftFont* open : fallbacks_[cells - 1]) {
    if (XftCharExists(d_, open, c)) {
      f = open;
      break;
    }
  }
  if (!f) f = openFallback(c, cells);
  if (!f) f = xft_;  // no font has it: the pane's own shows its box
  chosen_.emplace(key, f);
  return f;
}

XftFont* OI_TextFont::openFallback(char32_t c, int cells) const {
  FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(kFallbackFamilies));
  if (!want) return nullptr;
  FcCharSet* chars = FcCharSetCreate();
  FcCharSetAddChar(chars, c);
  FcPatternAddCharSet(want, FC_CHARSET, chars);
  FcCharSetDestroy(chars);
  double pixels = 0;
  if (FcPatternGetDouble(xft_->pattern, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch)
    FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
  FcConfigSubstitute(nullptr, want, FcMatchPattern);
  XftDefaultSubstitute(d_, screen_, want);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, want, &result);
  FcPatternDestroy(want);
  FcCharSet* has = nullptr;
  if (!found || FcPatternGetCharSet(found, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, c)) {
    if (found) FcPatternDestroy(found);
    return nullptr;
  }
  // A kanji is about two cells wide: narrowed to the cells it has, it keeps the grid of the pane.
  const int room = cells * cellWidth_;
  FcPattern* narrowed = FcPatternDuplicate(found);
  XftFont* f = XftFontOpenPattern(d_, found);
  if (!f) {
    FcPatternDestroy(found);
    FcPatternDestroy(narrowed);
    return nullptr;
  }
  XGlyphInfo info;
  const FcChar32 one = c;
  XftTextExtents32(d_, f, &one, 1, &info);
  if (info.xOff > room) {
    FcMatrix m;
    FcMatrixInit(&m);
    FcMatrix* had = nullptr;
    if (FcPatternGetMatrix(narrowed, FC_MATRIX, 0, &had) == FcResultMatch && had) m = *had;
    FcMatrixScale(&m, double(room) / info.xOff, 1.0);
    FcPatternDel(narrowed, FC_MATRIX);
    FcPatternAddMatrix(narrowed, FC_MATRIX, &m);
    if (XftFont* thin = XftFontOpenPattern(d_, narrowed)) {
      XftFontClose(d_, f);
      f = thin;
      narrowed = nullptr;
    }
  }
  if (narrowed) FcPatternDestroy(narrowed);
  fallbacks_[cells - 1].push_back(f);
  return f;
}
