/*
 * Shows video pictures on a widget laid over an area. show passes a picture to the model, converts
 * the resulting frame into a back image, swaps it with the front one and queues a repaint, which
 * draws the front image. showMutex_ guards the model and the conversion, frontMutex_ the front
 * image, its position and the counters; show takes them in that order, so code needing both must
 * do the same.
 */
#include "app/TVideoDisplay.h"

#include <QMetaObject>
#include <QPainter>

#include <cstring>
#include <utility>

namespace kiv {

TVideoDisplay::TVideoDisplay(QWidget* parent) : QWidget(parent) {
    // The surface paints only the picture; the area's background shows until there is one.
    setAttribute(Qt::WA_NoSystemBackground);
    // Clicks fall through to the area underneath, which this surface covers completely.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void TVideoDisplay::attach(QWidget* area) {
    // Changing the parent hides a widget in Qt, so the surface stays out of sight until start.
    setParent(area);
    setGeometry(area->rect());
    std::lock_guard lock(showMutex_);
    model_.attach(area->width(), area->height());
}

void TVideoDisplay::start() {
    {
        std::lock_guard lock(showMutex_);
        model_.start();
    }
    // The class's own show takes a picture and hides the inherited one, hence the qualified call.
    QWidget::show();
    raise();
}

void TVideoDisplay::stop() {
    {
        std::lock_guard lock(showMutex_);
        model_.stop();
    }
    {
        std::lock_guard lock(frontMutex_);
        front_ = QImage();
    }
    hide();
}

void TVideoDisplay::release() {
    stop();
}

void TVideoDisplay::setDisplaySize(int width, int height) {
    if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
    std::lock_guard lock(showMutex_);
    // The parent's size wins over the arguments here; they stand in for the area only while there
    // is no parent.
    model_.attach(parentWidget() != nullptr ? parentWidget()->width() : width,
                  parentWidget() != nullptr ? parentWidget()->height() : height);
    model_.setDisplaySize(width, height);
}

void TVideoDisplay::show(std::span<const std::uint8_t> picture) {
    if (picture.empty()) return;
    // A picture that arrives while another is being converted, or while the model is being
    // changed, is dropped instead of making its caller wait.
    std::unique_lock busy(showMutex_, std::try_to_lock);
    if (!busy) return;
    if (!model_.show(picture)) return;
    const auto frame = model_.frame();
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return;
    // After a swap back_ is the former front image, so it is reused while the size stays the same
    // and replaced when that changes.
    if (back_.width() != frame.width || back_.height() != frame.height)
        back_ = QImage(frame.width, frame.height, QImage::Format_RGB32);
    // 24-bit BGR bottom row first into 32-bit top row first: the same byte order plus a
    // filler, so the paint itself is a plain copy.
    const std::size_t rowBytes = static_cast<std::size_t>(frame.width) * 3;
    for (int y = 0; y < frame.height; ++y) {
        // Rows are packed without padding and turned upside down: with a height of 240, target row
        // 0 reads source row 239.
        const std::uint8_t* s =
            frame.pixels + static_cast<std::size_t>(frame.height - 1 - y) * rowBytes;
        auto* d = reinterpret_cast<std::uint32_t*>(back_.scanLine(y));
        // Bytes 10, 20, 30 (blue, green, red) become 0xFF1E140A.
        for (int x = 0; x < frame.width; ++x, s += 3)
            d[x] = 0xFF000000U | (std::uint32_t{s[2]} << 16) | (std::uint32_t{s[1]} << 8) | s[0];
    }
    {
        // The lock covers just the swap, not the conversion, so painting is held up only briefly.
        std::lock_guard lock(frontMutex_);
        std::swap(front_, back_);
        frontAt_ = QPoint(frame.x, frame.y);
        ++shown_;
    }
    // Widgets may be updated only on their own thread, so the repaint is queued there whichever
    // thread brought the picture.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

bool TVideoDisplay::hasPicture() const {
    std::lock_guard lock(frontMutex_);
    return !front_.isNull();
}

QImage TVideoDisplay::shownImage() const {
    std::lock_guard lock(frontMutex_);
    // A deep copy, so the caller's image shares no pixels with the buffers that show writes to.
    return front_.copy();
}

QPoint TVideoDisplay::shownAt() const {
    std::lock_guard lock(frontMutex_);
    return frontAt_;
}

int TVideoDisplay::picturesShown() const {
    std::lock_guard lock(frontMutex_);
    return shown_;
}

int TVideoDisplay::picturesPainted() const {
    std::lock_guard lock(frontMutex_);
    return painted_;
}

void TVideoDisplay::paintEvent(QPaintEvent*) {
    std::lock_guard lock(frontMutex_);
    if (front_.isNull()) return;
    // Qt merges pending updates and also repaints on its own account, so this count can differ
    // from shown_ either way.
    ++painted_;
    QPainter painter(this);
    painter.drawImage(frontAt_, front_);
}

}  // namespace kiv
