/*
 * Keeps the rooms as rows of one SQL table, read and written through prepared statements. A single
 * column list feeds the select, the insert and the update, while readRoom and bindSettings walk
 * the same columns purely by position. A new setting therefore goes into the same place in all
 * three and raises kSettingsCount. The password travels apart from the settings, as a verifier,
 * and a room that is read tells just whether it has one. Updates return the id of the row they
 * hit, so no row back means no such room.
 */
#include "server/Rooms.h"

#include "server/PasswordVerifier.h"

namespace kiv {
namespace {

// Settings columns in the order of their parameters ?2 .. ?36; ?1 is the room id.
constexpr std::string_view kSettingsColumns =
    "name, kind, owner_id, deputy_id_1, deputy_id_2, deputy_id_3, network_line, note, "
    "public_mic_count, max_members, lowest_enter_type, minimum_coins, gift_interval_ms, "
    "gifts_per_step, lowest_public_chat_type, lowest_private_chat_type, "
    "registered_barred_from_mic, auto_mic_queue, queue_mic_number, mic_turn_minutes, "
    "link_name_1, link_name_2, link_name_3, link_name_4, link_address_1, link_address_2, "
    "link_address_3, link_address_4, welcome_text_1, welcome_text_2, welcome_text_3, "
    "chat_interval_seconds, welcome_style, gift_confirmation, open";
// Has to equal the number of names above. The settings take ?2 to ?36, which leaves ?37 for the
// verifier in create; a wrong count gives the insert a different number of values than columns.
constexpr int kSettingsCount = 35;

// Builds "name = ?2, kind = ?3" and so on up to "open = ?36" for the update.
std::string settingsAssignments() {
    std::string assignments;
    std::string_view columns = kSettingsColumns;
    for (int parameter = 2; !columns.empty(); ++parameter) {
        const std::size_t comma = columns.find(", ");
        if (!assignments.empty()) assignments += ", ";
        assignments += std::string(columns.substr(0, comma)) + " = ?" + std::to_string(parameter);
        // The last name has no comma after it, so all that remains is removed and the loop ends.
        // Adding 2 to npos would wrap round to 1 and strip just one letter.
        columns.remove_prefix(comma == std::string_view::npos ? columns.size() : comma + 2);
    }
    return assignments;
}

// Every parameter brings its own leading comma, ", ?2, ?3" to ", ?36", so the text can directly
// follow the id expression in create.
std::string settingsParameters() {
    std::string parameters;
    for (int parameter = 2; parameter < 2 + kSettingsCount; ++parameter)
        parameters += ", ?" + std::to_string(parameter);
    return parameters;
}

int asInt(std::int64_t value) {
    return static_cast<int>(value);
}

Room readRoom(const Statement& row) {
    Room room;
    // Column 0 is the id, 1 to 35 are the settings and 36 is the password flag. Each read moves on
    // by one, so swapping two lines below swaps their values without any error.
    int column = 0;
    auto next = [&] { return row.columnInt(column++); };
    auto nextText = [&] { return row.columnText(column++); };
    room.id = static_cast<std::int32_t>(next());
    room.name = nextText();
    room.kind = asInt(next());
    room.ownerId = static_cast<std::int32_t>(next());
    for (auto& deputy : room.deputyIds) deputy = static_cast<std::int32_t>(next());
    room.networkLine = asInt(next());
    room.note = nextText();
    room.publicMicCount = asInt(next());
    room.maxMembers = asInt(next());
    room.lowestEnterType = asInt(next());
    room.minimumCoins = asInt(next());
    room.giftIntervalMs = asInt(next());
    room.giftsPerStep = asInt(next());
    room.lowestPublicChatType = asInt(next());
    room.lowestPrivateChatType = asInt(next());
    room.registeredBarredFromMic = next() != 0;
    room.autoMicQueue = next() != 0;
    room.queueMicNumber = asInt(next());
    room.micTurnMinutes = asInt(next());
    // All four names come before the four addresses in the column list, hence two loops instead of
    // one.
    for (auto& link : room.links) link.name = nextText();
    for (auto& link : room.links) link.address = nextText();
    for (auto& text : room.welcomeTexts) text = nextText();
    room.chatIntervalSeconds = asInt(next());
    room.welcomeStyle = nextText();
    room.giftConfirmation = next() != 0;
    room.open = next() != 0;
    // Not a stored column: selectRooms computes it by comparing the verifier with the empty
    // string.
    room.passwordRequired = next() != 0;
    return room;
}

// The condition becomes part of the SQL text, so callers pass fixed text and bind their values as
// parameters.
std::string selectRooms(std::string_view condition) {
    return "SELECT id, " + std::string(kSettingsColumns) + ", password_verifier <> '' FROM rooms " +
           std::string(condition);
}

}  // namespace

// The id is picked inside the insert itself, and room.id is ignored. An empty table gives 1001, a
// highest id of 1005 gives 1006, and a highest id of 40 still gives 1001. Since only the highest
// existing id counts, gaps below it are not filled. The aggregate yields one row even for an empty
// table, so the first room is inserted too.
std::int32_t Rooms::create(const Room& room, std::string_view password) {
    Statement insert = db_.prepare(
        "INSERT INTO rooms (id, " + std::string(kSettingsColumns) +
        ", password_verifier) SELECT max(?1, coalesce(max(id) + 1, ?1))" + settingsParameters() +
        ", ?" + std::to_string(2 + kSettingsCount) + " FROM rooms RETURNING id");
    insert.bind(1, kFirstRoomId);
    bindSettings(insert, room);
    insert.bind(2 + kSettingsCount, password.empty()
                                        ? std::string()
                                        : makePasswordVerifier(password, verifierIterations_));
    return static_cast<std::int32_t>(insert.singleInt().value_or(0));
}

std::optional<Room> Rooms::find(std::int32_t id) {
    Statement query = db_.prepare(selectRooms("WHERE id = ?1"));
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return readRoom(query);
}

std::vector<Room> Rooms::listOpen() {
    Statement query = db_.prepare(selectRooms("WHERE open <> 0 ORDER BY id"));
    std::vector<Room> rooms;
    while (query.step()) rooms.push_back(readRoom(query));
    return rooms;
}

std::int64_t Rooms::count() {
    return db_.prepare("SELECT count(*) FROM rooms").singleInt().value_or(0);
}

bool Rooms::update(const Room& room) {
    const auto current = find(room.id);
    if (!current) return false;
    Room changed = room;
    // The shared assignments write the open column as well, so the stored flag is copied in first;
    // otherwise saving settings could open or close the room.
    changed.open = current->open;
    Statement statement =
        db_.prepare("UPDATE rooms SET " + settingsAssignments() + " WHERE id = ?1 RETURNING id");
    statement.bind(1, room.id);
    bindSettings(statement, changed);
    return statement.singleInt().has_value();
}

bool Rooms::setPassword(std::int32_t id, std::string_view password) {
    Statement update =
        db_.prepare("UPDATE rooms SET password_verifier = ?2 WHERE id = ?1 RETURNING id");
    // An empty password is stored as an empty verifier, not as the verifier of an empty text,
    // because checkPassword takes an empty verifier to mean that none is needed.
    update.bind(1, id).bind(
        2, password.empty() ? std::string() : makePasswordVerifier(password, verifierIterations_));
    return update.singleInt().has_value();
}

bool Rooms::setOpen(std::int32_t id, bool open) {
    Statement update = db_.prepare("UPDATE rooms SET open = ?2 WHERE id = ?1 RETURNING id");
    update.bind(1, id).bind(2, open ? 1 : 0);
    // True means the room exists, even if the flag already had this value.
    return update.singleInt().has_value();
}

bool Rooms::checkPassword(std::int32_t id, std::string_view password) {
    Statement query = db_.prepare("SELECT password_verifier FROM rooms WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return false;
    const std::string verifier = query.columnText(0);
    // A room without a password accepts whatever was typed.
    return verifier.empty() || checkPasswordVerifier(verifier, password);
}

std::optional<std::string> Rooms::passwordVerifier(std::int32_t id) {
    Statement query = db_.prepare("SELECT password_verifier FROM rooms WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return query.columnText(0);
}

// Binds ?2 to ?36 in the order of kSettingsColumns for both create and update; ?1 is left to the
// caller.
void Rooms::bindSettings(Statement& statement, const Room& room) {
    int parameter = 2;
    auto bindInt = [&](std::int64_t value) { statement.bind(parameter++, value); };
    auto bindText = [&](std::string_view text) { statement.bind(parameter++, text); };
    bindText(room.name);
    bindInt(room.kind);
    bindInt(room.ownerId);
    for (auto deputy : room.deputyIds) bindInt(deputy);
    bindInt(room.networkLine);
    bindText(room.note);
    bindInt(room.publicMicCount);
    bindInt(room.maxMembers);
    bindInt(room.lowestEnterType);
    bindInt(room.minimumCoins);
    bindInt(room.giftIntervalMs);
    bindInt(room.giftsPerStep);
    bindInt(room.lowestPublicChatType);
    bindInt(room.lowestPrivateChatType);
    bindInt(room.registeredBarredFromMic);
    bindInt(room.autoMicQueue);
    bindInt(room.queueMicNumber);
    bindInt(room.micTurnMinutes);
    for (const auto& link : room.links) bindText(link.name);
    for (const auto& link : room.links) bindText(link.address);
    for (const auto& text : room.welcomeTexts) bindText(text);
    bindInt(room.chatIntervalSeconds);
    bindText(room.welcomeStyle);
    bindInt(room.giftConfirmation);
    bindInt(room.open);
}

}  // namespace kiv
