/*
 * Builds the widgets of a video panel and keeps them in step with panel_, which decides sizes,
 * texts, icons and the meaning of clicks. Fragments and frames enter from other threads, are
 * dropped while showing_ is false, and otherwise pass into cache_, whose output callback hands
 * pictures to display_. After panel_ changes, relayout applies its sizes and syncParts its texts,
 * icons and gauge, while syncMenu brings the menu up to date just before it opens. The switches
 * have no pictures until init has loaded the icons.
 */
#include "app/TkivVideoRecv.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>

#include "app/QtText.h"
#include "app/TVideoDisplay.h"
#include "media/texts.h"

namespace kiv {

namespace {

constexpr int kIconPx = 18;
constexpr int kGaugePx = 6;

using Panel = VideoRecvPanel;

// The button is a 20-pixel square, the 18-pixel icon plus one pixel on each side. It refuses focus
// so that a click does not take the keyboard from another widget.
QToolButton* makeButton(QWidget* parent, std::string_view hint) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconPx, kIconPx));
    button->setFixedSize(kIconPx + 2, kIconPx + 2);
    button->setToolTip(fromUtf8(hint));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The edges are bits: 1 left, 2 top, 4 right, 8 bottom, as mouseMoveEvent reads them. A corner is
// the sum of two, so 1 | 8 = 9 is bottom left and gets the rising diagonal. Zero, inside the
// panel, gives the arrow.
Qt::CursorShape cursorFor(int edges) {
    switch (edges) {
        case 1 | 2:
        case 4 | 8:
            return Qt::SizeFDiagCursor;
        case 1 | 8:
        case 2 | 4:
            return Qt::SizeBDiagCursor;
        case 1:
        case 4:
            return Qt::SizeHorCursor;
        case 2:
        case 8:
            return Qt::SizeVerCursor;
        default:
            return Qt::ArrowCursor;
    }
}

}  // namespace

TkivVideoRecv::TkivVideoRecv(EventLoop& loop, QWidget* parent)
    : QFrame(parent), cache_(std::make_unique<TVideoCache>(loop)) {
    setObjectName(QStringLiteral("videorecv"));
    setFrameShape(QFrame::Box);
    setLineWidth(Panel::kBorderPx);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // on merely passing over an edge.
    setMouseTracking(true);
    // This comes before the output callback and relayout, because both use display_ and the other
    // parts it creates.
    buildParts();
    cache_->setDelay(TVideoCache::kDefaultDelayMs);
    cache_->setOutput([this](std::span<const std::uint8_t> picture) { display_->show(picture); });
    relayout();
    syncParts();
}

TkivVideoRecv::~TkivVideoRecv() {
    // No picture may reach the display once it starts going.
    cache_->stop();
}

// The parts are children of this window, so Qt deletes them with it and the raw pointers need no
// cleanup. The caption and the video area let mouse events through, display_ included as a child
// of the area; otherwise presses there would not reach the drag code of this panel.
void TkivVideoRecv::buildParts() {
    using namespace video_text;
    caption_ = new QLabel(fromUtf8(kCaption), this);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setAttribute(Qt::WA_TranslucentBackground);
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    close_ = makeButton(this, kHomeHint);
    area_ = new QLabel(this);
    area_->setScaledContents(true);
    area_->setAttribute(Qt::WA_TransparentForMouseEvents);
    area_->setStyleSheet(QStringLiteral("background: black;"));
    display_ = new TVideoDisplay(area_);
    display_->attach(area_);
    shrink_ = makeButton(this, kShrinkHint);
    enlarge_ = makeButton(this, kEnlargeHint);
    videoSwitch_ = makeButton(this, kVideoOnHint);
    audioSwitch_ = makeButton(this, kAudioOnHint);
    userMenu_ = makeButton(this, kUserMenuHint);
    gauge_ = new QProgressBar(this);
    gauge_->setRange(0, 100);
    gauge_->setTextVisible(false);
    gauge_->setFixedHeight(kGaugePx);
    gauge_->setToolTip(fromUtf8(kLevelHint));
    gauge_->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: #404040; } QProgressBar::chunk { "
                       "background: white; }"));

    menu_ = new QMenu(this);
    // One action is added per entry, separators included, so that an action's position equals its
    // entry's index. syncMenu pairs the two by that index.
    for (std::size_t i = 0; i < Panel::kMenuEntries; ++i) {
        const auto entry = static_cast<Panel::MenuEntry>(i);
        if (entry == Panel::MenuEntry::Separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(fromUtf8(panel_.menu()[i].text));
        connect(action, &QAction::triggered, this,
                [this, entry] { panel_.chooseMenuEntry(entry); });
    }

    connect(shrink_, &QToolButton::clicked, this, [this] {
        if (panel_.shrink()) relayout();
        raise();
    });
    connect(enlarge_, &QToolButton::clicked, this, [this] {
        if (panel_.enlarge()) relayout();
        raise();
    });
    connect(videoSwitch_, &QToolButton::clicked, this, [this] {
        panel_.clickVideoSwitch();
        syncParts();
    });
    connect(audioSwitch_, &QToolButton::clicked, this, [this] {
        panel_.clickAudioSwitch();
        syncParts();
    });
    connect(userMenu_, &QToolButton::clicked, this, [this] { userMenuClicked(); });
    connect(close_, &QToolButton::clicked, this, [this] { closeClicked(); });
}

// Icon files are named by their index: with the path "/data/", icon 3 is
// "/data/Resource/VideoRecv/3.ico". The pictures of the two switches are left to syncParts, since
// they depend on the state of the panel.
void TkivVideoRecv::init(const std::string& resourcePath, InMicType micType) {
    resourcePath_ = resourcePath;
    panel_.init(micType);
    const QString folder = fromUtf8(resourcePath) + QStringLiteral("Resource/VideoRecv/");
    for (int i = 0; i < Panel::kIcons; ++i) {
        const QString file = folder + QString::number(i) + QStringLiteral(".ico");
        // A missing file leaves its picture empty.
        icons_[static_cast<std::size_t>(i)] = QFile::exists(file) ? QIcon(file) : QIcon();
    }
    shrink_->setIcon(icons_[Panel::kShrinkIcon]);
    enlarge_->setIcon(icons_[Panel::kEnlargeIcon]);
    close_->setIcon(icons_[Panel::kCloseIcon]);
    userMenu_->setIcon(icons_[Panel::kUserMenuIcon]);
    loadBackground();
    relayout();
    syncParts();
}

// A missing file clears the label, and the black of its style sheet remains.
void TkivVideoRecv::loadBackground() {
    const QString file = fromUtf8(resourcePath_) + QStringLiteral("Resource/VideoBack.bmp");
    area_->setPixmap(QFile::exists(file) ? QPixmap(file) : QPixmap());
}

QWidget* TkivVideoRecv::videoArea() const {
    return area_;
}

// Both states of a switch lead to the same button. Other icon numbers give null, so the caller has
// to check.
QToolButton* TkivVideoRecv::button(int icon) const {
    switch (icon) {
        case Panel::kShrinkIcon:
            return shrink_;
        case Panel::kEnlargeIcon:
            return enlarge_;
        case Panel::kCloseIcon:
            return close_;
        case Panel::kVideoOnIcon:
        case Panel::kVideoOffIcon:
            return videoSwitch_;
        case Panel::kAudioOnIcon:
        case Panel::kAudioOffIcon:
            return audioSwitch_;
        case Panel::kUserMenuIcon:
            return userMenu_;
        default:
            return nullptr;
    }
}

// showing_ is set only after the display and the cache have started, so fragments arriving from
// another thread during the start are dropped. The display is made visible again here because
// pause hides it and stop does not undo that.
void TkivVideoRecv::start(UserId user, const std::string& nickname, std::uint16_t port,
                          const std::string& address, VideoRecvPanel::Rights rights, bool local) {
    panel_.start(user, nickname, port, address, rights, local);
    display_->start();
    display_->setVisible(true);
    cache_->start();
    showing_ = true;
    relayout();
    syncParts();
}

// The order is the reverse of start: first the gate closes to new fragments, then the cache stops,
// and only then the display it feeds.
void TkivVideoRecv::stop() {
    showing_ = false;
    cache_->stop();
    display_->stop();
    panel_.stop();
    syncParts();
}

// The cache is not stopped, which is why resume has no start call for it. Hiding the display
// uncovers the background picture of the area beneath.
void TkivVideoRecv::pause() {
    showing_ = false;
    panel_.pause();
    display_->setVisible(false);
    loadBackground();
}

void TkivVideoRecv::resume() {
    showing_ = true;
    panel_.resume();
    display_->setVisible(true);
}

// The stop called here is this class's own even when the object is a derived window, as the name
// is not virtual.
void TkivVideoRecv::release() {
    stop();
    display_->release();
}

// Runs on any thread, which is why showing_ is atomic.
void TkivVideoRecv::fragmentIn(std::span<const std::uint8_t> fragment) {
    if (showing_) cache_->add(fragment);
}

void TkivVideoRecv::decodeNow(std::span<const std::uint8_t> frame) {
    if (showing_) cache_->decodeNow(frame);
}

void TkivVideoRecv::setVolume(int volume) {
    panel_.setVolume(volume);
    gauge_->setValue(panel_.gauge());
}

void TkivVideoRecv::setMicCanUser(std::int32_t ms) {
    panel_.setMicCanUser(ms);
    caption_->setText(fromUtf8(panel_.caption()));
}

// The width is only a request; relayout reads back the size panel_ settled on.
void TkivVideoRecv::setPictureWidth(int width) {
    panel_.requestWidth(width);
    relayout();
}

// Everything is placed from the sizes panel_ gives. With a picture 176 wide, the four 20-pixel
// buttons end at b + 80 and the menu button starts at b + 156, so the gauge runs from b + 84 for
// 68 pixels and leaves 4 free on either side.
void TkivVideoRecv::relayout() {
    const auto picture = panel_.pictureSize();
    const auto outer = panel_.outerSize();
    const int b = Panel::kBorderPx;
    setFixedSize(outer.width, outer.height);
    caption_->setGeometry(b, b, picture.width, Panel::kCaptionPx);
    close_->move(b + picture.width - close_->width(), b);
    area_->setGeometry(b, b + Panel::kCaptionPx, picture.width, picture.height);
    display_->setDisplaySize(picture.width, picture.height);
    const int barY = b + Panel::kCaptionPx + picture.height;
    int x = b;
    for (QToolButton* button : {shrink_, enlarge_, videoSwitch_, audioSwitch_}) {
        button->move(x, barY);
        x += button->width();
    }
    userMenu_->move(b + picture.width - userMenu_->width(), barY);
    gauge_->setGeometry(x + 4, barY + (Panel::kBarPx - kGaugePx) / 2, userMenu_->x() - x - 8,
                        kGaugePx);
}

void TkivVideoRecv::syncParts() {
    caption_->setText(fromUtf8(panel_.caption()));
    close_->setToolTip(fromUtf8(panel_.closeHint()));
    videoSwitch_->setIcon(icons_[static_cast<std::size_t>(panel_.videoIcon())]);
    videoSwitch_->setToolTip(fromUtf8(panel_.videoHint()));
    videoSwitch_->setEnabled(panel_.videoSwitchAvailable());
    audioSwitch_->setIcon(icons_[static_cast<std::size_t>(panel_.audioIcon())]);
    audioSwitch_->setToolTip(fromUtf8(panel_.audioHint()));
    gauge_->setValue(panel_.gauge());
}

// Separators have no text to refresh, but their visibility still follows the panel's menu.
void TkivVideoRecv::syncMenu() {
    const auto actions = menu_->actions();
    for (std::size_t i = 0; i < Panel::kMenuEntries && i < static_cast<std::size_t>(actions.size());
         ++i) {
        QAction* action = actions[static_cast<qsizetype>(i)];
        if (!action->isSeparator()) action->setText(fromUtf8(panel_.menu()[i].text));
        action->setVisible(panel_.menu()[i].visible);
    }
}

void TkivVideoRecv::userMenuClicked() {
    if (!panel_.userMenuClicked()) return;
    syncMenu();
    menu_->popup(userMenu_->mapToGlobal(userMenu_->rect().center()));
}

// The parts are refreshed for every outcome; StopSelf also shuts the picture side down.
void TkivVideoRecv::closeClicked() {
    const auto outcome = panel_.clickClose();
    syncParts();
    if (outcome == VideoRecvPanel::CloseOutcome::StopSelf) release();
}

void TkivVideoRecv::contextMenuEvent(QContextMenuEvent* event) {
    // Both the position and the area's geometry are in this window's coordinates, so they compare
    // directly.
    if (!panel_.hasPopupMenu() || !area_->geometry().contains(event->pos())) return;
    syncMenu();
    menu_->popup(event->globalPos());
}

void TkivVideoRecv::mousePressEvent(QMouseEvent* event) {
    raise();
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragEdges_ =
        panel_.sizingEdges(event->position().toPoint().x(), event->position().toPoint().y());
    // Screen coordinates are kept because the window itself moves during the drag, which would
    // shift positions relative to it.
    dragStart_ = event->globalPosition().toPoint();
    dragGeometry_ = geometry();
}

void TkivVideoRecv::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!dragging_) {
        setCursor(cursorFor(panel_.sizingEdges(at.x(), at.y())));
        return;
    }
    // Measured from the press, not from the last move, so small movements add up until the next
    // size step is reached.
    const QPoint delta = event->globalPosition().toPoint() - dragStart_;
    if (dragEdges_ == 0) {
        move(dragGeometry_.topLeft() + delta);
        return;
    }
    // Sizes come in steps of 44 × 36: a vertical pull counts in the same proportion.
    int grow = 0;
    if ((dragEdges_ & 4) != 0) grow = delta.x();
    if ((dragEdges_ & 1) != 0) grow = -delta.x();
    // Height counts only when neither side edge is held, so at a corner the horizontal pull
    // decides. Pulling the bottom edge down by 18 asks for 18 * 44 / 36 = 22 more pixels of width.
    if ((dragEdges_ & (1 | 4)) == 0)
        grow = ((dragEdges_ & 8) != 0 ? delta.y() : -delta.y()) * 44 / 36;
    const int before = panel_.pictureSize().width;
    setPictureWidth(dragGeometry_.width() - 2 * Panel::kBorderPx + grow);
    const int change = panel_.pictureSize().width - before;
    // Resizing keeps the top-left corner, so a pull on the left or top must move the window to
    // hold the opposite edge. QRect::right() is x + width - 1, hence the + 1: from x 100 and width
    // 200 it is 299, and a new width of 244 gives x = 56, with the right edge still at 299.
    if (change != 0 && (dragEdges_ & (1 | 2)) != 0) {
        const QRect now = geometry();
        move((dragEdges_ & 1) != 0 ? dragGeometry_.right() - now.width() + 1 : now.x(),
             (dragEdges_ & 2) != 0 ? dragGeometry_.bottom() - now.height() + 1 : now.y());
    }
}

void TkivVideoRecv::mouseReleaseEvent(QMouseEvent*) {
    // Releasing any button ends the drag, not just the left one.
    dragging_ = false;
}

}  // namespace kiv
