// The program's icon: drawn here for the window, the tray and the status page, and written as
// the PNG sizes of the icon theme at build time (its SVG twin is host/linux/icons/kalvex-os.svg).
#pragma once

#include <QIcon>
#include <QImage>
#include <filesystem>

namespace kalvex::face {

// Two angle brackets around a slash on a blue tile, `size` pixels square.
QImage kalvexLogoImage(int size);

// The sizes installed in the hicolor theme, besides the SVG.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// <prefix>/share/icons/hicolor/<size>x<size>/apps/kalvex-os.png
std::filesystem::path themeIconFile(const std::filesystem::path& prefix, int size);

}  // namespace kalvex::face
