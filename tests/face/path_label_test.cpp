// Paths in a label wrap only at their separators, and what is copied is the text as set.
#include "host/qt/path_label.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QTextLayout>

#include "face/qt_app.h"

namespace kalvex::face {
namespace {

using testing::qtApp;

// Where the toolkit starts each line when it lays `shown` out at `width`, as a label does: the
// positions in the text without the marks of `marks`.
std::vector<qsizetype> lineStarts(const QString& shown, const std::vector<bool>& marks, const QFont& font, int width) {
  QTextLayout layout(shown, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  std::vector<qsizetype> starts;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    qsizetype plain = 0;
    for (int i = 0; i < line.textStart(); ++i) plain += marks[static_cast<size_t>(i)] ? 0 : 1;
    starts.push_back(plain);
  }
  layout.endLayout();
  return starts;
}

TEST(PathLabel, APathBreaksOnlyBeforeItsSeparatorsAndStaysWholeWhenItFits) {
  qtApp();
  const QFont font;
  const QFontMetrics metrics(font);
  const QString path = "/home/user-name/.config/Kalvex-settings/.env,";
  const QString text = "Setting \"dbMode\" is \"CLOUD\" in " + path + " but only LOCAL is served.";
  const qsizetype pathStart = text.indexOf(path);
  const qsizetype pathEnd = pathStart + path.size();
  // Wide enough for the path on a line of its own, and too narrow for it.
  for (const int width : {metrics.horizontalAdvance(path) + 4, metrics.horizontalAdvance(path) / 2}) {
    SCOPED_TRACE(width);
    const bool fits = metrics.horizontalAdvance(path) <= width;
    std::vector<bool> marks;
    const QString shown = PathLabel::markedText(text, metrics, width, &marks);
    ASSERT_EQ(marks.size(), static_cast<size_t>(shown.size()));
    QString unmarked;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      if (!marks[static_cast<size_t>(i)]) unmarked += shown[i];
    }
    EXPECT_EQ(unmarked, text) << "the marks are all the label adds";
    const auto starts = lineStarts(shown, marks, font, width);
    ASSERT_GT(starts.size(), 1u);
    size_t inside = 0;
    for (const qsizetype start : starts) {
      if (start <= pathStart || start >= pathEnd) continue;
      ++inside;
      EXPECT_EQ(text[start], u'/') << "a line starts inside a name: " << text.mid(start).toStdString();
    }
    EXPECT_EQ(inside == 0, fits);
  }
  // A text without a path is shown as it is.
  EXPECT_EQ(PathLabel::markedText("no path here", metrics, 10), "no path here");
}

TEST(PathLabel, CopyingGivesTheTextAsSet) {
  qtApp();
  const QString text = "The store /tmp/kalvex-test/docs/com.kalvex.os/production/Kalvex cannot be opened.";
  QWidget window;
  auto* label = new PathLabel(text, &window);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFixedWidth(120);
  window.show();
  label->resize(120, 200);
  ASSERT_NE(label->text(), text) << "the shown text carries marks";
  EXPECT_EQ(label->plainText(), text);
  label->setSelection(0, static_cast<int>(label->text().size()));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(label, &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  // Part of it: the marks inside the selection are left out too.
  std::vector<bool> marks;
  ASSERT_EQ(PathLabel::markedText(text, label->fontMetrics(), label->contentsRect().width(), &marks), label->text());
  int from = 0;
  for (qsizetype plain = 0; plain < text.indexOf("kalvex-test"); ++from) plain += marks[static_cast<size_t>(from)] ? 0 : 1;
  while (marks[static_cast<size_t>(from)]) ++from;
  label->setSelection(from, 30);
  QApplication::sendEvent(label, &copy);
  const QString part = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(text.contains(part)) << part.toStdString();
  EXPECT_TRUE(part.startsWith("kalvex-test")) << part.toStdString();
}

}  // namespace
}  // namespace kalvex::face
