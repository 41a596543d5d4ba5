#pragma once

#include <memory>

#include "app/ChatMulti.h"
#include "session/HallSession.h"

namespace kiv {

class EventLoop;
class RoomAudio;
class TEncrypt;
class TkivChatCFG;
class TEmotion;
class TGift;
class TSetSkin;

// The hall's settings as the configuration gives them.
HallSettings hallSettingsOf(const TkivChatCFG& cfg);

// What every room window of the client shares: the gift and emoticon catalogues of the
// program folder, the account figures, the skin selector, how a room reaches its server, and
// the one sound output of Config.ini [Audio] that every room's mic panels play into.
// The phrase library is the program's to load and add.
class ClientRooms {
public:
    // Without a skin selector the rooms offer no skin menu.
    ClientRooms(EventLoop& loop, const TEncrypt& cipher, const TkivChatCFG& cfg,
                TSetSkin* skin = nullptr);
    ~ClientRooms();
    ClientRooms(const ClientRooms&) = delete;
    ClientRooms& operator=(const ClientRooms&) = delete;

    const RoomHost& host() const { return host_; }

private:
    std::unique_ptr<TGift> gifts_;
    std::unique_ptr<TEmotion> emotion_;  // null without Face.xml: codes stay text
    AccountFigures figures_;
    std::unique_ptr<RoomAudio> audio_;  // before the rooms' host, whose panels play into it
    RoomHost host_;
};

}  // namespace kiv
