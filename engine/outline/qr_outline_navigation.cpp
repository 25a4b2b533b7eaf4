// Outline rows in display order: next and previous rows, and the selection moves built on them.
#include "engine/outline/qr_outline_object.h"
#include "engine/outline/qr_outline_root.h"

QR_OutlineObject* QR_OutlineObject::next_row() {
  // Into the children only from this row; from there on, siblings of this row or its ancestors.
  if (is_expanded() && child_count() > 0) return child_row(0);
  // The climb stops at the first row with a next sibling; past the last row of the tree,
  // parent_row eventually returns null and so does this method.
  for (QR_OutlineObject* r = this; r != nullptr; r = r->parent_row()) {
    if (QR_FamilyObject* s = r->next_sibling()) return static_cast<QR_OutlineObject*>(s);
  }
  return nullptr;
}

// Stepping back from a first child returns its parent; the root, which has no parent row, has no
// previous row.
QR_OutlineObject* QR_OutlineObject::previous_row() {
  QR_OutlineObject* p = parent_row();
  if (p == nullptr) return nullptr;
  // The row drawn just above this one is the deepest last open descendant of the previous sibling.
  if (QR_FamilyObject* s = previous_sibling()) return static_cast<QR_OutlineObject*>(s)->last_visible_descendant();
  return p;
}

// Follows last children while rows are open, e.g. an open row whose last child is collapsed
// returns that child.
QR_OutlineObject* QR_OutlineObject::last_visible_descendant() {
  QR_OutlineObject* r = this;
  while (r->is_expanded() && r->child_count() > 0) r = r->child_row(r->child_count() - 1);
  return r;
}

// Skips rows without the select action and hidden rows, which have no lines and are not
// selectable.
QR_OutlineObject* QR_OutlineObject::next_selectable_row() {
  QR_OutlineObject* r = next_row();
  while (r != nullptr && !r->is_selectable()) r = r->next_row();
  return r;
}

QR_OutlineObject* QR_OutlineObject::previous_selectable_row() {
  QR_OutlineObject* r = previous_row();
  while (r != nullptr && !r->is_selectable()) r = r->previous_row();
  return r;
}

// Starts from the root, so the first selectable row in display order gets the selection; nothing
// changes when there is none.
void QR_OutlineObject::select_first() {
  if (QR_OutlineRoot* r = root()) r->select_next();
}

void QR_OutlineObject::select_last() {
  QR_OutlineRoot* r = root();
  if (r == nullptr) return;
  QR_OutlineObject* last = r->last_visible_descendant();
  // The root is not taken as a candidate; with nothing open, last is the root,
  // previous_selectable_row returns null and the selection is cleared.
  QR_OutlineObject* s = (last != r && last->is_selectable()) ? last : last->previous_selectable_row();
  if (s != nullptr) {
    r->select_exclusively(s);
  } else {
    r->clear_selection();
  }
}

void QR_OutlineObject::select_next() {
  QR_OutlineObject* n = next_selectable_row();
  if (n == nullptr) return;
  if (QR_OutlineRoot* r = root()) r->select_exclusively(n);
}

void QR_OutlineObject::select_previous() {
  QR_OutlineObject* p = previous_selectable_row();
  if (p == nullptr) return;
  if (QR_OutlineRoot* r = root()) r->select_exclusively(p);
}

// Rows of other depths are passed over, e.g. from a depth-1 row, the depth-2 rows and a depth-0
// row in between are skipped, and the next depth-1 row is selected.
void QR_OutlineObject::select_next_same_level() {
  const std::uint32_t d = depth();
  QR_OutlineObject* n = next_selectable_row();
  while (n != nullptr && n->depth() != d) n = n->next_selectable_row();
  if (n == nullptr) return;
  if (QR_OutlineRoot* r = root()) r->select_exclusively(n);
}

void QR_OutlineObject::select_previous_same_level() {
  const std::uint32_t d = depth();
  QR_OutlineObject* p = previous_selectable_row();
  while (p != nullptr && p->depth() != d) p = p->previous_selectable_row();
  if (p == nullptr) return;
  if (QR_OutlineRoot* r = root()) r->select_exclusively(p);
}

// Scrolling is left to the display; with no display, or during teardown, nothing happens.
void QR_OutlineObject::make_visible() {
  if (QR_OutlineDisplay* d = display()) d->make_visible(this);
}

void QR_OutlineObject::to_top() {
  if (QR_OutlineDisplay* d = display()) d->to_top(this);
}
