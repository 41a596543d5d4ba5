#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"
#include "server/PasswordVerifier.h"

namespace kiv {

struct RoomWebLink {
    std::string name;
    std::string address;
};

// A room as the server keeps it: every field of the room descriptor the client reads or the
// room settings window edits, except the password, which is kept only as a verifier.
struct Room {
    std::int32_t id = 0;
    std::string name;
    int kind = 0;  // 0 ordinary, 1 VIP, 8 partner, 9 presenter
    std::int32_t ownerId = 0;
    std::array<std::int32_t, 3> deputyIds{};
    int networkLine = 1;  // 1 to 3, picks the room port
    std::string note;
    int publicMicCount = 1;
    int maxMembers = 100;
    int lowestEnterType = 0;  // 0 guests, 1 registered users, 2 VIP users
    int minimumCoins = 0;
    int giftIntervalMs = 200;
    int giftsPerStep = 1;
    int lowestPublicChatType = 0;  // 0 guests, 1 registered users, 2 members
    int lowestPrivateChatType = 0;
    bool registeredBarredFromMic = false;
    bool autoMicQueue = false;
    int queueMicNumber = 1;
    int micTurnMinutes = 5;
    std::array<RoomWebLink, 4> links;
    std::array<std::string, 3> welcomeTexts;
    int chatIntervalSeconds = 0;
    std::string welcomeStyle;
    bool giftConfirmation = false;
    bool open = true;
    bool passwordRequired = false;  // read back from the store; set through setPassword
};

// The rooms of the service.
class Rooms {
public:
    static constexpr std::int32_t kFirstRoomId = 1001;

    // Room passwords are kept as verifiers of `verifierIterations` rounds.
    explicit Rooms(Database& db, int verifierIterations = kPbkdf2Iterations)
        : db_(db), verifierIterations_(verifierIterations) {}

    // Stores a new room under the next free id and returns it; an empty password means none.
    // Throws DatabaseError for settings the store refuses (network line, public mic count).
    std::int32_t create(const Room& room, std::string_view password);
    std::optional<Room> find(std::int32_t id);
    std::vector<Room> listOpen();
    std::int64_t count();

    // Replaces the settings of an existing room; its password and open flag stay.
    bool update(const Room& room);
    // An empty password removes it.
    bool setPassword(std::int32_t id, std::string_view password);
    bool setOpen(std::int32_t id, bool open);
    // True when the room exists and either needs no password or this is its password.
    bool checkPassword(std::int32_t id, std::string_view password);
    // The room password's verifier, empty for a room without one; nullopt for no room.
    std::optional<std::string> passwordVerifier(std::int32_t id);

private:
    void bindSettings(Statement& statement, const Room& room);

    Database& db_;
    int verifierIterations_;
};

}  // namespace kiv
