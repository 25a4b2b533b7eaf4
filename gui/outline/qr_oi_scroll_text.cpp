// Scrolling texts with shared bars, and their gang.
#include "gui/outline/qr_oi_scroll_text.h"

#include <memory>

#include "gui/toolkit/oi_scroll_bar.h"

// Maps each side to the fixed child name that QR_OI_ScrollText::layout later searches for.
// Changing a name here changes which bar every text of a gang picks up on that side.
const char* QR_OI_ScrollTextGang::barName(OI_Side side) {
  switch (side) {
    case OI_Side::top: return "QR_top_sb";
    case OI_Side::bottom: return "QR_bottom_sb";
    case OI_Side::left: return "QR_left_sb";
    case OI_Side::right: return "QR_right_sb";
  }
  return "";
}

QR_OI_ScrollText::QR_OI_ScrollText(Widget parent, const std::string& name) : OI_ScrollText(parent, name) {}

// Looks among this text's siblings in the parent widget for a bar under each side's name and
// attaches every one found before the base layout runs. A missing name, or a child that is not an
// OI_ScrollBar, gives null and is skipped. Texts and bars of a gang share one parent, so all its
// texts attach the same bar objects.
void QR_OI_ScrollText::layout() {
  Widget w = widget();
  if (w && XtParent(w)) {
    for (OI_Side side : {OI_Side::top, OI_Side::bottom, OI_Side::left, OI_Side::right}) {
      Widget found = XtNameToWidget(XtParent(w), QR_OI_ScrollTextGang::barName(side));
      if (auto* bar = dynamic_cast<OI_ScrollBar*>(OI_Widget::fromWidget(found))) attachSharedBar(side, bar);
    }
  }
  OI_ScrollText::layout();
}

QR_OI_ScrollTextGang::QR_OI_ScrollTextGang(Widget parent, const std::string& name) : OI_GridBox(parent, name) {}

QR_OI_ScrollTextGang::~QR_OI_ScrollTextGang() {
  // The texts go with the box's children; nothing may lay them out on the way.
  texts_.clear();
}

QR_OI_ScrollText* QR_OI_ScrollTextGang::addText(const std::string& name, int col, int row, bool stretchX,
                                                bool stretchY) {
  return addText(std::make_unique<QR_OI_ScrollText>(widget(), name), col, row, stretchX, stretchY);
}

QR_OI_ScrollText* QR_OI_ScrollTextGang::addText(std::unique_ptr<QR_OI_ScrollText> text, int col, int row,
                                                bool stretchX, bool stretchY) {
  QR_OI_ScrollText* t = own(std::move(text));
  // Each text sits in the middle of a 3 x 3 block, leaving the cells around it for bars. For
  // example, col 1, row 0 lands at (4, 1), and a right-hand bar for it would go at (5, 1).
  place(t->widget(), 3 * col + 1, 3 * row + 1, stretchX, stretchY);
  // Non-owning: the gang owns the text through own(); this list only drives layout.
  texts_.push_back(t);
  return t;
}

OI_ScrollBar* QR_OI_ScrollTextGang::addSharedBar(OI_Side side, int col, int row) {
  bool vertical = side == OI_Side::left || side == OI_Side::right;
  // Left and right bars scroll vertically, and each bar stretches only along its length.
  OI_ScrollBar* bar = own(std::make_unique<OI_ScrollBar>(widget(), barName(side), vertical));
  int x = 3 * col + 1, y = 3 * row + 1;
  switch (side) {
    case OI_Side::top: y -= 1; break;
    case OI_Side::bottom: y += 1; break;
    case OI_Side::left: x -= 1; break;
    case OI_Side::right: x += 1; break;
  }
  place(bar->widget(), x, y, !vertical, vertical);
  // Showing or hiding the bar relays the whole gang, so every text re-attaches and the grid
  // resizes.
  bar->onShownChanged = [this] { layout(); };
  // Texts added before the bar pick it up here; those added later get it at the next layout.
  layout();
  return bar;
}

void QR_OI_ScrollTextGang::layout() {
  // The texts attach their bars first, so the grid then sizes with the bars in place.
  for (QR_OI_ScrollText* t : texts_) t->layout();
  OI_GridBox::layout();
}
