#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "room/MicView.h"

namespace kiv {

class EventLoop;
class RoomMics;
class TkivControl;
class TkivVideoRecv;
class VideoPreviewTarget;

// The panel a public mic shows its member in. One place makes them, so that a panel with the
// member's sound and transport can take the video panel's place.
TkivVideoRecv* makeMicPanel(EventLoop& loop, QWidget* slot);

// The own sender as the column drives it; each part may be missing, and then that step does
// nothing (no camera, or the sender not built into this window).
struct MicSender {
    std::function<void(const SenderStart&)> start;
    std::function<void()> stop;
    std::function<void(bool on)> setAudio;
    // The panel that previews the own pictures; null detaches the preview.
    std::function<void(VideoPreviewTarget*)> setPreview;
};

// The right-hand column of the room window: the three public mic panels, each in its slot,
// stacked over the control panel. It is the room's media side: the room's mics start and stop
// the panels, and the panels' switches, menus and questions go back to the room's mics.
class TMicColumn final : public QWidget, public MicView {
    Q_OBJECT

public:
    static constexpr int kPublicMics = 3;
    static constexpr int kWidthPx = 196;

    // `pathRes` is the picture folder, ending in a path separator.
    TMicColumn(EventLoop& loop, const std::string& pathRes, QWidget* parent = nullptr);

    // The room's mics this column shows and reports to; it becomes their media side. They
    // must outlive the column or be detached first, since they stop the sender as they go.
    void attach(RoomMics& mics);
    void detach();
    void setSender(MicSender sender) { sender_ = std::move(sender); }
    // How many panels the room's descriptor keeps in their slots (at most three).
    void setPublicMics(int count);
    // Puts a panel that was moved or resized back into its slot.
    void putBack(int mic);

    TkivVideoRecv* micPanel(int mic) const;
    QWidget* micSlot(int mic) const;
    TkivControl* control() const { return control_; }
    bool receiverMuted(int mic) const;
    int previewMic() const { return previewMic_; }

    // MicView.
    void startReceiver(int mic, const ReceiverStart& start) override;
    void stopReceiver(int mic) override;
    void setReceiverMuted(int mic, bool muted) override;
    void setReceiverPanelPaused(int mic, bool paused) override;
    void setReceiverAllPaused(int mic, bool paused) override;
    void showMicTime(int mic, std::int32_t remainingMs) override;
    void attachToSender(int mic) override;
    void detachFromSender(int mic) override;
    void startSender(const SenderStart& start) override;
    void stopSender() override;
    void setSenderAudio(bool on) override;
    void closePrivateReceiver(std::int32_t memberId) override;

signals:
    // A panel's menu: the chat target, the gift receiver, the member's information, mute, kick.
    void selectUser(std::int32_t userId);
    void selectGive(std::int32_t userId);
    void memberInfo(std::int32_t userId);
    void forbidUser(std::int32_t userId);
    void dropUser(std::int32_t userId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool validMic(int mic) { return mic >= 0 && mic < kPublicMics; }
    void wirePanel(int mic);

    RoomMics* mics_ = nullptr;
    MicSender sender_;
    int publicMics_ = kPublicMics;
    int previewMic_ = -1;
    std::array<QWidget*, kPublicMics> slots_{};
    std::array<TkivVideoRecv*, kPublicMics> panels_{};
    std::array<bool, kPublicMics> muted_{};
    TkivControl* control_ = nullptr;
};

}  // namespace kiv
