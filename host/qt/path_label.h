// A label of plain text that wraps the paths in it only at their separators: a path (a word that
// holds a "/") that fits on a line of its own is never broken, and a longer one breaks only
// before a "/". Elsewhere it wraps at spaces, as any label. Copying from it (keys, context menu,
// the X selection) gives the text exactly as it was set.
//
// The toolkit's own line breaking would break a path after any "/" or "-"; the label steers it
// with invisible marks (word joiners, zero-width spaces) in the text it shows, chosen for its
// width, and leaves them out of what is copied.
#pragma once

#include <QLabel>
#include <QString>
#include <vector>

namespace kalvex::face {

class PathLabel : public QLabel {
 public:
  explicit PathLabel(const QString& text, QWidget* parent = nullptr);

  // The text as set, without the marks.
  const QString& plainText() const { return plain_; }
  // The marked text to show when lines are `width` pixels wide in `metrics`; `marks` (when given)
  // gets, per shown character, whether it is a mark.
  static QString markedText(const QString& text, const QFontMetrics& metrics, int width,
                            std::vector<bool>* marks = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void mark();
  // The selected part of the text as set.
  QString selectedPlainText() const;

  QString plain_;
  std::vector<bool> marks_;
  int markedFor_ = -1;
};

}  // namespace kalvex::face
