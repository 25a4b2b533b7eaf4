// The application: display connection, resource database, event loop, timers and busy pointer.
#include "gui/toolkit/oi_application.h"

#include <X11/IntrinsicP.h>
#include <X11/CompositeP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/ShellP.h>
#include <X11/cursorfont.h>
#include <Xm/DialogS.h>
#include <Xm/MenuShell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>

#include "gui/toolkit/oi_test_hook.h"
#include "gui/toolkit/oi_widget.h"
#include "gui/toolkit/oi_xstring.h"

namespace {
// Set by `open` and cleared by `close`, so the handles, callbacks and dispatchers below do nothing
// once the application is gone.
OI_Application* theApp = nullptr;

// Options whose values become resources over the installed database, as Xt reads them.
XrmOptionDescRec commandLineOptions[] = {
    {oiStr("-xrm"), nullptr, XrmoptionResArg, nullptr},
    {oiStr("-title"), oiStr(".title"), XrmoptionSepArg, nullptr},
    {oiStr("-bg"), oiStr("*background"), XrmoptionSepArg, nullptr},
    {oiStr("-background"), oiStr("*background"), XrmoptionSepArg, nullptr},
    {oiStr("-fg"), oiStr("*foreground"), XrmoptionSepArg, nullptr},
    {oiStr("-foreground"), oiStr("*foreground"), XrmoptionSepArg, nullptr},
    {oiStr("-iconic"), oiStr(".iconic"), XrmoptionNoArg, oiStr("on")},
    // The texts draw with their "fontName" (an Xft pattern or a core font name).
    {oiStr("-fn"), oiStr("*fontName"), XrmoptionSepArg, nullptr},
    {oiStr("-font"), oiStr("*fontName"), XrmoptionSepArg, nullptr},
};
}  // namespace

// Uses the monotonic clock, so wall-clock changes do not disturb idle timing. For example, 3 s and
// 250000000 ns gives 3250.
long long oiNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One entry of `timers_`, keyed by the id its handle holds. `interval` and `workId` are nonzero
// only while Xt still has the time-out or work procedure registered, which is how `cancelTimer`
// knows what to remove.
struct OI_Application::Timer {
  enum Kind { timeout, work, idle } kind = timeout;
  XtIntervalId interval = 0;
  XtWorkProcId workId = 0;
  unsigned long ms = 0;
  std::function<void()> fn;
  std::function<bool()> workFn;
};

// The moved-from handle gets id 0 (ids start at 1), so cancelling it afterwards does nothing.
OI_TimerHandle::OI_TimerHandle(OI_TimerHandle&& o) noexcept : id_(o.id_) { o.id_ = 0; }

// Assigning over a handle does not cancel the timer it named; that timer keeps running.
OI_TimerHandle& OI_TimerHandle::operator=(OI_TimerHandle&& o) noexcept {
  if (this != &o) {
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

void OI_TimerHandle::cancel() {
  if (id_ && theApp) theApp->cancelTimer(id_);
  id_ = 0;
}

bool OI_TimerHandle::pending() const { return id_ && theApp && theApp->timerPending(id_); }

OI_Application* OI_Application::instance() { return theApp; }

namespace {
XtEventDispatchProc keyDispatcher = nullptr;
XtEventDispatchProc buttonDispatcher = nullptr;

// Every key and button press passes here on its way to its widget: the user is active.
Boolean noteActivity(XEvent* ev) {
  if (theApp) theApp->noteUserActivity();
  XtEventDispatchProc next = ev->type == KeyPress ? keyDispatcher : buttonDispatcher;
  return next ? next(ev) : False;
}
}  // namespace

// A second call returns true without reading argv again.
bool OI_Application::open(int& argc, char** argv, std::string& error, const char* const* fallbacks) {
  if (theApp) return true;
  // The -xrm and related settings are kept to be put over a database installed later.
  std::vector<std::string> xrm;
  std::string geometry;
  // Runs before XtOpenDisplay takes the X options out of argv. It stops one short of the end
  // because each option read here takes the next word. "-xrm" stores its value as a whole line;
  // "-bg red" becomes "*background: red".
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "-geometry") == 0) geometry = argv[i + 1];
    for (const auto& o : commandLineOptions) {
      if (strcmp(argv[i], o.option) != 0 || o.argKind == XrmoptionNoArg) continue;
      if (o.argKind == XrmoptionResArg) xrm.push_back(argv[i + 1]);
      else xrm.push_back(std::string(o.specifier) + ": " + argv[i + 1]);
    }
    if (strcmp(argv[i], "-iconic") == 0) xrm.push_back(".iconic: on");
  }
  XtToolkitInitialize();
  XtAppContext ctx = XtCreateApplicationContext();
  if (fallbacks) XtAppSetFallbackResources(ctx, const_cast<String*>(fallbacks));
  // Xt parses and removes the standard X options (such as -display and -name) from argc/argv here.
  Display* d = XtOpenDisplay(ctx, nullptr, oiStr(appName), oiStr(appClass), nullptr, 0, &argc, argv);
  if (!d) {
    const char* name = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
      if (strcmp(argv[i], "-display") == 0) name = argv[i + 1];
    error = std::string("Can't open display ") + XDisplayName(name);
    XtDestroyApplicationContext(ctx);
    return false;
  }
  auto* app = new OI_Application;
  app->context_ = ctx;
  app->display_ = d;
  app->commandLineXrm_ = std::move(xrm);
  app->geometry_ = std::move(geometry);
  // The shell is never mapped, so it shows no window even after `wake` realizes it.
  Arg args[2];
  XtSetArg(args[0], XmNmappedWhenManaged, False);
  // "-name" renames the application for its resources, as in every X program.
  String name = nullptr, cls = nullptr;
  // Picks up a "-name" given on the command line, so the shell's resources use that name.
  XtGetApplicationNameAndClass(d, &name, &cls);
  app->shell_ = XtAppCreateShell(name ? name : appName, appClass, applicationShellWidgetClass, d, args, 1);
  app->busyCursor_ = XCreateFontCursor(d, XC_watch);
  app->lastActivity_ = oiNowMs();
  theApp = app;
  // Each call returns the previous dispatcher, which `noteActivity` chains to.
  keyDispatcher = XtSetEventDispatcher(d, KeyPress, noteActivity);
  buttonDispatcher = XtSetEventDispatcher(d, ButtonPress, noteActivity);
  oiInstallTestHook(*app);
  return true;
}

void OI_Application::close() {
  delete theApp;
  theApp = nullptr;
}

OI_Application::~OI_Application() {
  // Cancels nothing in Xt; it only drops the callbacks, and any later Xt callback finds no entry
  // and returns.
  timers_.clear();
  if (shell_) XtDestroyWidget(shell_);
  // Destruction is two-phase: let Xt finish it before the display goes.
  if (busyCursor_ != None) XFreeCursor(display_, busyCursor_);
  XtCloseDisplay(display_);
  XtDestroyApplicationContext(context_);
}

std::string OI_Application::displayResources() const {
  const char* s = XResourceManagerString(display_);
  return s ? s : "";
}

// XrmPutLineResource replaces an entry with the same specifier, so each command-line line wins
// over the file's value.
void OI_Application::installDatabase(XrmDatabase db, bool commandLineOnTop) {
  if (commandLineOnTop)
    for (const auto& line : commandLineXrm_) XrmPutLineResource(&db, line.c_str());
  XrmSetDatabase(display_, db);
}


void OI_Application::run() {
  while (!quitting()) processOne();
}

void OI_Application::quit() {
  XtAppSetExitFlag(context_);
  wake();
}

void OI_Application::wake() {
  // The event wait returns only for an X event: send one to the (unmapped) application shell.
  if (shell_ && !XtIsRealized(shell_)) {
    XtVaSetValues(shell_, XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(shell_);
  }
  if (shell_) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(shell_);
    ev.xclient.message_type = XInternAtom(display_, "KG_WAKE", False);
    ev.xclient.format = 32;
    XSendEvent(display_, XtWindow(shell_), False, NoEventMask, &ev);
    XFlush(display_);
  }
}

bool OI_Application::quitting() const { return XtAppGetExitFlag(context_); }

void OI_Application::processOne() {
  // One event, timer, input or signal; waits when none is pending.
  XtAppProcessEvent(context_, XtIMAll);
}


void OI_Application::processPending() {
  // XSync makes the server's pending events arrive in the queue first, so XtAppPending sees them.
  XSync(display_, False);
  while (XtAppPending(context_) && !quitting()) XtAppProcessEvent(context_, XtIMAll);
}

void OI_Application::noteUserActivity() { lastActivity_ = oiNowMs(); }

bool OI_Application::anyWindowOpen() const {
  for (Widget top : topLevels_) {
    if (!XtIsRealized(top)) continue;
    XWindowAttributes a;
    // An iconified or withdrawn top-level is unmapped, so its map state is not IsViewable.
    if (XGetWindowAttributes(display_, XtWindow(top), &a) && a.map_state == IsViewable) return true;
  }
  return false;
}

namespace {

// Walks depth first and returns the first popped-up menu shell or dialog shell found. Widgets
// being destroyed, and everything under them, are skipped. Shells are reached through the popup
// lists, while a menu bar is only a composite child and is never returned itself.
Widget showingPopup(Widget w) {
  if (w->core.being_destroyed) return nullptr;
  if ((XmIsMenuShell(w) || XmIsDialogShell(w)) && reinterpret_cast<ShellWidget>(w)->shell.popped_up) return w;
  if (XtIsComposite(w)) {
    auto* cw = reinterpret_cast<CompositeWidget>(w);
    for (Cardinal i = 0; i < cw->composite.num_children; ++i)
      if (Widget found = showingPopup(cw->composite.children[i])) return found;
  }
  // Only real widgets have a core popup list; other objects are skipped.
  if (XtIsWidget(w))
    for (Cardinal i = 0; i < w->core.num_popups; ++i)
      if (Widget found = showingPopup(w->core.popup_list[i])) return found;
  return nullptr;
}

}  // namespace

Widget OI_Application::guiActionInProgress() const { return shell_ ? showingPopup(shell_) : nullptr; }

OI_TimerHandle OI_Application::addTimeOut(unsigned long ms, std::function<void()> fn) {
  // Ids only count up from 1, so an id is never reused and 0 can mean "no timer" in a handle.
  unsigned long id = nextTimer_++;
  auto t = std::make_unique<Timer>();
  t->kind = Timer::timeout;
  t->fn = std::move(fn);
  t->interval = XtAppAddTimeOut(context_, ms, timeoutCB, reinterpret_cast<XtPointer>(id));
  timers_[id] = std::move(t);
  OI_TimerHandle h;
  h.id_ = id;
  return h;
}

// The first time-out fires after `ms` whatever the activity; `timeoutCB` then waits out the rest
// of the quiet period.
OI_TimerHandle OI_Application::addIdleTimeOut(unsigned long ms, std::function<void()> fn) {
  unsigned long id = nextTimer_++;
  auto t = std::make_unique<Timer>();
  t->kind = Timer::idle;
  t->ms = ms;
  t->fn = std::move(fn);
  t->interval = XtAppAddTimeOut(context_, ms, timeoutCB, reinterpret_cast<XtPointer>(id));
  timers_[id] = std::move(t);
  OI_TimerHandle h;
  h.id_ = id;
  return h;
}

OI_TimerHandle OI_Application::addWorkProc(std::function<bool()> fn) {
  unsigned long id = nextTimer_++;
  auto t = std::make_unique<Timer>();
  t->kind = Timer::work;
  t->workFn = std::move(fn);
  t->workId = XtAppAddWorkProc(context_, workProcCB, reinterpret_cast<XtPointer>(id));
  timers_[id] = std::move(t);
  OI_TimerHandle h;
  h.id_ = id;
  return h;
}

// Returns quietly for a cancelled or unknown id.
void OI_Application::timeoutCB(XtPointer client, XtIntervalId*) {
  if (!theApp) return;
  auto id = reinterpret_cast<unsigned long>(client);
  auto it = theApp->timers_.find(id);
  if (it == theApp->timers_.end()) return;
  Timer& t = *it->second;
  t.interval = 0;
  if (t.kind == Timer::idle) {
    long long quiet = oiNowMs() - theApp->lastActivity_;
    // For example, ms 5000 with the last key 2000 ms ago gives quiet 2000, so it waits another
    // 3000 ms and checks again.
    if (quiet < static_cast<long long>(t.ms)) {
      t.interval = XtAppAddTimeOut(theApp->context_, t.ms - static_cast<unsigned long>(quiet), timeoutCB, client);
      return;
    }
  }
  // The entry is erased before the call, so inside `fn` the handle reports not pending, cancelling
  // is a no-op, and `fn` may add new timers.
  std::function<void()> fn = std::move(t.fn);
  theApp->timers_.erase(it);
  oiGuard("time-out", fn);
}

Boolean OI_Application::workProcCB(XtPointer client) {
  if (!theApp) return True;
  auto id = reinterpret_cast<unsigned long>(client);
  auto it = theApp->timers_.find(id);
  if (it == theApp->timers_.end()) return True;
  bool done = true;
  // The function is copied, not moved, because it stays registered when it returns false.
  std::function<bool()> fn = it->second->workFn;
  oiGuard("idle work", [&] { done = fn(); });
  if (done) {
    // Looked up again because `fn` may have cancelled itself, which erases the entry and would
    // leave `it` dangling.
    it = theApp->timers_.find(id);
    if (it != theApp->timers_.end()) {
      it->second->workId = 0;
      theApp->timers_.erase(it);
    }
  }
  // Returning True makes Xt drop the work procedure; an unknown id also returns True so it does
  // not run again.
  return done ? True : False;
}

void OI_Application::cancelTimer(unsigned long id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (it->second->interval) XtRemoveTimeOut(it->second->interval);
  if (it->second->workId) XtRemoveWorkProc(it->second->workId);
  timers_.erase(it);
}

bool OI_Application::timerPending(unsigned long id) const { return timers_.count(id) != 0; }

// A deque does not move its elements when it grows, so both the names and the records keep their
// addresses.
void OI_Application::addAction(const char* name, XtActionProc proc) {
  // Xt keeps pointers into the table, so each record lives for the whole run.
  static std::deque<std::string> names;
  static std::deque<XtActionsRec> records;
  names.push_back(name);
  records.push_back(XtActionsRec{oiStr(names.back().c_str()), proc});
  XtAppAddActions(context_, &records.back(), 1);
}

// A linear search over every key seen so far.
bool OI_Application::firstTime(const std::string& what) {
  if (std::find(doneOnce_.begin(), doneOnce_.end(), what) != doneOnce_.end()) return false;
  doneOnce_.push_back(what);
  return true;
}

// An unrealized shell has no window and is skipped. A shell realized later during a busy period
// shows the busy pointer only if this is called again for it.
void OI_Application::applyBusyCursor(Widget shell, bool busy) {
  if (!XtIsRealized(shell)) return;
  if (busy) XDefineCursor(display_, XtWindow(shell), busyCursor_);
  else XUndefineCursor(display_, XtWindow(shell));
}

void OI_Application::beginBusyPointer() {
  // Only the step from 0 to 1 changes the cursor; nested begins only count.
  if (busyCount_++ == 0) {
    for (Widget w : topLevels_) applyBusyCursor(w, true);
    XFlush(display_);
  }
}

void OI_Application::endBusyPointer() {
  // An end without a matching begin leaves the count at 0.
  if (busyCount_ == 0) return;
  if (--busyCount_ == 0) {
    for (Widget w : topLevels_) applyBusyCursor(w, false);
    XFlush(display_);
  }
}

void OI_Application::addTopLevel(Widget shell) {
  topLevels_.push_back(shell);
  // A window added while the pointer is busy gets the watch cursor at once.
  if (busyCount_ > 0) applyBusyCursor(shell, true);
}

void OI_Application::removeTopLevel(Widget shell) {
  std::erase(topLevels_, shell);
}
