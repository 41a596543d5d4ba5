#pragma once

#include <QFrame>
#include <QIcon>
#include <QPoint>
#include <QRect>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "media/TVideoCache.h"
#include "media/TkivVideoSend.h"
#include "media/VideoRecvPanel.h"

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace kiv {

class EventLoop;
class TVideoDisplay;

// A member's video panel: caption with the close button, the video area over its background
// picture, and the bottom bar with the size buttons, the two switches, the level gauge and the
// user-menu button. What it shows and what a click means are the panel logic's; this window
// draws that and forwards the clicks.
class TkivVideoRecv : public QFrame, public VideoPreviewTarget {
    Q_OBJECT

public:
    explicit TkivVideoRecv(EventLoop& loop, QWidget* parent = nullptr);
    ~TkivVideoRecv() override;

    // `resourcePath` is the picture folder, ending in a path separator.
    void init(const std::string& resourcePath, InMicType micType);
    void start(UserId user, const std::string& nickname, std::uint16_t port,
               const std::string& address, VideoRecvPanel::Rights rights, bool local);
    void stop();
    void pause();
    void resume();
    void release();

    // Any thread: from the transport, and from the publishing side's preview.
    void fragmentIn(std::span<const std::uint8_t> fragment);
    void decodeNow(std::span<const std::uint8_t> frame) override;

    void setVolume(int volume);
    void setMicCanUser(std::int32_t ms);
    // Lays the panel out for a requested picture width (snapped to the twelve sizes).
    void setPictureWidth(int width);

    VideoRecvPanel& panel() { return panel_; }
    VideoRecvPanel::Events& events() { return panel_.events(); }
    TVideoCache& cache() { return *cache_; }
    TVideoDisplay& display() { return *display_; }
    bool isShowing() const { return showing_; }

    // The parts, for tests and for the room window's layout.
    QLabel* captionLabel() const { return caption_; }
    QWidget* videoArea() const;
    QProgressBar* gauge() const { return gauge_; }
    QMenu* popupMenu() const { return menu_; }
    QToolButton* button(int icon) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildParts();
    void relayout();
    void syncParts();
    void syncMenu();
    void loadBackground();
    void userMenuClicked();
    void closeClicked();

    VideoRecvPanel panel_;
    std::unique_ptr<TVideoCache> cache_;
    TVideoDisplay* display_ = nullptr;
    std::atomic<bool> showing_{false};
    std::string resourcePath_;
    std::array<QIcon, VideoRecvPanel::kIcons> icons_;

    QLabel* caption_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* area_ = nullptr;
    QToolButton* shrink_ = nullptr;
    QToolButton* enlarge_ = nullptr;
    QToolButton* videoSwitch_ = nullptr;
    QToolButton* audioSwitch_ = nullptr;
    QProgressBar* gauge_ = nullptr;
    QToolButton* userMenu_ = nullptr;
    QMenu* menu_ = nullptr;

    // Dragging: which edges are being pulled (0 = the panel moves) and from where.
    int dragEdges_ = 0;
    bool dragging_ = false;
    QPoint dragStart_;
    QRect dragGeometry_;
};

}  // namespace kiv
