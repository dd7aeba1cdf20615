/*
 * Shows plain text in a wrapping QLabel while steering where paths break, and copies back the text
 * as it was set. The label keeps the original text and, for the shown text, a flag per character.
 * mark rebuilds the shown text when the content width changes. Copy key, context menu and X
 * selection all go through selectedPlainText, which drops the flagged characters.
 */
#include "host/qt/path_label.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "host/qt/guarded.h"

namespace kalvex::face {
namespace {

constexpr QChar kWordJoiner(0x2060);  // no break here
constexpr QChar kBreakHere(0x200B);   // a break allowed here (zero-width space)

bool isSpace(QChar c) { return c.isSpace(); }

}  // namespace

PathLabel::PathLabel(const QString& text, QWidget* parent) : QLabel(parent), plain_(text) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QLabel::setText(plain_);
  // Until the first resize the shown text is the plain text, so every flag is false.
  marks_.assign(static_cast<size_t>(plain_.size()), false);
}

QString PathLabel::markedText(const QString& text, const QFontMetrics& metrics, int width, std::vector<bool>* marks) {
  QString shown;
  std::vector<bool> flags;
  auto add = [&](QChar c, bool mark) {
    shown += c;
    flags.push_back(mark);
  };
  for (qsizetype at = 0; at < text.size();) {
    if (isSpace(text[at])) {
      add(text[at++], false);
      continue;
    }
    qsizetype end = at;
    while (end < text.size() && !isSpace(text[end])) ++end;
    const QString word = text.mid(at, end - at);
    if (!word.contains(u'/')) {
      for (QChar c : word) add(c, false);
    } else {
      // Kept whole when it fits a line; else broken only before a separator.
      const bool whole = metrics.horizontalAdvance(word) <= width;
      for (qsizetype i = 0; i < word.size(); ++i) {
        // A mark goes between each two characters of a path word, never before its first. It is a
        // joiner, except before a "/" when the word is wider than the line, where it is a
        // zero-width space. For a too-wide "/usr/lib", a break mark precedes the second "/",
        // joiners fill every other gap, and only the inserted marks are flagged.
        if (i > 0) add(!whole && word[i] == u'/' ? kBreakHere : kWordJoiner, true);
        add(word[i], false);
      }
    }
    at = end;
  }
  if (marks) *marks = std::move(flags);
  return shown;
}

void PathLabel::mark() {
  const int width = contentsRect().width();
  // Whether a path fits depends on the width, so the text is remarked only when the width changes.
  // Widths of zero or less, before layout, are skipped; the initial -1 lets the first real width
  // through.
  if (width <= 0 || width == markedFor_) return;
  markedFor_ = width;
  QLabel::setText(markedText(plain_, fontMetrics(), width, &marks_));
}

void PathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  mark();
}

QString PathLabel::selectedPlainText() const {
  if (!hasSelectedText()) return {};
  const QString shown = text();
  const qsizetype start = selectionStart();
  const qsizetype end = std::min<qsizetype>(start + selectedText().size(), shown.size());
  QString out;
  // Selection offsets count in the shown text; flagged characters are dropped.
  for (qsizetype i = start; i < end; ++i) {
    if (static_cast<size_t>(i) >= marks_.size() || !marks_[static_cast<size_t>(i)]) out += shown[i];
  }
  return out;
}

void PathLabel::keyPressEvent(QKeyEvent* event) {
  // QLabel's own copy would take the shown text with its marks, so Copy is handled here.
  if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
    QGuiApplication::clipboard()->setText(selectedPlainText());
    event->accept();
    return;
  }
  QLabel::keyPressEvent(event);
}

void PathLabel::mouseReleaseEvent(QMouseEvent* event) {
  // The base class runs first, so the selection is settled before it is read.
  QLabel::mouseReleaseEvent(event);
  // The X selection (middle-click paste) gets the text as set too.
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->supportsSelection() && hasSelectedText()) {
    clipboard->setText(selectedPlainText(), QClipboard::Selection);
  }
}

void PathLabel::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction("Copy", guarded([this] { QGuiApplication::clipboard()->setText(selectedPlainText()); }));
  copy->setEnabled(hasSelectedText());
  // Select All covers the whole shown text; marks are stripped only when copying.
  menu.addAction("Select All", guarded([this] { setSelection(0, static_cast<int>(text().size())); }));
  menu.exec(event->globalPos());
}

}  // namespace kalvex::face
