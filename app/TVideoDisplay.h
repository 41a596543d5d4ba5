#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <span>

#include "media/VideoDisplayModel.h"

namespace kiv {

// The paint surface of a video area. Pictures may come from any thread (the play timer on the
// user-interface thread, the preview on the capture thread): each is scaled by the model and
// converted into a back image outside any lock the painter takes; only the swap of the two
// images is locked, so painting never waits for a decode or a scale.
class TVideoDisplay final : public QWidget {
public:
    explicit TVideoDisplay(QWidget* parent = nullptr);

    // Fills `area` and follows its size.
    void attach(QWidget* area);
    void start();
    void stop();
    // A picture (header + 24-bit BGR rows bottom first) or empty. A picture arriving while
    // another is being prepared is skipped, not queued. "No picture" keeps what the surface
    // shows: it repaints itself from the front image whenever it must.
    void show(std::span<const std::uint8_t> picture);
    void setDisplaySize(int width, int height);
    void release();

    bool hasPicture() const;
    // The picture as painted, for tests: the front image and its place in the area.
    QImage shownImage() const;
    QPoint shownAt() const;
    int picturesShown() const;
    // Paints that drew a picture: fewer than shown when the surface is hidden or paints merge.
    int picturesPainted() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::mutex showMutex_;  // one producer at a time; guards model_ and back_
    VideoDisplayModel model_;
    QImage back_;

    mutable std::mutex frontMutex_;
    QImage front_;     // guarded by frontMutex_
    QPoint frontAt_;   // guarded by frontMutex_
    int shown_ = 0;    // guarded by frontMutex_
    int painted_ = 0;  // guarded by frontMutex_
};

}  // namespace kiv
