// The monospace font of the text panes.
#include "gui/toolkit/oi_text_font.h"

#include <algorithm>
#include <vector>

#include "gui/toolkit/oi_text_model.h"

OI_TextFont::OI_TextFont(Display* d, int screen, const std::string& name) : d_(d), screen_(screen), name_(name) {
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
  for (XftFont* f : fallbacks_) XftFontClose(d_, f);
  if (xft_) XftFontClose(d_, xft_);
  if (core_) XFreeFont(d_, core_);
}

XftFont* OI_TextFont::fontFor(char32_t c) const {
  if (c < 0x80 || XftCharExists(d_, xft_, c)) return xft_;
  if (auto it = fontOf_.find(c); it != fontOf_.end()) return it->second;
  XftFont* found = nullptr;
  for (XftFont* f : fallbacks_) {
    if (XftCharExists(d_, f, c)) {
      found = f;
      break;
    }
  }
  if (found == nullptr) {
    // The pane's pattern (its size and weight) with the character asked for: fontconfig's
    // choice among the installed fonts.
    FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(name_.c_str()));
    if (want) {
      FcCharSet* chars = FcCharSetCreate();
      FcCharSetAddChar(chars, c);
      FcPatternAddCharSet(want, FC_CHARSET, chars);
      FcCharSetDestroy(chars);
      FcConfigSubstitute(nullptr, want, FcMatchPattern);
      XftDefaultSubstitute(d_, screen_, want);
      FcResult result = FcResultNoMatch;
      FcPattern* match = FcFontMatch(nullptr, want, &result);
      FcPatternDestroy(want);
      if (match) {
        XftFont* f = XftFontOpenPattern(d_, match);  // owns the pattern when it opens
        if (f == nullptr) FcPatternDestroy(match);
        else if (!XftCharExists(d_, f, c)) XftFontClose(d_, f);
        else fallbacks_.push_back(found = f);
      }
    }
  }
  if (found == nullptr) found = xft_;  // its box, as before
  fontOf_.emplace(c, found);
  return found;
}

void OI_TextFont::drawCells(XftDraw* draw, const XftColor& color, Drawable d, GC gc, int x, int y,
                            const char32_t* s, size_t n) const {
  if (n == 0) return;
  if (xft_ && draw) {
    // Each character is placed on its own cell so that the grid holds whatever the glyph widths.
    // Characters the pane's font lacks are drawn with a font that has them.
    std::vector<XftCharSpec> glyphs;
    std::vector<std::pair<XftFont*, XftCharSpec>> others;
    glyphs.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (s[i] == U' ' || s[i] == OI_kWideTail) continue;
      const XftCharSpec g{static_cast<FcChar32>(s[i]), static_cast<short>(x + int(i) * cellWidth_),
                          static_cast<short>(y)};
      XftFont* f = fontFor(s[i]);
      if (f == xft_) glyphs.push_back(g);
      else others.emplace_back(f, g);
    }
    if (!glyphs.empty()) XftDrawCharSpec(draw, &color, xft_, glyphs.data(), static_cast<int>(glyphs.size()));
    for (const auto& [f, g] : others) XftDrawCharSpec(draw, &color, f, &g, 1);
    return;
  }
  if (core_) {
    std::string bytes(n, '?');
    for (size_t i = 0; i < n; ++i)
      if (s[i] < 256 && s[i] >= 32) bytes[i] = static_cast<char>(s[i]);
      else if (s[i] == OI_kWideTail) bytes[i] = ' ';
    XSetFont(d_, gc, core_->fid);
    XDrawString(d_, d, gc, x, y, bytes.data(), static_cast<int>(n));
  }
}
