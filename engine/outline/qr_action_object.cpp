// Action tables and the performing of action strings.
#include "engine/outline/qr_action_object.h"

#include <string>

// Specs with a null name or operation are skipped, so count() can be smaller than `count`. Each
// name becomes an atom once here, so lookups compare integers instead of strings.
QR_CompiledActions::QR_CompiledActions(const QR_ActionSpec* specs, std::uint32_t count) {
  entries_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (specs[i].name == nullptr || specs[i].operation == nullptr) continue;
    entries_.push_back(Entry{QR_ActionAtom(specs[i].name), specs[i].operation});
  }
}

// A linear scan, so when a name appears twice in a table the entry that came first in the specs
// wins.
const QR_CompiledActions::Entry* QR_CompiledActions::find(XrmQuark atom) const {
  for (const Entry& e : entries_) {
    if (e.atom == atom) return &e;
  }
  return nullptr;
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }

XrmQuark QR_ActionAtom(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
  while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
  // XrmStringToQuark needs a NUL-terminated string, which a trimmed string_view need not be, hence
  // the copy.
  std::string copy(name);
  return XrmStringToQuark(copy.c_str());
}

std::vector<std::string_view> QR_SplitActionNames(std::string_view names) {
  std::vector<std::string_view> out;
  // With no comma, blanks do not split: "a b" is one name. Once a comma is present, blanks split
  // too: "a b, c" gives "a", "b" and "c".
  if (names.find(',') == std::string_view::npos) {
    // A single name keeps inner blanks; only the blanks around it are skipped.
    while (!names.empty() && isBlank(names.front())) names.remove_prefix(1);
    while (!names.empty() && isBlank(names.back())) names.remove_suffix(1);
    if (!names.empty()) out.push_back(names);
    return out;
  }
  std::size_t i = 0;
  while (i < names.size()) {
    while (i < names.size() && (names[i] == ',' || isBlank(names[i]))) ++i;
    std::size_t start = i;
    while (i < names.size() && names[i] != ',' && !isBlank(names[i])) ++i;
    if (i > start) out.push_back(names.substr(start, i - start));
  }
  return out;
}

QR_ActionObject::~QR_ActionObject() = default;

// Tables are searched in attachment order, so an entry in an earlier table hides one with the same
// atom in a later table.
const QR_CompiledActions::Entry* QR_ActionObject::find_entry(XrmQuark atom) const {
  if (!tables_) return nullptr;
  for (QR_CompiledActions* table : *tables_) {
    if (const QR_CompiledActions::Entry* e = table->find(atom)) return e;
  }
  return nullptr;
}

bool QR_ActionObject::perform_one(std::string_view name, void* argument, const QR_ObjectWatch& self) {
  const QR_CompiledActions::Entry* entry = find_entry(QR_ActionAtom(name));
  if (entry == nullptr) return false;
  // The hooks take a NUL-terminated name, and `name` is a view into the caller's copy.
  std::string text(name);
  before_action(text.c_str());
  entry->operation(*this, argument);
  // after_action is skipped when the watch reports that the operation destroyed this object.
  if (!self.gone(this)) after_action(text.c_str());
  return true;
}

bool QR_ActionObject::perform_action(const char* names, void* argument) {
  if (names == nullptr) return false;
  bool performed = false;
  // The names are copied first: an action may change what the caller's string points at.
  std::string copy(names);
  QR_ObjectWatch self;
  self.watch(this);
  for (std::string_view name : QR_SplitActionNames(copy)) {
    if (perform_one(name, argument, self)) performed = true;
    // Once the object is gone, the remaining names are not performed.
    if (self.gone(this)) break;
  }
  return performed;
}

bool QR_ActionObject::has_action(const char* names) {
  if (names == nullptr) return false;
  // Stops at the first name found; an empty or blank-only string gives false.
  for (std::string_view name : QR_SplitActionNames(names)) {
    if (find_entry(QR_ActionAtom(name)) != nullptr) return true;
  }
  return false;
}

void QR_ActionObject::after_action(const char*) {}
void QR_ActionObject::before_action(const char*) {}

void QR_ActionObject::attach_actions(QR_CompiledActions* table) {
  if (table == nullptr) return;
  if (!tables_) tables_ = std::make_unique<QR_PointerArray<QR_CompiledActions>>();
  // A table already in the list is not appended again, so it is searched only once.
  if (!tables_->contains(table)) tables_->append(table);
}

void QR_ActionObject::detach_actions(QR_CompiledActions* table) {
  if (tables_) tables_->remove(table);
}

bool QR_ActionObject::has_action_atom(XrmQuark atom) const { return find_entry(atom) != nullptr; }
