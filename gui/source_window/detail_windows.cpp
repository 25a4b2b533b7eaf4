// The keeper of the annotated source windows: the current one, snapshots, and closed ones.
#include "gui/source_window/detail_windows.h"

#include <malloc.h>

#include "engine/coverage/summary_build.h"
#include "engine/settings/resource_table.h"
#include "engine/views/kg_outline_text.h"
#include "gui/source_window/kg_detail.h"
#include "gui/dialogs/message_dialogs.h"
#include "engine/support/self_timing.h"
#include "gui/toolkit/oi_window.h"

namespace {

KG_DetailWindows* gKeeper = nullptr;

}  // namespace

KG_DetailWindows::KG_DetailWindows() { gKeeper = this; }

KG_DetailWindows::~KG_DetailWindows() {
  closeAll();
  if (gKeeper == this) gKeeper = nullptr;
}

KG_DetailWindows* KG_DetailWindows::instance() { return gKeeper; }

std::unique_ptr<KG_FileDetail> KG_DetailWindows::makeWindow(bool snapshot, std::string& error) {
  auto w = std::make_unique<KG_FileDetail>(snapshot, outline_);
  if (w->create(error) != allOK) return nullptr;
  w->onClose = [this](KG_FileDetail& d) { close(d); };
  w->onExit = [this] {
    if (exitViewer) exitViewer();
  };
  w->versionText = [this] { return versionText; };
  return w;
}

void KG_DetailWindows::open(SumFile& file, std::uint32_t line) {
  const double start = kgNowMs();
  // In use: small blocks of the arena and the large ones malloc maps on their own.
  const auto heapInUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
  };
  const std::size_t heapBefore = heapInUse();
  const bool made = current_ == nullptr;
  if (made) {
    std::string error;
    std::unique_ptr<KG_FileDetail> w = makeWindow(false, error);
    if (!w) {
      show_error(errorOccured, kgMessageText("setAnnotationWindow", "Couldn't set annotation window") + "\n" + error);
      return;
    }
    current_ = w.get();
    open_.push_back(std::move(w));
  }
  KG_FileDetail& w = *current_;
  const ErrorCode rc = w.load(file, line);
  if (rc == oprAborted) return;  // the user kept the unsaved edits of the file shown
  if (rc != allOK) {
    show_error(rc, kgMessageText("setAnnotationWindow", "Couldn't set annotation window"));
    current_ = nullptr;  // nothing to ask about: the window goes as it is
    close(w);
    return;
  }
  w.show();
  if (kgTimingsWanted()) {
    w.recordTiming("source open", start);
    const std::size_t heapAfter = heapInUse();
    kgRecordTiming("source open heap KB", heapAfter > heapBefore ? (heapAfter - heapBefore) / 1024.0 : 0.0);
  }
}

void KG_DetailWindows::summaryReplaced(SumRoot& summary) {
  if (!current_) return;
  KG_FileDetail& w = *current_;
  SumFile* file = findSumFile(summary, w.model().summaryPath());
  if (!file) {
    const std::string name = w.model().summaryPath();
    // Unsaved edits are asked about first; kept, the window stays until the user closes it.
    close(w);
    show_message(OI_Severity::information,
                 kgMessageText("fileNotKGVData", "This file is no longer part of the .kgv data") + ":\n" + name);
    return;
  }
  const ErrorCode rc = w.load(*file, w.referenceLine(2));
  if (rc != allOK && rc != oprAborted)
    show_error(rc, kgMessageText("setAnnotationWindow", "Couldn't set annotation window"));
}

std::string KG_DetailWindows::shownPath() const { return current_ ? current_->model().summaryPath() : std::string(); }

bool KG_DetailWindows::confirmExit() {
  return current_ == nullptr || current_->confirmModified(KG_FileDetail::confirmExit);
}

void KG_DetailWindows::close(KG_FileDetail& window) {
  if (&window == current_) {
    if (!window.confirmModified(KG_FileDetail::confirmClose)) return;
    current_ = nullptr;
  }
  if (window.window()) window.window()->hide();
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (it->get() != &window) continue;
    closed_.push_back(std::move(*it));
    open_.erase(it);
    break;
  }
  // The window may be in the middle of its own callback: it goes once that is over.
  if (!destroyJob_.pending() && OI_Application::instance())
    destroyJob_ = OI_Application::instance()->addTimeOut(0, [this] { destroyClosed(); });
}

KG_FileDetail* KG_DetailWindows::adoptSnapshot(std::unique_ptr<KG_FileDetail> window) {
  window->onClose = [this](KG_FileDetail& d) { close(d); };
  window->onExit = [this] {
    if (exitViewer) exitViewer();
  };
  window->versionText = [this] { return versionText; };
  open_.push_back(std::move(window));
  return open_.back().get();
}

void KG_DetailWindows::destroyClosed() { closed_.clear(); }

void KG_DetailWindows::closeAll() {
  destroyJob_.cancel();
  current_ = nullptr;
  closed_.clear();
  open_.clear();
}
