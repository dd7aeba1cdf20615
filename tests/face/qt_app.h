// The one QApplication of a widget test process, on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <cstdlib>

namespace kalvex::face::testing {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "tests_face";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The texts of the visible labels below `root`, in creation order.
inline QStringList labelTexts(QWidget* root) {
  QStringList out;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !label->text().isEmpty()) out << label->text();
  }
  return out;
}

}  // namespace kalvex::face::testing
