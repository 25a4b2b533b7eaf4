// Drives a GUI program through xdotool, its test hook and screenshots.
#include "tests/common/gui_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <thread>
#include <vector>

namespace kgtest {

namespace {
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

// Writes a one-function source file, backdates it by a minute and returns a record text for it
// whose build time is the current time, so the record is always later than the file's modification
// time.
std::string writeOneFunctionProgram(const std::string& source) {
  writeFile(source, "int helper(int x) {\n  return x * 2;\n}\n");
  // Both access and modification times are set to 60 seconds ago.
  struct timeval old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
  utimes(source.c_str(), old);
  return "record " + source + " build=" + std::to_string(time(nullptr)) +
         "\nfunction helper line=1 calls=1\nblock 2 hits=3\n";
}

// An environment entry for LeakSanitizer that points at the X11 suppression file in the source
// tree; print_suppressions=0 keeps the list of matched suppressions out of the report.
std::string x11LeakSuppressions() {
  return "LSAN_OPTIONS=suppressions=" + sourceDir() + "/tests/lsan_x11.supp:print_suppressions=0";
}

// Returns -1 when the field is missing or empty; any other text goes through atoi, so a
// non-numeric value gives 0.
int WidgetInfo::number(const std::string& name) const {
  std::string v = field(name);
  return v.empty() ? -1 : atoi(v.c_str());
}

std::string WidgetInfo::field(const std::string& name) const {
  auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Rebuilds the widget list from a state dump: each unindented line with a space is a widget, its
// path followed by key=value pairs, and each "  line " or "  item: " line below it adds to that
// widget's lines. Indented lines of other kinds, "focus " lines, "end" and lines without a space
// are skipped.
void GuiState::parse(const std::string& text) {
  raw_ = text;
  widgets_.clear();
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Text lines, and the items of lists.
    if (line.rfind("  line ", 0) == 0 || line.rfind("  item: ", 0) == 0) {
      // A text line that comes before any widget has no owner and is dropped.
      if (widgets_.empty()) continue;
      size_t colon = line.find(": ");
      widgets_.back().lines.push_back(colon == std::string::npos ? "" : line.substr(colon + 2));
      continue;
    }
    if (line.empty() || line[0] == ' ' || line.rfind("focus ", 0) == 0 || line == "end" || line.find(' ') == std::string::npos)
      continue;
    WidgetInfo w;
    w.path = line.substr(0, line.find(' '));
    size_t i = w.path.size();
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      size_t eq = line.find('=', i);
      if (eq == std::string::npos) break;
      std::string key = line.substr(i, eq - i);
      std::string value;
      size_t j = eq + 1;
      // Quoted values drop their quotes, and unquoted values run to the next space.
      if (j < line.size() && line[j] == '"') {
        size_t close = line.find('"', j + 1);
        // Labels may hold quotes: the value runs to the last quote before the next " key=".
        size_t next = line.find("\" ", j + 1);
        // For the line a label="say "hi"" x=1, the search finds the quote that is followed by "
        // x=", so the value is say "hi"; a quoted value with no key after it runs to the last
        // quote on the line.
        if (next != std::string::npos && line.find('=', next) != std::string::npos) close = next;
        else close = line.rfind('"');
        value = line.substr(j + 1, close - j - 1);
        i = close + 1;
      } else {
        size_t sp = line.find(' ', j);
        value = line.substr(j, sp == std::string::npos ? std::string::npos : sp - j);
        i = sp == std::string::npos ? line.size() : sp;
      }
      // When a key repeats on a line, the later value replaces the earlier one.
      w.fields[key] = value;
    }
    std::string g = w.field("geom");
    // A geom of "10,20,300x40" gives x=10, y=20, width=300, height=40; any part sscanf cannot
    // match keeps its previous value.
    if (!g.empty()) sscanf(g.c_str(), "%d,%d,%dx%d", &w.x, &w.y, &w.width, &w.height);
    widgets_.push_back(std::move(w));
  }
}

// The first match in the order the dump lists the widgets.
const WidgetInfo* GuiState::find(const std::string& name) const {
  std::vector<const WidgetInfo*> all = findAll(name);
  return all.empty() ? nullptr : all.front();
}

// A name matches a whole path or its last dotted parts: "kgOutline" matches "top.main.kgOutline"
// but not "top.mykgOutline".
std::vector<const WidgetInfo*> GuiState::findAll(const std::string& name) const {
  std::vector<const WidgetInfo*> out;
  for (const auto& w : widgets_) {
    if (w.path == name ||
        (w.path.size() > name.size() && w.path.compare(w.path.size() - name.size(), name.size(), name) == 0 &&
         w.path[w.path.size() - name.size() - 1] == '.'))
      out.push_back(&w);
  }
  return out;
}

bool GuiState::viewable(const std::string& name) const {
  const WidgetInfo* w = find(name);
  return w && w->flag("viewable");
}

std::vector<std::string> GuiState::lines(const std::string& name) const {
  const WidgetInfo* w = find(name);
  return w ? w->lines : std::vector<std::string>{};
}

// Index of the first line that contains needle; -1 when there is no match or no such widget.
int GuiState::row(const std::string& text, const std::string& needle) const {
  const std::vector<std::string> l = lines(text);
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].find(needle) != std::string::npos) return static_cast<int>(i);
  return -1;
}

Point cellCentre(const WidgetInfo& text, int line, int col) {
  int cw = 8, ch = 17;
  sscanf(text.field("cell").c_str(), "%dx%d", &cw, &ch);
  return {text.x + 2 + col * cw + cw / 2, text.y + (line - text.number("top")) * ch + ch / 2};
}

// Pixels are three bytes each, stored row by row, and come back packed as 0xRRGGBB. 0xFFFFFFFF
// marks a point outside the image, and no stored pixel can produce it because those fit in 24
// bits.
uint32_t Screenshot::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  return (uint32_t(rgb[i]) << 16) | (uint32_t(rgb[i + 1]) << 8) | rgb[i + 2];
}

// The lambda reads display_ and hook_ while process_ is being built, so both must be declared
// before process_. The caller's env entries come after DISPLAY, the hook path and the LSan
// options.
GuiApp::GuiApp(const XvfbServer& server, const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : display_(server.display()), process_(argv, [&] {
        const std::string lsan = x11LeakSuppressions();
        std::vector<std::string> all{"DISPLAY=" + display_, "KG_TEST_HOOK=" + hook_.file("state"), lsan};
        all.insert(all.end(), env.begin(), env.end());
        return all;
      }()) {
  // The program writes a first state once it can take the signal that asks for more.
  for (int waited = 0; waited < 10000 && running() && !fileExists(hook_.file("state")); waited += 10) sleepMs(10);
}

GuiApp::~GuiApp() {
  if (running()) {
    process_.signal(SIGTERM);
    process_.waitExit(3000);
  }
}

int GuiApp::stop() {
  if (running()) process_.signal(SIGTERM);
  return process_.waitExit(5000);
}

// The old file is removed first so that a stale dump cannot pass for the answer. SIGUSR1 asks the
// program for a new dump. An empty state is returned if the program is not running or nothing
// arrives within 3 s.
GuiState GuiApp::state() {
  GuiState s;
  const std::string hook = hook_.file("state");
  unlink(hook.c_str());
  if (!running()) return s;
  process_.signal(SIGUSR1);
  for (int waited = 0; waited < 3000; waited += 10) {
    if (fileExists(hook)) {
      s.parse(readFile(hook));
      return s;
    }
    sleepMs(10);
  }
  return s;
}

// Each round takes a fresh state, which may itself take up to 3 s, and then pauses 30 ms. *last is
// updated even when the check fails, so the caller can show what was last seen.
bool GuiApp::waitFor(const std::function<bool(const GuiState&)>& ok, GuiState* last, int timeoutMs) {
  auto start = std::chrono::steady_clock::now();
  while (true) {
    GuiState s = state();
    bool good = ok(s);
    if (last) *last = s;
    if (good) return true;
    if (!running()) return false;
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs)) return false;
    sleepMs(30);
  }
}

void GuiApp::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  runProcess(argv, {"DISPLAY=" + display_});
}

// The cached position assumes the pointer is moved only through this object.
void GuiApp::moveTo(int x, int y) {
  // Moving to where the pointer already is can stall xdotool.
  if (x == lastX_ && y == lastY_) return;
  xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  lastX_ = x;
  lastY_ = y;
}

// When the pointer is already at the target, only the click is sent; otherwise one xdotool call
// moves and then clicks.
void GuiApp::click(int x, int y, int button) {
  if (x == lastX_ && y == lastY_) {
    xdotool({"click", std::to_string(button)});
  } else {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    lastX_ = x;
    lastY_ = y;
  }
}

void GuiApp::key(const std::string& keys) { xdotool({"key", keys}); }

// The old trace is destroyed before the new one is made, so only the latest step labels any
// failure.
void GuiTest::step(const std::string& what, std::source_location at) {
  step_.reset();
  step_ = std::make_unique<::testing::ScopedTrace>(at.file_name(), static_cast<int>(at.line()), what);
}

// A program that is still running must stop with exit code 0, and its error output is shown if it
// does not.
void GuiTest::TearDown() {
  step_.reset();
  if (app && app->running()) {
    EXPECT_EQ(app->stop(), 0) << app->errorOutput();
  }
}

// Xvfb starts on first use and is then shared by every program the test starts.
XvfbServer& GuiTest::server() {
  if (!server_) server_ = std::make_unique<XvfbServer>();
  EXPECT_FALSE(server_->display().empty()) << "Xvfb did not start";
  return *server_;
}

// HOME points at the test directory, so files written there, such as the resource file in
// startViewer, are the ones the program reads.
bool GuiTest::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    const std::function<bool(const GuiState&)>& ready) {
  if (app && app->running()) {
    EXPECT_EQ(app->stop(), 0) << app->errorOutput();
  }
  std::vector<std::string> environment{"HOME=" + dir.path()};
  environment.insert(environment.end(), env.begin(), env.end());
  app = std::make_unique<GuiApp>(server(), argv, environment);
  if (waitFor(ready)) return true;
  ADD_FAILURE() << argv[0] << " did not come up\n" << app->errorOutput() << last.raw().substr(0, 2000);
  return false;
}

// The viewer counts as up once kgOutline shows at least one line.
bool GuiTest::startViewer(const std::vector<std::string>& args, const std::string& resources,
                          const std::vector<std::string>& env) {
  if (!resources.empty()) writeFile(dir.file(".kestrel.Xdefaults"), resources);
  std::vector<std::string> argv{buildDir() + "/bin/kestrel", "-view"};
  argv.insert(argv.end(), args.begin(), args.end());
  return start(argv, env, [](const GuiState& s) { return !s.lines("kgOutline").empty(); });
}

bool GuiTest::waitFor(const std::function<bool(const GuiState&)>& ok, int timeoutMs) {
  return app->waitFor(ok, &last, timeoutMs);
}

const GuiState& GuiTest::look() {
  last = app->state();
  return last;
}

std::vector<std::string> GuiTest::lines(const std::string& text) { return look().lines(text); }

// Counts the matches that are viewable TopLevelShell widgets.
int GuiTest::shells(const std::string& name) {
  int n = 0;
  for (const WidgetInfo* w : look().findAll(name)) n += w->field("class") == "TopLevelShell" && w->flag("viewable");
  return n;
}

// n picks the nth match in dump order. The click goes to the centre of its geometry, taken from
// the state in which it was first seen as viewable.
bool GuiTest::click(const std::string& name, size_t n, int button) {
  const auto shown = [&](const GuiState& s) {
    std::vector<const WidgetInfo*> all = s.findAll(name);
    return all.size() > n && all[n]->flag("viewable");
  };
  if (!waitFor(shown)) {
    ADD_FAILURE() << name << " is not shown\n" << last.raw().substr(0, 3000);
    return false;
  }
  const WidgetInfo w = *last.findAll(name)[n];
  if (w.path.find(".popup_") != std::string::npos) sleepMs(150);
  app->click(w.x + w.width / 2, w.y + w.height / 2, button);
  return true;
}

// The pulldown and the entry use the same index n, and the entry is not clicked if the pulldown
// could not be.
bool GuiTest::menu(const std::string& pulldown, const std::string& entry, size_t n) {
  return click(pulldown, n) && click(entry, n);
}

Point GuiTest::cell(const std::string& text, int line, int col, size_t n) {
  std::vector<const WidgetInfo*> all = look().findAll(text);
  if (all.size() <= n) {
    ADD_FAILURE() << "no text " << text;
    return {0, 0};
  }
  return cellCentre(*all[n], line, col);
}

void GuiTest::clickCell(const std::string& text, int line, int col, int button, size_t n) {
  const Point p = cell(text, line, col, n);
  app->click(p.x, p.y, button);
}

// After End moves to the end of the field, one BackSpace per character of the old value clears it,
// and the new text is typed. shown is used when the field displays something other than what was
// typed. find cannot return null here because click has just found the field.
bool GuiTest::type(const std::string& field, const std::string& text, std::optional<std::string> shown) {
  if (!click(field)) return false;
  app->key("End");
  const size_t held = last.find(field)->field("value").size();
  if (held > 0) app->xdotool({"key", "--repeat", std::to_string(held), "BackSpace"});
  app->xdotool({"type", text});
  const std::string want = shown.value_or(text);
  if (waitFor([&](const GuiState& s) { return s.find(field) && s.find(field)->field("value") == want; })) return true;
  ADD_FAILURE() << field << " shows \"" << last.find(field)->field("value") << "\", not \"" << want << "\"";
  return false;
}

// Return is pressed only once the field shows the expected text.
bool GuiTest::enter(const std::string& field, const std::string& text, std::optional<std::string> shown) {
  if (!type(field, text, shown)) return false;
  app->key("Return");
  return true;
}

// Grabs the whole root window on a separate connection and takes each pixel's red, green and blue
// from bits 16, 8 and 0 of its value. If the display cannot be opened or the grab fails, the
// screenshot is returned without its size being set.
Screenshot GuiApp::screenshot() {
  Screenshot shot;
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) return shot;
  XWindowAttributes root;
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  if (XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, root.width, root.height, AllPlanes, ZPixmap)) {
    shot.width = root.width;
    shot.height = root.height;
    shot.rgb.reserve(static_cast<size_t>(root.width) * static_cast<size_t>(root.height) * 3);
    for (int y = 0; y < root.height; ++y)
      for (int x = 0; x < root.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        shot.rgb.insert(shot.rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      }
    XDestroyImage(img);
  }
  XCloseDisplay(d);
  return shot;
}

}  // namespace kgtest
