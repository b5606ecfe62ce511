// Watches a window's pixels from the X server until a white page sheet shows
// on a dark stage (and, with --text, until that sheet carries text), then
// prints the wall-clock time it was seen, in milliseconds since the epoch.
// One image every few milliseconds: first_paint.mjs spawning a screenshot
// tool for each look saw the paint only to about a tenth of a second.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every fourth pixel each way: a sheet and a line of text still show.
constexpr int kStep = 4;
// Share of the sampled pixels that must be sheet white, and stage dark.
constexpr double kSheetShare = 0.05;
constexpr double kStageShare = 0.05;
// Sampled pixels of ink on the sheet before it counts as text: an empty
// sheet's caret stays far below.
constexpr int kInkPixels = 60;
constexpr useconds_t kPause = 5000;

double now_ms() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

struct Rgb {
  unsigned r, g, b;
};

unsigned channel(unsigned long value, unsigned long mask) {
  if (mask == 0) return 0;
  return static_cast<unsigned>((value & mask) >> __builtin_ctzl(mask));
}

Rgb pixel(XImage* image, int x, int y) {
  const unsigned long value = XGetPixel(image, x, y);
  return {channel(value, image->red_mask), channel(value, image->green_mask), channel(value, image->blue_mask)};
}

bool white(Rgb c) { return c.r == 255 && c.g == 255 && c.b == 255; }

// The same reading of a screenshot as first_paint.mjs made from ImageMagick's.
bool shows_page(XImage* image, bool text) {
  long sampled = 0, sheet = 0, stage = 0, ink = 0;
  for (int y = 0; y < image->height; y += kStep) {
    for (int x = 0; x < image->width; x += kStep) {
      const Rgb c = pixel(image, x, y);
      ++sampled;
      if (white(c)) {
        ++sheet;
      } else if (c.r < 90 && c.g < 90 && c.b < 90) {
        // Ink is dark with white close on both sides; the stage beside a sheet's edge is not.
        const int right = x + 3 < image->width ? x + 3 : image->width - 1;
        if (x >= 3 && white(pixel(image, x - 3, y)) && white(pixel(image, right, y))) {
          ++ink;
        } else {
          ++stage;
        }
      }
    }
  }
  const auto share = static_cast<double>(sampled);
  const bool painted = static_cast<double>(sheet) >= share * kSheetShare && static_cast<double>(stage) >= share * kStageShare;
  return painted && (!text || ink >= kInkPixels);
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: brinmor-paint-watch WINDOW_ID TIMEOUT_MS [--text]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double deadline = now_ms() + std::atof(argv[2]);
  const bool text = argc > 3 && std::strcmp(argv[3], "--text") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "brinmor-paint-watch: cannot open the display\n");
    return 1;
  }
  // The window may not be mapped for a moment yet, or may close.
  XSetErrorHandler(ignore_errors);
  while (now_ms() < deadline) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      if (XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
        const double seen = now_ms();
        const bool done = shows_page(image, text);
        XDestroyImage(image);
        if (done) {
          std::printf("%.1f\n", seen);
          XCloseDisplay(display);
          return 0;
        }
      }
    }
    usleep(kPause);
  }
  XCloseDisplay(display);
  std::fprintf(stderr, "brinmor-paint-watch: no painted page in time\n");
  return 1;
}
