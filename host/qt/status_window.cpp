/*
 * Builds the frameless status window: a drawn title bar, a menu bar hidden until first installed,
 * and a stack of pages showing one face at a time. Each event replaces the face through setFace,
 * which deletes the old pages. The developer page is pushed on top and popped by goBack, with
 * below_ keeping the face to return to. Hiding and toggling choose between hide and minimise by
 * the tray option, and present gives the first size and a centred position.
 */
#include "host/qt/status_window.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "common/install_layout.h"
#include "host/qt/guarded.h"
#include "host/qt/logo.h"
#include "host/qt/path_label.h"
#include "service/deployment_info.h"
#include "service/env_conf.h"
#include "service/logger.h"

namespace kalvex::face {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  // Plain-text format keeps markup in a message from being interpreted.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The circular progress indicator of the loading face (stroke width 2).
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(36, 36);
    timer_.setInterval(40);
    // Every 40 ms the arc turns 12 degrees, a full turn every 30 ticks, that is 1.2 seconds.
    QObject::connect(&timer_, &QTimer::timeout, this, guarded([this] {
                       angle_ = (angle_ + 12) % 360;
                       update();
                     }));
    timer_.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().highlight(), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are sixteenths of a degree counted counter-clockwise, so the negated angle
    // turns the 270-degree arc clockwise, inset 3 pixels from the 36-pixel square.
    painter.drawArc(rect().adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 0;
};

// A label that runs an action when clicked (the logo).
class ClickableLabel : public QLabel {
 public:
  ClickableLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Fires only for a left-button release still inside the label, so dragging off before release
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) guarded(onClick_)();
  }

 private:
  std::function<void()> onClick_;
};

// The title bar's drag area: dragging it moves the window.
class DragArea : public QWidget {
 public:
  explicit DragArea(QWidget* parent) : QWidget(parent) { setMinimumHeight(24); }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // The window manager moves it when it can; otherwise the window follows the pointer.
    if (window()->windowHandle() && window()->windowHandle()->startSystemMove()) return;
    // This is the pointer's offset from the frame corner. Pressing at (500,300) with the frame at
    // (400,250) gives (100,50); moving the pointer to (600,320) then puts the frame at (500,270).
    grab_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    dragging_ = true;
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_) window()->move(event->globalPosition().toPoint() - grab_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

 private:
  QPoint grab_;
  bool dragging_ = false;
};

void logBuild(bool hasData, bool hasError) {
  service::logger().debug(std::string("UI#builder, hasData: ") + (hasData ? "true" : "false") +
                          ", hasError: " + (hasError ? "true" : "false"));
}

}  // namespace

QPixmap kalvexLogo(int size) { return QPixmap::fromImage(kalvexLogoImage(size)); }

QIcon programIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    const auto file = themeIconFile(installPrefix(), size);
    if (std::filesystem::is_regular_file(file)) icon.addFile(QString::fromStdString(file.string()), QSize(size, size));
  }
  // A drawn 64-pixel logo stands in when no theme PNG is found under the install prefix.
  if (icon.isNull()) icon.addPixmap(kalvexLogo(64));
  return icon;
}

StatusWindow::StatusWindow(StatusWindowOptions options) : options_(std::move(options)) {
  // Without the system frame, buildTitleBar supplies the only minimise button and drag area.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(kTitle);
  setWindowIcon(programIcon());

  // The 1-pixel border around the whole content.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName("frame");
  frame->setStyleSheet("#frame { border: 1px solid palette(mid); }");
  outer->addWidget(frame);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  column->addWidget(buildTitleBar());
  menuBar_ = new QMenuBar(frame);
  // Non-native, so the menu bar stays inside the window; hidden until installMenuBar shows it.
  menuBar_->setNativeMenuBar(false);
  menuBar_->hide();
  column->addWidget(menuBar_);
  pages_ = new QStackedWidget(frame);
  column->addWidget(pages_, 1);
  setFace(Face::loading, buildLoading());
  logBuild(false, false);
}

QWidget* StatusWindow::buildTitleBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 0, 0, 0);
  row->setSpacing(0);
  auto* minimise = new QToolButton(bar);
  minimise->setObjectName("minimise");
  minimise->setText(QStringLiteral("\u2013"));
  minimise->setAutoRaise(true);
  minimise->setToolTip("Minimise");
  QObject::connect(minimise, &QToolButton::clicked, this, guarded([this] { showMinimized(); }));
  row->addWidget(minimise);
  row->addWidget(new DragArea(bar), 1);
  return bar;
}

QWidget* StatusWindow::buildLoading() {
  auto* page = new QWidget(pages_);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  column->addWidget(new Spinner(page), 0, Qt::AlignHCenter);
  column->addSpacing(10);
  column->addWidget(plainLabel("Loading Kalvex OS...", page));
  column->addStretch(1);
  return page;
}

void StatusWindow::setFace(Face face, QWidget* page) {
  // A face is built anew for each event; the one it replaces goes.
  for (int i = pages_->count() - 1; i >= 0; --i) {
    QWidget* old = pages_->widget(i);
    pages_->removeWidget(old);
    old->deleteLater();
  }
  statusPage_ = face == Face::status ? page : nullptr;
  developerPage_ = nullptr;
  // The logo's page is going; showServing sets the pointer again after this call.
  if (face != Face::status) logo_ = nullptr;
  pages_->addWidget(page);
  pages_->setCurrentWidget(page);
  face_ = face;
}

void StatusWindow::showError(const std::string& text) {
  logBuild(false, true);
  auto* page = new QWidget(pages_);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* title = plainLabel("Error!", page);
  title->setObjectName("errorTitle");
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  // A path in the text (a settings file, the store) wraps only at its separators.
  auto* reason = new PathLabel(fromUtf8(text), page);
  reason->setAlignment(Qt::AlignCenter);
  reason->setObjectName("errorText");
  // The text says what to change; it can be selected and copied (Ctrl+A, Ctrl+C) to follow it.
  reason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  reason->setFocusPolicy(Qt::StrongFocus);
  column->addWidget(reason);
  column->addStretch(1);
  setFace(Face::error, page);
  // Focus is set once the page is in the stack, so the keyboard selects within the message at
  // once.
  reason->setFocus();
  // A start that fails before any status page still gets "Stop Server".
  if (menuBar_->isHidden()) installMenuBar();
}

void StatusWindow::showServing(const service::ServerState& state) {
  logBuild(true, false);
  // The menu bar is installed whenever the status page appears anew.
  const bool anew = face_ != Face::status && face_ != Face::developer;
  auto* page = new QWidget(pages_);
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  auto* logo = new ClickableLabel(page, [this] {
    if (developerAllowed()) openDeveloperPage();
  });
  logo->setObjectName("logo");
  logo->setPixmap(kalvexLogo(100));
  logo->setAlignment(Qt::AlignCenter);
  column->addWidget(logo);
  column->addWidget(plainLabel("Kalvex OS has Successfully Booted.", page));
  column->addWidget(plainLabel("Serving data on port " + QString::number(state.port), page));
  auto* started = plainLabel("Started in " + QString::number(state.duration.count() / 1000) + "ms", page);
  started->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(started);
  column->addWidget(plainLabel("v" + fromUtf8(service::DeploymentInfo::tag()), page));
  auto* close = new QPushButton("Close Window", page);
  close->setObjectName("closeWindow");
  QObject::connect(close, &QPushButton::clicked, this, guarded([this] { hideWindow(); }));
  column->addWidget(close, 0, Qt::AlignHCenter);
  column->addStretch(1);
  setFace(Face::status, page);
  // The page's one button takes the keys (Space presses it).
  close->setFocus();
  logo_ = logo;
  if (anew) installMenuBar();
}

bool StatusWindow::developerAllowed() const {
  const auto value = options_.developerMenu ? options_.developerMenu() : std::nullopt;
  // Only the exact value "false" forbids the developer page; no option, no value, or any other
  // text such as "true" allows it.
  return !(value && *value == "false");
}

void StatusWindow::installMenuBar() {
  // Cleared first, so a second install does not add menus twice; the Developer menu follows the
  // setting at install time.
  menuBar_->clear();
  QMenu* server = menuBar_->addMenu("Server");
  QObject::connect(server->addAction("Hide Window"), &QAction::triggered, this, guarded([this] { hideWindow(); }));
  QAction* stop = server->addAction("Stop Server");
  stop->setShortcut(QKeySequence::Quit);
  QObject::connect(stop, &QAction::triggered, this, guarded([this] {
                     if (options_.stopServer) options_.stopServer();
                   }));
  if (developerAllowed()) {
    QMenu* developer = menuBar_->addMenu("Developer");
    QObject::connect(developer->addAction("Open Developer Console"), &QAction::triggered, this,
                     guarded([this] { openDeveloperPage(); }));
  }
  menuBar_->show();
}

QWidget* StatusWindow::buildDeveloperPage() {
  auto* page = new QWidget(pages_);
  auto* column = new QVBoxLayout(page);
  auto* scroll = new QScrollArea(page);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* lines = new QVBoxLayout(content);
  auto line = [&](const QString& text) {
    auto* label = plainLabel(text, content);
    label->setAlignment(Qt::AlignLeft);
    lines->addWidget(label);
  };
  line("Branch: " + fromUtf8(service::DeploymentInfo::branch()));
  line("Tag: " + fromUtf8(service::DeploymentInfo::tag()));
  line("Number: " + fromUtf8(service::DeploymentInfo::number()));
  line("SHA1: " + fromUtf8(service::DeploymentInfo::sha1()));
  try {
    // Each configuration key gets a row: its name in bold, its value wrapping beside it.
    for (const auto& [key, value] : service::EnvConf::dump()) {
      auto* row = new QWidget(content);
      auto* cells = new QHBoxLayout(row);
      cells->setContentsMargins(0, 0, 0, 0);
      auto* name = new QLabel(fromUtf8(key) + ":", row);
      name->setTextFormat(Qt::PlainText);
      QFont bold = name->font();
      bold.setBold(true);
      name->setFont(bold);
      cells->addWidget(name);
      auto* shown = new QLabel(fromUtf8(value), row);
      shown->setTextFormat(Qt::PlainText);
      shown->setWordWrap(true);
      cells->addWidget(shown, 1);
      lines->addWidget(row);
    }
  } catch (const std::exception& e) {
    // A configuration value is missing: the page says so instead of listing it.
    line("The configuration cannot be listed: " + fromUtf8(e.what()));
  }
  lines->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);
  auto* back = new QPushButton("Go Back", page);
  back->setFlat(true);
  QObject::connect(back, &QPushButton::clicked, this, guarded([this] { goBack(); }));
  column->addWidget(back, 0, Qt::AlignHCenter);
  return page;
}

void StatusWindow::openDeveloperPage() {
  // The developer page is pushed over the current face rather than replacing it, and below_ keeps
  // that face for goBack. A second open while it shows does nothing.
  if (face_ == Face::developer || !developerAllowed()) return;
  below_ = face_;
  developerPage_ = buildDeveloperPage();
  pages_->addWidget(developerPage_);
  pages_->setCurrentWidget(developerPage_);
  face_ = Face::developer;
}

void StatusWindow::goBack() {
  if (face_ != Face::developer || !developerPage_) return;
  // After removal, the page beneath is the only one left in the stack and shows again.
  pages_->removeWidget(developerPage_);
  developerPage_->deleteLater();
  developerPage_ = nullptr;
  face_ = below_;
}

void StatusWindow::hideWindow() {
  // The window is hidden only when a tray can show it again; with no tray option or no tray, it is
  // minimised.
  if (options_.trayShown && options_.trayShown()) {
    hide();
  } else {
    // Nothing could show a hidden window again: it stays in the task list instead.
    showMinimized();
  }
}

void StatusWindow::bringBack() {
  showNormal();
  raise();
  activateWindow();
}

void StatusWindow::toggleVisible() {
  // A visible, unminimised window hides; a hidden or minimised one is restored, raised and
  // activated.
  if (isVisible() && !isMinimized()) {
    hide();
  } else {
    bringBack();
  }
}

void StatusWindow::present() {
  service::logger().debug("OS#CustomWindow#doWhenWindowReady");
  // The minimum is the same square, so the window never shrinks below its first size. It is
  // centred on the primary screen's available area when a screen is known.
  setMinimumSize(kSize, kSize);
  resize(kSize, kSize);
  setWindowTitle(kTitle);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - QPoint(kSize / 2, kSize / 2));
  }
  show();
}

}  // namespace kalvex::face
