// Build step: writes the icon theme's PNG sizes of the program's icon under the prefix given.
//   kalvex_write_theme_icons <prefix>
#include <QImage>
#include <cstdio>
#include <filesystem>

#include "host/qt/logo.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <prefix>\n", argv[0]);
    return 2;
  }
  for (const int size : kalvex::face::kIconSizes) {
    const std::filesystem::path file = kalvex::face::themeIconFile(argv[1], size);
    std::filesystem::create_directories(file.parent_path());
    if (!kalvex::face::kalvexLogoImage(size).save(QString::fromStdString(file.string()), "PNG")) {
      std::fprintf(stderr, "Cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
