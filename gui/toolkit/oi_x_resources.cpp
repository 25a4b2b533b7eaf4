// Owners of X server resources, and colour look-ups.
#include "gui/toolkit/oi_x_resources.h"

#include "gui/toolkit/oi_xstring.h"

OI_XftColorCache::~OI_XftColorCache() {
  for (auto& [pixel, color] : colors_) XftColorFree(d_, v_, cm_, &color);
}

// Each pixel is asked once. Its RGB is read from the colormap and made opaque with alpha 0xFFFF,
// and the result is cached. If allocation fails, the colour keeps the pixel and that RGB. Entries
// of a std::map keep their address, so the returned references stay valid.
const XftColor& OI_XftColorCache::get(unsigned long pixel) {
  auto it = colors_.find(pixel);
  if (it != colors_.end()) return it->second;
  XColor xc;
  xc.pixel = pixel;
  XQueryColor(d_, cm_, &xc);
  XRenderColor rc{xc.red, xc.green, xc.blue, 0xFFFF};
  XftColor color{};
  if (!XftColorAllocValue(d_, v_, cm_, &rc, &color)) {
    color.pixel = pixel;
    color.color = rc;
  }
  return colors_.emplace(pixel, color).first->second;
}

// A null or empty name gives `fallback` without asking the server, and *ok is false.
unsigned long oiNamedPixel(Display* d, Colormap cm, const char* name, unsigned long fallback, bool* ok) {
  XColor screen, exact;
  bool good = name && *name && XAllocNamedColor(d, cm, name, &screen, &exact);
  if (ok) *ok = good;
  return good ? screen.pixel : fallback;
}

// Only the text segments are unparsed; the result is freed with XtFree after it is copied.
std::string oiXmStringText(XmString s) {
  if (!s) return {};
  char* text = static_cast<char*>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                   XmOUTPUT_ALL));
  std::string out = text ? text : "";
  XtFree(text);
  return out;
}
