#pragma once

#include <QFrame>
#include <QIcon>

#include <cstdint>
#include <string>

#include "room/MicMenu.h"

class QAction;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;

namespace kiv {

// The control panel under the public mic panels: the mic menu, the audio-send switch, the two
// volume sliders, the audio and video set-up and room management. It holds no room logic: it
// enables its entries by the own mic rights and the room kind and says what was chosen.
class TkivControl final : public QFrame {
    Q_OBJECT

public:
    // `pathRes` is the picture folder, ending in a path separator.
    explicit TkivControl(const std::string& pathRes, QWidget* parent = nullptr);

    void setUp(std::int32_t micRights, std::int16_t roomKind);
    // When the own record's mic rights change.
    void setMicRights(std::int32_t micRights);

    bool audioSendOn() const { return audioSend_.on(); }
    std::int32_t micRights() const { return micRights_; }
    int receiveVolume() const;
    int sendVolume() const;

    // The parts, for tests.
    QMenu* micMenu() const { return micMenu_; }
    QToolButton* micButton() const { return micButton_; }
    QToolButton* audioSendButton() const { return audioButton_; }
    QSlider* receiveSlider() const { return receiveSlider_; }
    QSlider* sendSlider() const { return sendSlider_; }
    QPushButton* videoSetupButton() const { return videoSetup_; }
    QMenu* roomManageMenu() const { return roomMenu_; }

signals:
    // 0 leaves the mic.
    void micRequested(int kind);
    void audioSendSwitched(bool on);
    void receiveVolumeChanged(int volume);
    void sendVolumeChanged(int volume);
    // 0 plays songs, 1 the microphone, 2 karaoke.
    void audioInputChosen(int mode);

private:
    void fillMicMenu();
    void showAudioSend();

    QString pictures_;
    std::int32_t micRights_ = 0;
    std::int16_t roomKind_ = 0;
    AudioSendSwitch audioSend_;
    QIcon audioOn_;
    QIcon audioOff_;

    QToolButton* micButton_ = nullptr;
    QMenu* micMenu_ = nullptr;
    QToolButton* audioButton_ = nullptr;
    QSlider* receiveSlider_ = nullptr;
    QSlider* sendSlider_ = nullptr;
    QPushButton* videoSetup_ = nullptr;
    QMenu* roomMenu_ = nullptr;
};

}  // namespace kiv
