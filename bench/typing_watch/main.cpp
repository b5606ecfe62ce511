// Types letters into the focused window through the X server at a person's
// pace and watches a rectangle of the window's pixels meanwhile, so that key
// and paint are timed on one clock, as the person sees them. The keys go out
// on a fixed schedule whatever the window does, as a person's fingers do.
//
//   brinmor-typing-watch WINDOW_ID X Y WIDTH HEIGHT KEYS PER_SECOND QUIET_MS TIMEOUT_MS
//
// Prints one line of JSON: {"keys": [ms…], "changes": [ms…]}, the times (ms
// since the epoch) each key was sent and each time the rectangle looked
// different from the look before; it stops once the rectangle has changed
// after the last key and then not again for QUIET_MS, or at TIMEOUT_MS.
// With KEYS 0 it only watches: it stops once the rectangle has changed and
// then held still for QUIET_MS, as after a key pressed before it started.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double now_ms() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

// FNV-1a over every pixel: any change of a glyph or the caret shows.
std::uint64_t look_of(XImage* image) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ULL;
    }
  }
  return hash;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::string list(const std::vector<double>& times) {
  std::string out = "[";
  char number[32];
  for (std::size_t i = 0; i < times.size(); ++i) {
    std::snprintf(number, sizeof number, "%s%.1f", i ? "," : "", times[i]);
    out += number;
  }
  return out + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10) {
    std::fprintf(stderr, "usage: brinmor-typing-watch WINDOW_ID X Y WIDTH HEIGHT KEYS PER_SECOND QUIET_MS TIMEOUT_MS\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int left = std::atoi(argv[2]), top = std::atoi(argv[3]);
  const auto width = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
  const auto height = static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10));
  const int keys = std::atoi(argv[6]);
  const double period = 1000.0 / std::atof(argv[7]);
  const double quiet = std::atof(argv[8]);
  const double deadline = now_ms() + std::atof(argv[9]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "brinmor-typing-watch: cannot open the display\n");
    return 1;
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "brinmor-typing-watch: the X server has no XTEST\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);

  std::vector<double> sent, changes;
  std::uint64_t last_look = 0;
  bool seen = false;
  const double start = now_ms();
  while (now_ms() < deadline) {
    const int due = static_cast<int>(sent.size());
    if (due < keys && now_ms() >= start + due * period) {
      // Lower-case letters in turn: each one changes the text, none starts a word.
      const KeyCode code = XKeysymToKeycode(display, XK_a + due % 26);
      XTestFakeKeyEvent(display, code, True, CurrentTime);
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      XFlush(display);
      sent.push_back(now_ms());
    }
    if (XImage* image = XGetImage(display, window, left, top, width, height, AllPlanes, ZPixmap)) {
      const double at = now_ms();
      const std::uint64_t look = look_of(image);
      XDestroyImage(image);
      if (seen && look != last_look) changes.push_back(at);
      last_look = look;
      seen = true;
    }
    // The last letter shows in a change after its key; a window still busy with it shows none yet.
    if (static_cast<int>(sent.size()) == keys && !changes.empty() && (keys == 0 || changes.back() > sent.back()) &&
        now_ms() - changes.back() >= quiet) {
      break;
    }
    usleep(1000);
  }
  XCloseDisplay(display);
  std::printf("{\"keys\":%s,\"changes\":%s}\n", list(sent).c_str(), list(changes).c_str());
  return 0;
}
