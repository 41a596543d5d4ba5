/*
 * Hosts the public mic panels in a column and links them to the room in both directions. RoomMics
 * drives the column as its mic view, starting, muting, pausing and stopping receivers by mic
 * number, while panel events go back to RoomMics or out as signals. The own outgoing stream goes
 * through a MicSender, a set of callbacks that micSenderFor ties to a publisher. Receiver calls
 * check the mic number first, so one outside the column has no effect.
 */
#include "app/MicColumn.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/TkivAVRecv.h"
#include "app/kivControl.h"
#include "media/TkivAVSend.h"
#include "room/RoomMics.h"

namespace kiv {
namespace {

constexpr int kGapPx = 3;

}  // namespace

TkivAVRecv* makeMicPanel(EventLoop& loop, const MicMedia& media, QWidget* slot) {
    return new TkivAVRecv(loop, media.scrambleKey, media.sources, slot);
}

// The callbacks hold the publisher by reference, so it must outlive each copy of the returned
// MicSender.
MicSender micSenderFor(TkivAVSend& publisher, std::int32_t userId, std::string nickname,
                       std::function<std::int32_t()> loginKey,
                       std::filesystem::path programFolder) {
    // The preview and level panels are kept so that a detach removes what was added.
    struct Attached {
        VideoPreviewTarget* preview = nullptr;
        TkivAudioRecv* levels = nullptr;
    };
    // Shared by both callbacks and by copies of the sender, so each copy knows what is attached
    // now.
    auto attached = std::make_shared<Attached>();
    MicSender sender;
    // The login key is asked for anew at each start, and is 0 when no function was given.
    sender.start = [&publisher, userId, nickname = std::move(nickname),
                    loginKey = std::move(loginKey),
                    programFolder = std::move(programFolder)](const SenderStart& start) {
        publisher.setVideoMode(static_cast<std::uint8_t>(start.videoMode));
        publisher.setCaptureFrameRate(start.captureFrameRate);
        publisher.setCompressFrameRate(start.compressFrameRate);
        // Read at each start: the set-up wizard may have chosen another camera meanwhile.
        publisher.start(userId, nickname, loginKey ? loginKey() : 0,
                        videoDeviceIndexSetting(programFolder), start.mediaPort,
                        start.mediaAddress);
        // The capture belongs to the chain the start made.
        publisher.enableMicrophone(start.audioOn);
    };
    sender.stop = [&publisher] { publisher.stop(); };
    sender.setAudio = [&publisher](bool on) { publisher.enableMicrophone(on); };
    sender.setPreview = [&publisher, attached](VideoPreviewTarget* target) {
        // The old panel leaves before the new one joins, so at most one is attached through this
        // sender; null just detaches.
        if (attached->preview != nullptr) publisher.removePreviewPanel(*attached->preview);
        attached->preview = target;
        if (target != nullptr) publisher.addPreviewPanel(*target);
    };
    sender.setLevelListener = [&publisher, attached](TkivAudioRecv* listener) {
        // The same exchange as for the preview, tracked apart because either may be set without
        // the other.
        if (attached->levels != nullptr) publisher.removeLevelListener(attached->levels);
        attached->levels = listener;
        if (listener != nullptr) publisher.addLevelListener(listener);
    };
    return sender;
}

TMicColumn::TMicColumn(EventLoop& loop, const std::string& pathRes, MicMedia media, QWidget* parent)
    : QWidget(parent), media_(std::move(media)) {
    setObjectName(QStringLiteral("miccolumn"));
    setMinimumWidth(kWidthPx);
    setMaximumWidth(kWidthPx + 60);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kGapPx, kGapPx, kGapPx, kGapPx);
    layout->setSpacing(kGapPx);
    for (int mic = 0; mic < kPublicMics; ++mic) {
        QWidget* slot = new QWidget(this);
        slot->setObjectName(QStringLiteral("micslot"));
        TkivAVRecv* panel = makeMicPanel(loop, media_, slot);
        panel->init(pathRes, InMicType::PubMic);
        panel->panel().setMicPosition(mic);
        // Read after init, so that the slot is never smaller than the panel is then.
        slot->setMinimumSize(panel->size());
        // Both are watched by eventFilter: the slot for resizes, the panel for the end of a drag.
        slot->installEventFilter(this);
        panel->installEventFilter(this);
        slots_[mic] = slot;
        panels_[mic] = panel;
        wirePanel(mic);
        layout->addWidget(slot, 1);
    }
    control_ = new TkivControl(pathRes, this);
    layout->addWidget(control_);
}

void TMicColumn::attach(RoomMics& mics) {
    // Clears the former RoomMics' pointer to this column before another takes over; attaching the
    // same one again works too.
    detach();
    mics_ = &mics;
    mics.setMicView(this);
}

void TMicColumn::detach() {
    if (mics_ != nullptr) mics_->setMicView(nullptr);
    mics_ = nullptr;
}

void TMicColumn::setPublicMics(int count) {
    // Mics at or past this count are left where they are by putBack: with 2, just mics 0 and 1 are
    // moved.
    publicMics_ = std::clamp(count, 0, kPublicMics);
}

void TMicColumn::putBack(int mic) {
    if (!validMic(mic) || mic >= publicMics_) return;
    TkivAVRecv* panel = panels_[mic];
    QWidget* slot = slots_[mic];
    // The width is reset first because the centring reads it. A panel 160 wide in a slot of 200
    // lands at 20; in a slot narrower than the panel it is held at 0.
    panel->setPictureWidth(VideoRecvPanel::kMinPicture.width);
    panel->move(std::max(0, (slot->width() - panel->width()) / 2), 0);
}

TkivAVRecv* TMicColumn::micPanel(int mic) const {
    return validMic(mic) ? panels_[mic] : nullptr;
}

QWidget* TMicColumn::micSlot(int mic) const {
    return validMic(mic) ? slots_[mic] : nullptr;
}

bool TMicColumn::receiverMuted(int mic) const {
    return validMic(mic) && muted_[mic];
}

// Listen and watch switches are passed on by mic position, member actions by user id. The handlers
// look at mics_ when they run, not when they are wired, so attach and detach need no rewiring and
// a detached column ignores the actions meant for RoomMics.
void TMicColumn::wirePanel(int mic) {
    VideoRecvPanel::Events& events = panels_[mic]->events();
    const auto id = [](UserId user) { return static_cast<std::int32_t>(user); };
    events.onHomeVideo = [this, mic](VideoRecvPanel&, UserId, const std::string&) { putBack(mic); };
    events.onAudioSwitch = [this, mic](VideoRecvPanel&, UserId, const std::string&, bool on,
                                       const std::string&, std::int32_t) {
        if (mics_ != nullptr) mics_->setListen(mic, on);
    };
    events.onVideoSwitch = [this, mic](VideoRecvPanel&, UserId, const std::string&, bool on,
                                       const std::string&, std::int32_t) {
        if (mics_ != nullptr) mics_->setWatch(mic, on);
    };
    events.onPopupMenu = [this, id](VideoRecvPanel&, UserId user, bool& holdsMic, bool& muted) {
        // With no room both flags keep the values the panel passed in.
        if (mics_ == nullptr) return;
        const auto& holders = mics_->holders();
        holdsMic = std::find(holders.begin(), holders.end(), id(user)) != holders.end();
        muted = mics_->isMuted(id(user));
    };
    events.onCancelMic = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        if (mics_ != nullptr) mics_->putOnOrForceOff(id(user));
    };
    events.onAddMicTime = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        if (mics_ != nullptr) mics_->addMicTime(id(user));
    };
    events.onSelectUser = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        emit selectUser(id(user));
    };
    events.onSelectGive = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        emit selectGive(id(user));
    };
    events.onDispInfo = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        emit memberInfo(id(user));
    };
    events.onForbid = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        emit forbidUser(id(user));
    };
    events.onDropUser = [this, id](VideoRecvPanel&, UserId user, const std::string&) {
        emit dropUser(id(user));
    };
}

// Observes without consuming: the base result is returned, so slot and panel still handle the
// event themselves.
bool TMicColumn::eventFilter(QObject* watched, QEvent* event) {
    for (int mic = 0; mic < kPublicMics; ++mic) {
        if (watched == slots_[mic] && event->type() == QEvent::Resize) {
            putBack(mic);
        } else if (watched == panels_[mic] && event->type() == QEvent::MouseButtonRelease) {
            // After the panel has finished its own drag.
            QTimer::singleShot(0, this, [this, mic] { putBack(mic); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMicColumn::startReceiver(int mic, const ReceiverStart& start) {
    if (!validMic(mic)) return;
    TkivAVRecv* panel = panels_[mic];
    panel->start(start.memberId, start.nickname, media_.loginKey ? media_.loginKey() : 0,
                 start.mediaPort, start.mediaAddress,
                 VideoRecvPanel::Rights{.kick = start.mayKick,
                                        .mute = start.mayMute,
                                        .addTime = start.mayAddTime,
                                        .takeOff = start.mayTakeOff},
                 start.local);
    // Stays -1 until showMicTime passes a remaining time.
    panel->setMicCanUser(-1);
    // A mute lasts for one receiver's run: it is cleared here, not in stopReceiver, so
    // receiverMuted keeps its last answer after a stop.
    muted_[mic] = false;
}

void TMicColumn::stopReceiver(int mic) {
    if (!validMic(mic)) return;
    // The sender lets go of the panel before it stops, so that no preview or level goes to a
    // stopped panel.
    if (previewMic_ == mic) detachFromSender(mic);
    panels_[mic]->stop();
    panels_[mic]->setMicCanUser(-1);
}

void TMicColumn::setReceiverMuted(int mic, bool muted) {
    if (!validMic(mic)) return;
    // Kept here because receiverMuted answers from this flag, not from the panel.
    muted_[mic] = muted;
    if (muted) {
        panels_[mic]->mute();
    } else {
        panels_[mic]->unmute();
    }
}

void TMicColumn::setReceiverPanelPaused(int mic, bool paused) {
    if (!validMic(mic)) return;
    if (paused) {
        panels_[mic]->pauseVideo();
    } else {
        panels_[mic]->resumeVideo();
    }
}

void TMicColumn::setReceiverAllPaused(int mic, bool paused) {
    if (!validMic(mic)) return;
    if (paused) {
        panels_[mic]->pauseAll();
    } else {
        panels_[mic]->resumeAll();
    }
}

void TMicColumn::showMicTime(int mic, std::int32_t remainingMs) {
    if (validMic(mic)) panels_[mic]->setMicCanUser(remainingMs);
}

void TMicColumn::attachToSender(int mic) {
    if (!validMic(mic)) return;
    // Remembered so that a later detach or stop can tell whether this mic has the preview.
    previewMic_ = mic;
    if (sender_.setPreview) sender_.setPreview(panels_[mic]);
    if (sender_.setLevelListener) sender_.setLevelListener(&panels_[mic]->kivAudioRecv());
}

void TMicColumn::detachFromSender(int mic) {
    // A late detach is ignored: once mic 2 has taken over from mic 0, detaching mic 0 must not
    // strip mic 2's preview. A repeat for the same mic ends here too, as previewMic_ is -1 by
    // then.
    if (mic != previewMic_) return;
    previewMic_ = -1;
    if (sender_.setPreview) sender_.setPreview(nullptr);
    if (sender_.setLevelListener) sender_.setLevelListener(nullptr);
}

void TMicColumn::startSender(const SenderStart& start) {
    // Each sender callback may be empty, and calling an empty std::function would throw.
    if (sender_.start) sender_.start(start);
}

void TMicColumn::stopSender() {
    if (sender_.stop) sender_.stop();
}

void TMicColumn::setSenderAudio(bool on) {
    if (sender_.setAudio) sender_.setAudio(on);
}

// Private mic receivers open in windows of their own, which come with private mic watching.
void TMicColumn::closePrivateReceiver(std::int32_t) {}

}  // namespace kiv
