// The idle check over the loaded data files and the update dialog.
#include "gui/updates/kg_file_monitor.h"

#include <cstdarg>
#include <cstdio>

#include "engine/settings/resource_table.h"
#include "gui/main_window/sum_frame.h"
#include "gui/toolkit/oi_controls.h"
#include "gui/toolkit/oi_dialogs.h"

namespace {

// `request` is the KG_FileUpdateDialog::Request value returned when this choice is selected.
struct Choice {
  const char* name;
  const char* label;
  int request;
};

// The order matters: the selected index of the options indexes this table, and index 0, reload
// changed, is the default.
const Choice kChoices[] = {
    {"kgReloadChangedKgvs", "Reload changed .kgv files", KG_FileUpdateDialog::reloadChanged},
    {"kgReloadAutomatically", "Reload now; automatically reload in the future", KG_FileUpdateDialog::reloadAlways},
    {"kgCheckKgvsLater", "Don't reload, but inform me of future changes", KG_FileUpdateDialog::informLater},
    {"kgDontCheckKgvs", "Don't reload and don't inform me of future changes", KG_FileUpdateDialog::stopChecking},
};

// A frame holding a banner over its contents.
Widget bannerFrame(Widget parent, const std::string& frameName, const std::string& bannerName,
                   const std::string& banner, OI_Widget& owner) {
  // Every piece is owned by `owner`, so it lives as long as the dialog. The box is returned so the
  // caller's contents go below the banner.
  auto* frame = owner.own(std::make_unique<OI_Frame>(parent, frameName));
  auto* box = owner.own(std::make_unique<OI_Box>(frame->widget(), frameName + "Box", OI_Box::vertical));
  owner.own(std::make_unique<OI_Label>(box->widget(), bannerName, banner));
  return box->widget();
}

}  // namespace

// ---- the dialog

KG_FileUpdateDialog::KG_FileUpdateDialog(Widget parent)
    : dialog_(std::make_unique<OI_CustomDialog>(parent, "kgUpdatedFiles", "Some Kestrelgauge data changed")) {
  OI_CustomDialog& d = *dialog_;
  Widget files = bannerFrame(d.workArea(), "kgFilesUpdatedFrame", "kgFilesChangedBanner",
                             "Files which have changed since being loaded (and when):", d);
  list_ = d.own(std::make_unique<OI_ScrolledList>(files, "kgFilesChangedList", 7, 55));
  Widget options = bannerFrame(d.workArea(), "kgFileUpdateOptionsFrame", "kgFileUpdateOptionsBanner",
                               "Please choose one of these options:", d);
  options_ = d.own(std::make_unique<OI_OneOfMany>(options, "kgFileUpdateOptions"));
  for (const Choice& c : kChoices) options_->addChoice(c.name, c.label);
  options_->select(0);
  d.addButton({"kgOK", "OK"});
}

KG_FileUpdateDialog::~KG_FileUpdateDialog() = default;

// stopChecking sticks: once it is chosen, every later call returns 5 without listing. Otherwise
// request_ starts at none (1). An empty list returns 1 without showing the dialog, and automatic
// mode returns 3. For example, choosing the third option returns kChoices[2].request, informLater
// (4).
int KG_FileUpdateDialog::run(const std::vector<KgvFileRef>& files, const FailedStamps& failed) {
  if (request_ == stopChecking) return stopChecking;
  request_ = none;
  const std::vector<std::string> changed = changedFileLines(files, failed);
  // The list is filled before the early returns, so it is current whenever the dialog is shown.
  list_->setItems(changed);
  if (changed.empty()) return request_;
  if (automatic_) return request_ = reloadAlways;
  if (dialog_->run().empty()) return request_ = none;  // closed by the window manager
  const int chosen = options_->selected();
  if (chosen < 0) return request_ = none;
  request_ = kChoices[chosen].request;
  // From then on, runs with changes return reloadAlways without asking.
  if (request_ == reloadAlways) automatic_ = true;
  return request_;
}

// ---- the watch

KG_FileMonitor::KG_FileMonitor() = default;

KG_FileMonitor::~KG_FileMonitor() { stop(); }

// frame_ is used by every check until stop().
void KG_FileMonitor::start(KG_SumFrame& frame) {
  frame_ = &frame;
  timerOn();
}

// The timers are cancelled before frame_ is cleared, so no pending callback reaches a null frame.
void KG_FileMonitor::stop() {
  idle_.cancel();
  work_.cancel();
  on_ = false;
  dialog_.reset();
  failed_.clear();
  frame_ = nullptr;
}

// The stamp is in tenths of a second since the first trace: 2350 ms after it gives 23.
void KG_FileMonitor::trace(const char* fmt, ...) {
  if (!kgSettings().debugRevealIdlerActivity) return;
  const long long now = oiNowMs();
  if (traceStart_ < 0) traceStart_ = now;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s: timer(%lu): %s", idleTraceStamp(static_cast<std::uint64_t>(now - traceStart_) / 100).c_str(),
          traceLines_++, text);
  fflush(stderr);
}

void KG_FileMonitor::timerOn() {
  trace("Turning timer ON.\n");
  on_ = true;
  armIdle();
}

void KG_FileMonitor::timerOff() {
  trace("Turning timer OFF.\n");
  on_ = false;
  idle_.cancel();
  work_.cancel();
}

void KG_FileMonitor::armIdle() {
  OI_Application* app = OI_Application::instance();
  if (!app || !on_) return;
  // The pause setting is in seconds: 30 gives 30000 ms.
  const unsigned long ms = static_cast<unsigned long>(kgSettings().filePollPauseInterval.value) * 1000UL;
  idle_ = app->addIdleTimeOut(ms, [this] { idleFired(); });
}

// The user has been idle for the pause: the check runs once the event queue is empty.
void KG_FileMonitor::idleFired() {
  // The idle timeout is re-armed first, so the watch goes on even while a check runs. Cancelling
  // work_ keeps at most one check queued.
  armIdle();
  if (checking_) return;  // a check is asking the user or reloading right now
  work_.cancel();
  work_ = OI_Application::instance()->addWorkProc([this] {
    check();
    return true;
  });
}

void KG_FileMonitor::check() {
  if (!frame_ || !on_) return;
  trace("OI says we are idle after enough time.  Perform idle actions?\n");
  const std::time_t now = std::time(nullptr);
  // The retry interval counts seconds since the last check that got past the gates. lastCheck_
  // starts at 0, so the first check passes. With 60 and a check 45 s ago, it waits. A clock that
  // went back makes the unsigned difference huge, so the check goes ahead.
  if (static_cast<unsigned long>(now - lastCheck_) < static_cast<unsigned long>(kgSettings().filePollRetryInterval.value)) {
    trace("==> No.  Insufficient delay since last success.\n");
    return;
  }
  OI_Application* app = OI_Application::instance();
  if (!app->anyWindowOpen()) {
    trace("==> No.  None of my windows are open.\n");
    return;
  }
  if (Widget busy = app->guiActionInProgress()) {
    trace("==> No.  A GUI action is in progress.\n");
    trace("    Found a busy child: %s\n", XtName(busy));
    trace("      (child of %s)\n", XtParent(busy) ? XtName(XtParent(busy)) : "(none)");
    return;
  }
  trace("==> Yes.  Performing idle actions.\n");
  // This counts as a check even when no file turns out to have changed.
  lastCheck_ = now;
  KG_FileUpdateResource& option = kgSettings().coverageChangesOption;
  if (option.value == KG_FileUpdateResource::ignore) {
    // Only a later start() turns the timer on again.
    timerOff();
    return;
  }
  // While the dialog waits for the user, idle timeouts still fire; checking_ keeps them from
  // queueing another check.
  checking_ = true;
  if (!dialog_) {
    trace("Need to create the update dialog\n");
    // The dialog is kept for reuse, so its automatic and stop choices last across checks.
    dialog_ = std::make_unique<KG_FileUpdateDialog>(frame_->shell());
  }
  trace("Running update dialog API\n");
  const int request = dialog_->run(frame_->loaded_files(), failed_);
  trace("Request is %d\n", request);
  switch (request) {
    case KG_FileUpdateDialog::reloadChanged:
    case KG_FileUpdateDialog::reloadAlways:
      trace("Firing reload buttons\n");
      if (frame_->reload_all()) {
        failed_.clear();
      } else {
        trace("Reload failed; waiting for the next change\n");
        // The failed versions are not offered again until the files change once more.
        rememberFailedStamps(frame_->loaded_files(), failed_);
      }
      option.setValue(request);
      break;
    case KG_FileUpdateDialog::informLater:
      trace("Resetting load times\n");
      // The current versions count as loaded from now on, so only later rewrites are reported.
      resetLoadTimes(frame_->loaded_files(), static_cast<std::uint32_t>(std::time(nullptr)));
      failed_.clear();
      break;
    case KG_FileUpdateDialog::stopChecking:
      option.setValue(KG_FileUpdateResource::ignore);
      // checking_ is cleared here because this return skips the one at the end.
      checking_ = false;
      timerOff();
      return;
    default:
      break;
  }
  checking_ = false;
}
