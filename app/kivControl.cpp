/*
 * Builds the panel's buttons, menus and sliders and turns what the user does with them into Qt
 * signals. The constructor creates, arranges and connects the widgets; afterwards setUp and
 * setMicRights store the rights and the room kind and have the mic menu rebuilt from them. Whether
 * audio is sent is kept in audioSend_, and the audio button's picture and tooltip are drawn from
 * it again after each click. The volumes have no copy of their own: they are read from the
 * sliders.
 */
#include "app/kivControl.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"

namespace kiv {
namespace {

constexpr int kVolumeMax = 100;
constexpr int kSliderWidthPx = 40;

// A picture missing on disk gives an empty icon, so the button stays usable without it.
QIcon iconFrom(const QString& file) {
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

// Both sliders start at 0, so receiveVolume() and sendVolume() return 0 until a slider is moved.
// QSlider clamps values outside 0 to 100.
QSlider* volumeSlider(const char* hint, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(0, kVolumeMax);
    slider->setValue(0);
    slider->setFixedWidth(kSliderWidthPx);
    slider->setToolTip(fromUtf8(hint));
    return slider;
}

// InstantPopup opens the menu on the press itself. setMenu does not take ownership, so the menu
// needs a parent of its own; the callers give it the panel.
QToolButton* menuButton(const char* caption, QMenu* menu, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(fromUtf8(caption));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return button;
}

}  // namespace

TkivControl::TkivControl(const std::string& pathRes, QWidget* parent)
    : QFrame(parent), pictures_(fromUtf8(pathRes) + QStringLiteral("kivControl/")) {
    setObjectName(QStringLiteral("controlpanel"));
    setFrameShape(QFrame::StyledPanel);
    setToolTip(fromUtf8(ui::kControlCaption));
    audioOn_ = iconFrom(pictures_ + QStringLiteral("Audio1.bmp"));
    audioOff_ = iconFrom(pictures_ + QStringLiteral("Audio0.bmp"));

    // The menu is still empty here: fillMicMenu fills it at the end of the constructor.
    micMenu_ = new QMenu(this);
    micButton_ = menuButton(ui::kMicButton, micMenu_, this);
    micButton_->setObjectName(QStringLiteral("micbutton"));

    auto* receivePicture = new QLabel(this);
    receivePicture->setPixmap(QPixmap(pictures_ + QStringLiteral("RecVolume.bmp")));
    receivePicture->setToolTip(fromUtf8(ui::kReceiveVolumeHint));
    receiveSlider_ = volumeSlider(ui::kReceiveVolumeHint, this);
    audioButton_ = new QToolButton(this);
    audioButton_->setObjectName(QStringLiteral("audiosend"));
    audioButton_->setAutoRaise(true);
    sendSlider_ = volumeSlider(ui::kSendVolumeHint, this);

    auto* audioMenu = new QMenu(this);
    const std::pair<const char*, int> modes[] = {
        {ui::kPlaySongsEntry, 0}, {ui::kMicrophoneEntry, 1}, {ui::kKaraokeEntry, 2}};
    // Each lambda keeps its own copy of the number, since the array is gone when the entry is
    // clicked. The third entry emits audioInputChosen(2).
    for (const auto& [caption, mode] : modes) {
        connect(audioMenu->addAction(fromUtf8(caption)), &QAction::triggered, this,
                [this, mode = mode] { emit audioInputChosen(mode); });
    }
    roomMenu_ = new QMenu(this);
    // Room administration is not there yet: its entries show what will come.
    roomMenu_->addAction(fromUtf8(ui::kRoomInfoEntry))->setEnabled(false);
    roomMenu_->addAction(fromUtf8(ui::kUserManageEntry))->setEnabled(false);
    // The set-up wizard is not there yet either.
    videoSetup_ = new QPushButton(fromUtf8(ui::kVideoSetupButton), this);
    videoSetup_->setEnabled(false);
    auto* playSong = new QPushButton(fromUtf8(ui::kPlaySongButton), this);
    auto* ownPrivateMic = new QPushButton(fromUtf8(ui::kOwnPrivateMicButton), this);
    // Watching the own private mic comes with private mic connections.
    ownPrivateMic->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(micButton_);
    top->addWidget(receivePicture);
    top->addWidget(receiveSlider_);
    top->addWidget(audioButton_);
    top->addWidget(sendSlider_);
    top->addStretch(1);
    layout->addLayout(top);
    auto* rows = new QGridLayout;
    rows->setSpacing(2);
    rows->addWidget(videoSetup_, 0, 0);
    rows->addWidget(menuButton(ui::kAudioSetupButton, audioMenu, this), 0, 1);
    rows->addWidget(menuButton(ui::kRoomManageButton, roomMenu_, this), 0, 2);
    rows->addWidget(playSong, 1, 0);
    rows->addWidget(ownPrivateMic, 1, 1);
    layout->addLayout(rows);

    // The state changes first, then the button, then the signal goes out: a listener that asks
    // audioSendOn() finds the switch already turned.
    connect(audioButton_, &QToolButton::clicked, this, [this] {
        const bool on = audioSend_.toggle();
        showAudioSend();
        emit audioSendSwitched(on);
    });
    // valueChanged also fires when code calls setValue, but not when the value stays the same.
    connect(receiveSlider_, &QSlider::valueChanged, this, &TkivControl::receiveVolumeChanged);
    connect(sendSlider_, &QSlider::valueChanged, this, &TkivControl::sendVolumeChanged);
    showAudioSend();
    fillMicMenu();
}

void TkivControl::setUp(std::int32_t micRights, std::int16_t roomKind) {
    // The room kind has to be stored first: setMicRights builds the menu from both values and
    // would otherwise use the previous kind.
    roomKind_ = roomKind;
    setMicRights(micRights);
}

void TkivControl::setMicRights(std::int32_t micRights) {
    micRights_ = micRights;
    fillMicMenu();
}

int TkivControl::receiveVolume() const {
    return receiveSlider_->value();
}

int TkivControl::sendVolume() const {
    return sendSlider_->value();
}

void TkivControl::fillMicMenu() {
    // clear() deletes the old actions together with their connections, so a refill leaves no entry
    // that would emit twice.
    micMenu_->clear();
    for (const MicMenuEntry& entry : kiv::micMenu(micRights_, roomKind_)) {
        if (entry.separatorBefore) micMenu_->addSeparator();
        QAction* action = micMenu_->addAction(fromUtf8(entry.caption));
        action->setData(entry.kind);
        action->setEnabled(entry.enabled);
        // A hidden entry is still added, so the menu holds an action for each entry that micMenu
        // returns.
        action->setVisible(entry.visible);
        connect(action, &QAction::triggered, this,
                [this, kind = entry.kind] { emit micRequested(kind); });
    }
}

void TkivControl::showAudioSend() {
    const bool on = audioSend_.on();
    audioButton_->setIcon(on ? audioOn_ : audioOff_);
    // The hint names what a click will do, not the present state: while audio is sent it offers to
    // stop.
    audioButton_->setToolTip(fromUtf8(on ? ui::kAudioSendOnHint : ui::kAudioSendOffHint));
}

}  // namespace kiv
