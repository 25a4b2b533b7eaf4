// The keeper of the annotated source windows, which the main window opens them through.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "gui/main_window/source_windows.h"
#include "gui/toolkit/oi_application.h"

class KG_FileDetail;
class KG_OutlineRoot;

// Keeps the one current window, the snapshots and the closed windows that wait to be destroyed.
class KG_DetailWindows : public KG_SourceWindows {
 public:
  KG_DetailWindows();
  ~KG_DetailWindows() override;

  void attachOutline(KG_OutlineRoot* outline) override { outline_ = outline; }

  void open(SumFile& file, std::uint32_t line) override;
  void summaryReplaced(SumRoot& summary) override;
  std::string shownPath() const override;
  bool confirmExit() override;
  void closeAll() override;

  KG_FileDetail* current() const { return current_; }
  // Close: the current window asks about unsaved edits first; then the window is hidden and
  // destroyed once the event that closed it is over.
  void close(KG_FileDetail& window);
  // Snapshots are made by the windows and kept here.
  KG_FileDetail* adoptSnapshot(std::unique_ptr<KG_FileDetail> window);
  // The keeper of the process (the program sets it up); null before.
  static KG_DetailWindows* instance();

 private:
  void destroyClosed();
  std::unique_ptr<KG_FileDetail> makeWindow(bool snapshot, std::string& error);

  KG_OutlineRoot* outline_ = nullptr;
  KG_FileDetail* current_ = nullptr;
  std::list<std::unique_ptr<KG_FileDetail>> open_;
  std::list<std::unique_ptr<KG_FileDetail>> closed_;
  OI_TimerHandle destroyJob_;
};
