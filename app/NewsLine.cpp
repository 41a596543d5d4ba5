/*
 * Scrolls one line of text leftwards on a repeating timer. setText places the text at the right
 * edge and starts the timer, or stops it for an empty text; each tick then moves the offset and
 * asks for a repaint.
 */
#include "app/NewsLine.h"

#include <QPainter>

#include <algorithm>

namespace kiv {

TNewsLine::TNewsLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newsline"));
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &TNewsLine::step);
}

void TNewsLine::setText(const QString& text) {
    text_ = text;
    offset_ = width();
    if (text_.isEmpty()) {
        timer_.stop();
    } else {
        timer_.start();
    }
    update();
}

int TNewsLine::nextOffset(int offset, int textWidth, int lineWidth) {
    const int next = offset - kStepPx;
    // The text restarts once its end is past the left edge: with a text 100 wide, offset -97 gives
    // -100 and stays, while -99 gives -102 and wraps to lineWidth.
    return next + textWidth < 0 ? lineWidth : next;
}

void TNewsLine::resizeEvent(QResizeEvent*) {
    // A line laid out after its text was set starts at its real right edge.
    offset_ = std::min(offset_, width());
}

void TNewsLine::step() {
    offset_ = nextOffset(offset_, fontMetrics().horizontalAdvance(text_), width());
    update();
}

void TNewsLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    // drawText wants the baseline, not the top: with height 26, ascent 15 and descent 5 it is 18,
    // so the text fills 3 to 23.
    painter.drawText(offset_, (height() + metrics.ascent() - metrics.descent()) / 2, text_);
}

QSize TNewsLine::sizeHint() const {
    return {200, fontMetrics().height() + 6};
}

}  // namespace kiv
