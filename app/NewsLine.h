#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

namespace kiv {

// The room's news line: the text runs from the right edge to the left, a few pixels at a time,
// and starts again at the right once it has left. An empty text stands still.
class TNewsLine final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kStepPx = 3;
    static constexpr int kStepMs = 200;

    explicit TNewsLine(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    int offset() const { return offset_; }
    bool isScrolling() const { return timer_.isActive(); }
    // One step; the next position of a text of textWidth in a line of lineWidth.
    static int nextOffset(int offset, int textWidth, int lineWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize sizeHint() const override;

private:
    void step();

    QString text_;
    int offset_ = 0;
    QTimer timer_;
};

}  // namespace kiv
