// The one QApplication of a widget test process, on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <cstdlib>

#include "host/qt/path_label.h"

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

// A label's text as set (a path label's without the marks that steer its wrapping).
inline QString labelText(const QLabel* label) {
  if (const auto* path = dynamic_cast<const PathLabel*>(label)) return path->plainText();
  return label->text();
}

// The texts of the visible labels below `root`, in creation order.
inline QStringList labelTexts(QWidget* root) {
  QStringList out;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !labelText(label).isEmpty()) out << labelText(label);
  }
  return out;
}

}  // namespace kalvex::face::testing
