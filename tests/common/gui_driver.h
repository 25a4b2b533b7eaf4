// Drives a GUI program as a user would: starts it on a private X server, sends keys and clicks
// with xdotool, reads what it shows through its test hook, and takes screenshots.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "tests/common/test_support.h"

namespace kgtest {

// One widget as the test hook wrote it.
struct WidgetInfo {
  std::string path;
  std::map<std::string, std::string> fields;  // class, managed, viewable, label, lines, top, ...
  std::vector<std::string> lines;             // text lines, for texts
  int x = 0, y = 0, width = 0, height = 0;    // on the screen
  bool flag(const std::string& name) const { return field(name) == "1"; }
  int number(const std::string& name) const;
  std::string field(const std::string& name) const;
};

class GuiState {
 public:
  void parse(const std::string& text);
  // The widget whose path ends with ".<name>" (or is <name>); null when there is none.
  const WidgetInfo* find(const std::string& name) const;
  // Every widget so named, in the order of the windows (a second window of a kind comes later).
  std::vector<const WidgetInfo*> findAll(const std::string& name) const;
  bool viewable(const std::string& name) const;
  // The lines of a text, none when there is no such text.
  std::vector<std::string> lines(const std::string& name) const;
  // The first line of the text that holds `needle`, -1 when none does.
  int row(const std::string& text, const std::string& needle) const;
  const std::string& raw() const { return raw_; }

 private:
  std::vector<WidgetInfo> widgets_;
  std::string raw_;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool ok() const { return width > 0; }
  uint32_t at(int x, int y) const;  // 0xRRGGBB
};

// The screen point in the middle of a cell (line from 0, as the text counts it) of a text.
struct Point {
  int x, y;
};
Point cellCentre(const WidgetInfo& text, int line, int col);

// Writes a one-function program to `source` (older than its data, so no "modified since
// compiled" question comes) and gives the kgv-make description of a run of it.
std::string writeOneFunctionProgram(const std::string& source);
// The environment setting that makes the sanitizer build ignore the X libraries' own caches.
std::string x11LeakSuppressions();

// A GUI program on a private X server, with its test hook.
class GuiApp {
 public:
  GuiApp(const XvfbServer& server, const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
  ~GuiApp();  // asks the program to end, as stop() does
  GuiApp(const GuiApp&) = delete;
  GuiApp& operator=(const GuiApp&) = delete;

  bool running() { return process_.waitExit(0) == -1; }
  // Asks the program to end (SIGTERM) and waits; its exit status, -1 when it did not end.
  int stop();
  // Waits for the program to end; its exit status (128 + signal when killed), -1 on time-out.
  int waitExit(int timeoutMs) { return process_.waitExit(timeoutMs); }
  std::string errorOutput() const { return process_.errorSoFar(); }

  // Asks the program for its state and waits for the answer (empty state after 3 s).
  GuiState state();
  // Asks repeatedly until `ok` holds; false after `timeoutMs`. The last state is kept in `last`.
  bool waitFor(const std::function<bool(const GuiState&)>& ok, GuiState* last, int timeoutMs);

  void xdotool(const std::vector<std::string>& args);
  void moveTo(int x, int y);
  void click(int x, int y, int button = 1);
  void key(const std::string& keys);
  Screenshot screenshot();

 private:
  std::string display_;
  TempDir hook_;
  BackgroundProcess process_;
  int lastX_ = -1, lastY_ = -1;
};

// What every window test shares: a scratch home, one program at a time on a private X server
// (started when first needed), the state it last showed, and what a user does with the pointer
// and the keys. The program must end cleanly when the test is over.
class GuiTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Names the step of a scenario that the failures after it belong to, until the next one.
  void step(const std::string& what, std::source_location at = std::source_location::current());
  XvfbServer& server();
  // Starts the program with HOME in the scratch directory; true once `ready` holds.
  bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::function<bool(const GuiState&)>& ready);
  // "kestrel -view" with these arguments and these lines in ~/.kestrel.Xdefaults, ready once
  // the outline shows its rows.
  bool startViewer(const std::vector<std::string>& args, const std::string& resources = {},
                   const std::vector<std::string>& env = {});
  // Waits (into `last`) until `ok` holds.
  bool waitFor(const std::function<bool(const GuiState&)>& ok, int timeoutMs = 10000);
  // A fresh state, and the lines of a text in it.
  const GuiState& look();
  std::vector<std::string> lines(const std::string& text);
  int row(const std::string& text, const std::string& needle) { return look().row(text, needle); }
  // Viewable top-level windows of this name.
  int shells(const std::string& name);
  // Clicks the middle of the n-th widget so named once it can be seen; in a menu after a
  // moment, as a person would: a menu just mapped takes that moment to accept the pointer.
  bool click(const std::string& name, size_t n = 0, int button = 1);
  bool menu(const std::string& pulldown, const std::string& entry, size_t n = 0);
  // Clicks a cell of the n-th text so named.
  void clickCell(const std::string& text, int line, int col, int button = 1, size_t n = 0);
  Point cell(const std::string& text, int line, int col, size_t n = 0);
  // Replaces what a text field holds with typed text; true once it shows `shown` (the typed
  // text unless told otherwise).
  bool type(const std::string& field, const std::string& text, std::optional<std::string> shown = {});
  // The same, then Return.
  bool enter(const std::string& field, const std::string& text, std::optional<std::string> shown = {});

  TempDir dir;
  std::unique_ptr<GuiApp> app;
  GuiState last;

 private:
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<::testing::ScopedTrace> step_;
};

}  // namespace kgtest
