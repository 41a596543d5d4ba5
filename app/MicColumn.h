#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "audio/TkivAudioRecv.h"
#include "foundation/DeploySettings.h"
#include "room/MicView.h"

namespace kiv {

class EventLoop;
class RoomMics;
class TkivAVRecv;
class TkivAVSend;
class TkivControl;
class TkivVideoRecv;
class VideoPreviewTarget;

// What a mic panel needs of the process to reach its member's media: the key shared with the
// media servers, the session's login key (known only once logged in) and the mixer's streams.
// Without a login key the key 0 is sent; without streams the panels stay silent. The key
// defaults to the development deployment's.
struct MicMedia {
    std::string scrambleKey{deploy_defaults::kScrambleKey};
    std::function<std::int32_t()> loginKey;
    TkivAudioRecv::SourceFactory sources;
};

// The panel a public mic shows and plays its member in. One place makes them.
TkivAVRecv* makeMicPanel(EventLoop& loop, const MicMedia& media, QWidget* slot);

// The own sender as the column drives it; each part may be missing, and then that step does
// nothing (no camera, or the sender not built into this window).
struct MicSender {
    std::function<void(const SenderStart&)> start;
    std::function<void()> stop;
    std::function<void(bool on)> setAudio;
    // The panel that previews the own pictures; null detaches the preview.
    std::function<void(VideoPreviewTarget*)> setPreview;
    // The panel's audio side that shows the own microphone's level; null detaches it.
    std::function<void(TkivAudioRecv*)> setLevelListener;
};

// The own sender as the room's grant starts it: `publisher` publishes as the own member
// with the login key the session holds and the camera AVSet.ini in `programFolder` names.
// The publisher must outlive the column's use of the result.
MicSender micSenderFor(TkivAVSend& publisher, std::int32_t userId, std::string nickname,
                       std::function<std::int32_t()> loginKey, std::filesystem::path programFolder);

// The right-hand column of the room window: the three public mic panels, each in its slot,
// stacked over the control panel. It is the room's media side: the room's mics start and stop
// the panels, and the panels' switches, menus and questions go back to the room's mics.
class TMicColumn final : public QWidget, public MicView {
    Q_OBJECT

public:
    static constexpr int kPublicMics = 3;
    static constexpr int kWidthPx = 196;

    // `pathRes` is the picture folder, ending in a path separator.
    TMicColumn(EventLoop& loop, const std::string& pathRes, MicMedia media = {},
               QWidget* parent = nullptr);

    // The room's mics this column shows and reports to; it becomes their media side. They
    // must outlive the column or be detached first, since they stop the sender as they go.
    void attach(RoomMics& mics);
    void detach();
    void setSender(MicSender sender) { sender_ = std::move(sender); }
    // How many panels the room's descriptor keeps in their slots (at most three).
    void setPublicMics(int count);
    // Puts a panel that was moved or resized back into its slot.
    void putBack(int mic);

    TkivAVRecv* micPanel(int mic) const;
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
    MicMedia media_;
    MicSender sender_;
    int publicMics_ = kPublicMics;
    int previewMic_ = -1;
    std::array<QWidget*, kPublicMics> slots_{};
    std::array<TkivAVRecv*, kPublicMics> panels_{};
    std::array<bool, kPublicMics> muted_{};
    TkivControl* control_ = nullptr;
};

}  // namespace kiv
