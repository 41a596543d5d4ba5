/*
 * Draws the emoticon grid and turns mouse positions into a choice. Paging, hover state and cell
 * arithmetic live in layout_, and this window paints what it reports. A tab change gives layout_
 * the number of faces, draws all the group's pictures into one wide pixmap and shows a page;
 * painting then copies just the visible part of that pixmap. Mouse moves update the hover and,
 * with it, the outline and the animated preview. A press on a face closes the window and then
 * emits the choice.
 */
#include "app/views/kivSelectEmotion.h"

#include <QBitmap>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "app/views/texts.h"

namespace kiv {

namespace {

constexpr int kPreviewWidthPx = 90;
constexpr int kPreviewHeightPx = 110;
constexpr int kBarTopPx = TfrmSelectEmotion::kGridTopPx + EmotionPickerLayout::kGridHeightPx + 6;
constexpr int kButtonWidthPx = 60;
constexpr int kButtonHeightPx = 24;

QColor fromWindowsColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// The still picture with its bottom-left pixel's colour made transparent.
QPixmap stillPicture(const std::string& file) {
    const QImage image(QString::fromStdString(file));
    // An unreadable file gives an empty pixmap, which draws nothing and leaves its cell white. It
    // also keeps pixel() from being asked about an image without pixels.
    if (image.isNull()) return {};
    QPixmap picture = QPixmap::fromImage(image);
    picture.setMask(QBitmap::fromImage(
        image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
    return picture;
}

}  // namespace

TfrmSelectEmotion::TfrmSelectEmotion(const TEmotion& emotion, QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::WindowStaysOnTopHint),
      emotion_(emotion),
      offered_(EmotionPickerLayout::offeredGroups(emotion.groups())),
      tabs_(this),
      pageLabel_(this),
      previous_(QString::fromUtf8(view_text::kPreviousPage), this),
      next_(QString::fromUtf8(view_text::kNextPage), this),
      close_(QString::fromUtf8(view_text::kClose), this),
      preview_(this),
      previewPicture_(&preview_),
      previewTip_(&preview_) {
    // The window destroys itself after closing, so it must be created with new, and callers must
    // not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, Qt sends move events only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    const int gridRight = kGridLeftPx + EmotionPickerLayout::kPageWidthPx;
    setFixedSize(gridRight + kGridLeftPx, kBarTopPx + kButtonHeightPx + 6);
    tabs_.setGeometry(kGridLeftPx, 2, EmotionPickerLayout::kPageWidthPx, kGridTopPx - 4);
    pageLabel_.setGeometry(kGridLeftPx, kBarTopPx, kButtonWidthPx, kButtonHeightPx);
    previous_.setGeometry(gridRight - 3 * kButtonWidthPx, kBarTopPx, kButtonWidthPx,
                          kButtonHeightPx);
    next_.setGeometry(gridRight - 2 * kButtonWidthPx, kBarTopPx, kButtonWidthPx, kButtonHeightPx);
    close_.setGeometry(gridRight - kButtonWidthPx, kBarTopPx, kButtonWidthPx, kButtonHeightPx);
    preview_.setFixedSize(kPreviewWidthPx, kPreviewHeightPx);
    preview_.setAutoFillBackground(true);
    // The preview covers part of the grid; letting the mouse through keeps moves and presses there
    // reaching this window.
    preview_.setAttribute(Qt::WA_TransparentForMouseEvents);
    previewPicture_.setGeometry(0, 0, kPreviewWidthPx, kPreviewHeightPx - 20);
    previewPicture_.setAlignment(Qt::AlignCenter);
    previewTip_.setGeometry(0, kPreviewHeightPx - 20, kPreviewWidthPx, 20);
    previewTip_.setAlignment(Qt::AlignCenter);
    preview_.move(gridRight - kPreviewWidthPx, kGridTopPx);
    preview_.hide();
    // Tab i stands for offered_[i], so the tabs must be added in this order. They are added before
    // currentChanged is connected, so adding the first one does not run selectTab early; the call
    // at the end does that once.
    for (const std::size_t index : offered_) {
        tabs_.addTab(QString::fromStdString(emotion_.groups()[index].name));
    }
    connect(&tabs_, &QTabBar::currentChanged, this, &TfrmSelectEmotion::selectTab);
    connect(&previous_, &QPushButton::clicked, this, [this] {
        layout_.previousPage();
        showPage();
    });
    connect(&next_, &QPushButton::clicked, this, [this] {
        layout_.nextPage();
        showPage();
    });
    connect(&close_, &QPushButton::clicked, this, &QWidget::close);
    selectTab(tabs_.currentIndex());
}

// Maps the current tab through offered_ to the catalogue: with offered_ holding 0 and 2, tab 1 is
// group 2. There must be a current tab, so callers first make sure that there is a face to show.
const TEmotionGroup& TfrmSelectEmotion::group() const {
    return emotion_.groups()[offered_[static_cast<std::size_t>(tabs_.currentIndex())]];
}

void TfrmSelectEmotion::selectTab(int tab) {
    // Index -1 means there are no tabs; a count of 0 then keeps drawStrip and the preview away
    // from group().
    layout_.selectGroup(tab < 0 ? 0 : static_cast<int>(group().faces.size()));
    drawStrip();
    showPage();
}

// Every emoticon of the group once, pages side by side; paging only shifts the strip.
void TfrmSelectEmotion::drawStrip() {
    // At least one pixel wide, so that the pixmap is valid and can be filled even when the strip
    // has no width.
    strip_ = QPixmap(std::max(layout_.stripWidthPx(), 1), EmotionPickerLayout::stripHeightPx());
    strip_.fill(Qt::white);
    if (layout_.emotionCount() == 0) return;
    QPainter painter(&strip_);
    const TEmotionGroup& faces = group();
    for (int i = 0; i < layout_.emotionCount(); ++i) {
        // A group's pictures lie in a row in the shared image list: with firstImage 40, face 2
        // uses image 42. When the list ends early, the remaining cells stay white.
        const auto image = static_cast<std::size_t>(faces.firstImage + i);
        if (image >= emotion_.images().size()) break;
        const PickerPoint at = EmotionPickerLayout::imagePosition(i);
        painter.drawPixmap(at.x, at.y, stillPicture(emotion_.images()[image]));
    }
}

void TfrmSelectEmotion::showPage() {
    pageLabel_.setText(QString::fromStdString(layout_.pageLabel()));
    previous_.setEnabled(layout_.canGoBack());
    next_.setEnabled(layout_.canGoForward());
    // The hover belonged to the page shown before, so it is dropped, and showPreview then hides
    // the old preview.
    layout_.leave();
    showPreview();
    update();
}

void TfrmSelectEmotion::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Turning a page changes just the source offset into the strip, so no picture is loaded again.
    // The grid lines and the outline are painted afterwards and lie on top.
    painter.drawPixmap(kGridLeftPx, kGridTopPx, strip_, layout_.stripOffsetPx(), 0,
                       EmotionPickerLayout::kPageWidthPx, EmotionPickerLayout::stripHeightPx());
    painter.setPen(fromWindowsColour(EmotionPickerLayout::kGridColour));
    constexpr int cell = EmotionPickerLayout::kCellPx;
    for (int line = 0; line < EmotionPickerLayout::kVerticalLines; ++line) {
        painter.drawLine(kGridLeftPx + line * cell, kGridTopPx, kGridLeftPx + line * cell,
                         kGridTopPx + EmotionPickerLayout::kGridHeightPx);
    }
    for (int line = 0; line < EmotionPickerLayout::kHorizontalLines; ++line) {
        painter.drawLine(kGridLeftPx, kGridTopPx + line * cell,
                         kGridLeftPx + EmotionPickerLayout::kPageWidthPx, kGridTopPx + line * cell);
    }
    if (const auto hovered = layout_.hoveredCell()) {
        const PickerPoint at = EmotionPickerLayout::cellPosition(*hovered);
        painter.setPen(fromWindowsColour(EmotionPickerLayout::kHoverColour));
        painter.drawRect(kGridLeftPx + at.x, kGridTopPx + at.y, cell, cell);
    }
}

void TfrmSelectEmotion::mouseMoveEvent(QMouseEvent* event) {
    hoverAt(event->position().toPoint());
}

void TfrmSelectEmotion::leaveEvent(QEvent*) {
    // leave() tells whether there was a hover to drop; without one, nothing needs repainting.
    if (layout_.leave()) {
        showPreview();
        update();
    }
}

void TfrmSelectEmotion::hoverAt(QPoint point) {
    // Takes window coordinates and hands the layout grid coordinates: (34, 60) becomes (30, 30).
    // When the layout reports no change, the running preview animation is left alone instead of
    // being restarted.
    if (!layout_.hoverAt(point.x() - kGridLeftPx, point.y() - kGridTopPx)) return;
    showPreview();
    update();
}

void TfrmSelectEmotion::showPreview() {
    const std::optional<int> hovered = layout_.hoveredEmotion();
    if (!hovered) {
        previewMovie_.stop();
        preview_.hide();
        return;
    }
    const TEmotionInfo& face = group().faces[static_cast<std::size_t>(*hovered)];
    // The old animation is stopped and its label cleared first, so a face without a picture file
    // shows its tip alone and not the previous face's picture.
    previewMovie_.stop();
    previewPicture_.clear();
    if (QFileInfo(QString::fromStdString(face.fileOrg)).isFile()) {
        previewMovie_.setFileName(QString::fromStdString(face.fileOrg));
        previewPicture_.setMovie(&previewMovie_);
        previewMovie_.start();
    }
    previewTip_.setText(QString::fromStdString(face.tip));
    // The layout picks the corner; any corner other than the top left puts the preview flush with
    // the grid's right edge.
    const int left = layout_.previewCorner() == PreviewCorner::TopLeft
                         ? kGridLeftPx
                         : kGridLeftPx + EmotionPickerLayout::kPageWidthPx - kPreviewWidthPx;
    preview_.move(left, kGridTopPx);
    preview_.show();
}

void TfrmSelectEmotion::mousePressEvent(QMouseEvent* event) {
    // Updates the hover first, so that a press with no move before it still picks the cell under
    // the pointer.
    hoverAt(event->position().toPoint());
    const std::optional<int> hovered = layout_.hoveredEmotion();
    if (!hovered || !preview_.isVisible()) {
        QWidget::mousePressEvent(event);
        return;
    }
    emotionInfo_ = group().faces[static_cast<std::size_t>(*hovered)];
    const TEmotionInfo chosen = emotionInfo_;
    // Closing only schedules the deletion for the event loop, so the signal can still be sent
    // afterwards. Receivers run with the popup already closed and get a local copy of the face.
    close();
    emit selectEmotion(chosen);
}

void TfrmSelectEmotion::showAt(QPoint at) {
    const QScreen* screen = QWidget::screen();
    // With no screen known, the window's own size stands in for the screen's.
    const QSize screenSize = screen != nullptr ? screen->size() : QSize(width(), height());
    const PickerPoint place = EmotionPickerLayout::placeWindow(
        {at.x(), at.y()}, {width(), height()}, {screenSize.width(), screenSize.height()});
    move(place.x, place.y);
    show();
}

}  // namespace kiv
