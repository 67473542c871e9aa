// Draws the tray icon: a rounded teal tile with a white "V" under two signal arcs, as a 64x64 PNG.
#include "app/tray_icon_image.h"

#include <cairo.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vantel {

namespace {

// Width and height in pixels. The tile's size follows this value, but the V and the arcs in draw()
// use fixed coordinates, so a new size means moving them too.
constexpr int kSize = 64;

// The runtime directory counts only when the variable is set, not empty and names an existing
// directory; otherwise the system's temporary folder is used.
std::string parentFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime && *runtime && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
  return std::filesystem::temp_directory_path().string();
}

std::string makePrivateFolder() {
  std::string pattern = parentFolder() + "/vantel-tray-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer ending in NUL. The folder
  // it makes is open to its owner only.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("Unable to create a folder in " + parentFolder() + ".");
  return buffer.data();
}

// Runs clockwise from the top right corner, as cairo's y axis points down. Each arc is joined to
// the previous one by a straight line, which draws the sides.
void roundedSquare(cairo_t* cr, double x, double y, double size, double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + size - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + size - radius, y + size - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + size - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void draw(cairo_t* cr) {
  roundedSquare(cr, 2, 2, kSize - 4, 12);
  cairo_set_source_rgb(cr, 0.05, 0.45, 0.47);
  cairo_fill(cr);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 7);
  cairo_move_to(cr, 17, 27);
  cairo_line_to(cr, 32, 53);
  cairo_line_to(cr, 47, 27);
  cairo_stroke(cr);

  cairo_set_line_width(cr, 3.5);
  // Quarter circles around (32, 27), from 225 to 315 degrees, so they bulge upwards with their
  // tops at y 18 and 10. Each stroke clears the path, which keeps the two arcs unconnected.
  for (double radius : {9.0, 17.0}) {
    cairo_arc(cr, 32, 27, radius, M_PI * 1.25, M_PI * 1.75);
    cairo_stroke(cr);
  }
}

void writePng(const std::string& file) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize), cairo_surface_destroy);
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  draw(cr.get());
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png(surface.get(), file.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("Unable to write to " + file + ".");
}

}  // namespace

TrayIconImage::TrayIconImage() : folder_(makePrivateFolder()), file_(folder_ + "/" + kTrayIconName + ".png") {
  try {
    writePng(file_);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the cleanup is done here too.
    // The file goes first, because rmdir removes only an empty folder.
    unlink(file_.c_str());
    rmdir(folder_.c_str());
    throw;
  }
}

TrayIconImage::~TrayIconImage() {
  unlink(file_.c_str());
  rmdir(folder_.c_str());
}

}  // namespace vantel
