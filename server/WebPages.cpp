/*
 * Builds the web pages as HTML strings from the accounts, rooms, bookmarks and complaints stores.
 * Pages that show or change a member's own data go through signedIn(), which turns an id and
 * password digest into a User or nothing. No session is kept between requests: the recharge and
 * exchange forms carry the id and digest in hidden fields, and the posted request is verified
 * afresh. Each public method ends in page(), which puts the shared frame around the body.
 */
#include "server/WebPages.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "foundation/HtmlEscape.h"
#include "foundation/Md5.h"
#include "server/WebRoutes.h"
#include "server/texts.h"

namespace kiv {
namespace {

// Used twice: rechargeForm() offers these amounts and recharge() accepts no others, so the two
// cannot drift apart.
constexpr std::array<int, 4> kRechargeAmounts = {100, 500, 1000, 5000};

constexpr std::string_view kStyle = R"css(
body{margin:0;font:14px/1.6 "Microsoft YaHei","Noto Sans CJK SC",sans-serif;background:#f3f5f9;color:#333}
header{background:linear-gradient(90deg,#c0392b,#e67e22);color:#fff;padding:14px 24px}
header h1{margin:0;font-size:22px}
nav{background:#fff;border-bottom:1px solid #ddd;padding:8px 24px}
nav a{margin-right:18px;color:#c0392b;text-decoration:none}
main{max-width:960px;margin:20px auto;background:#fff;border-radius:6px;padding:20px 28px;box-shadow:0 1px 4px rgba(0,0,0,.08)}
table{border-collapse:collapse;width:100%}
th,td{border-bottom:1px solid #eee;padding:8px;text-align:left}
th{background:#fafafa;color:#666;font-weight:normal}
a.room{color:#2c3e50;font-weight:bold;text-decoration:none}
a.room:hover{color:#c0392b}
.tag{display:inline-block;font-size:12px;padding:0 6px;border-radius:3px;margin-left:6px;background:#f1c40f;color:#fff}
.tag.lock{background:#7f8c8d}
.demo{background:#fff8e1;border:1px solid #f1c40f;padding:8px 12px;border-radius:4px}
.ok{color:#27ae60}.error{color:#c0392b}
input,select,textarea{font:inherit;padding:4px 6px;margin:4px 0}
button{font:inherit;background:#c0392b;color:#fff;border:0;border-radius:4px;padding:6px 18px}
)css";

// Title and body go in as they stand, because the body is already markup. Whoever builds a body
// must escape stored or submitted text first.
std::string page(std::string_view title, std::string_view body) {
    std::string html = "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>";
    html += title;
    html += " - ";
    html += kSiteName;
    html += "</title><style>";
    html += kStyle;
    html += "</style></head><body><header><h1>";
    html += kSiteName;
    html += "</h1></header><nav>";
    const std::array<std::pair<std::string_view, std::string_view>, 7> links = {{
        {kHallPath, kNavHall},
        {kPayPath, kNavPay},
        {kRechargePath, kNavRecharge},
        {kExchangePath, kNavExchange},
        {kLevelPath, kNavLevel},
        {kManagePath, kNavManage},
        {kComplaintsPath, kNavComplaints},
    }};
    for (const auto& [path, name] : links)
        html += "<a href=\"" + std::string(path) + "\">" + std::string(name) + "</a>";
    html += "</nav><main><h2>";
    html += title;
    html += "</h2>";
    html += body;
    html += "</main></body></html>";
    return html;
}

// Escapes the text but not the class name, so the text cannot contain markup of its own and must
// not be escaped beforehand, or it would be escaped twice.
std::string paragraph(std::string_view cssClass, std::string_view text) {
    return "<p class=\"" + std::string(cssClass) + "\">" + escapeHtml(text) + "</p>";
}

std::string demoNotice() {
    return paragraph("demo", kDemoNotice);
}

std::string balanceText(const User& user) {
    return std::string(kCoins) + "：" + std::to_string(user.coins) + "，" + std::string(kScore) +
           "：" + std::to_string(user.score);
}

// The value is escaped because it may echo what the request sent; the name is inserted as it is
// and should be a literal.
std::string hiddenField(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" +
           escapeHtml(value) + "\">";
}

// Any value other than 0 or 1 counts as VIP, negative ones included.
std::string enterTypeName(int lowestEnterType) {
    switch (lowestEnterType) {
        case 0:
            return std::string(kLevelGuest);
        case 1:
            return std::string(kLevelRegistered);
        default:
            return std::string(kLevelVip);
    }
}

}  // namespace

std::optional<std::int32_t> parseWebNumber(std::string_view text) {
    // Nine digits reach at most 999999999, which fits a 32-bit signed integer, so the conversion
    // below cannot overflow and its result needs no check. Signs and spaces are refused, "007"
    // gives 7, and a ten-digit number is refused even if it would fit.
    constexpr std::size_t kMaxDigits = 9;
    if (text.empty() || text.size() > kMaxDigits ||
        text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Returns nothing for a guest, a malformed id, a throttled try and a wrong password alike, so
// callers cannot tell these apart and show one message for all. Both throttle and clock may be
// null: without a throttle no tries are counted, and without a clock the time stays 0.
std::optional<User> WebPages::signedIn(std::uint32_t source, std::string_view userId,
                                       std::string_view passwordDigest) {
    const auto id = parseWebNumber(userId);
    // A guest's page carries id 0 and no digest: nothing to check, nothing to count.
    if (!id || *id == 0 || passwordDigest.empty()) return std::nullopt;
    const Tick now = guard_.clock != nullptr ? guard_.clock->tick() : 0;
    // Asked before the password is verified, so a blocked try is turned away even with the right
    // password, costs no verification and is not counted as a further failure.
    if (guard_.throttle != nullptr && guard_.throttle->blocked(*id, source, true, now))
        return std::nullopt;
    if (!accounts_.verifyPassword(*id, passwordDigest)) {
        if (guard_.throttle != nullptr) guard_.throttle->failed(*id, source, true, now);
        return std::nullopt;
    }
    return accounts_.find(*id);
}

std::string WebPages::roomRow(const Room& room) {
    std::string row = "<tr><td><a class=\"room\" href=\"kivroomid:" + std::to_string(room.id) +
                      ",0\">" + escapeHtml(room.name) + "</a>";
    if (room.passwordRequired)
        row += "<span class=\"tag lock\">" + std::string(kRoomTagPassword) + "</span>";
    // The second test matches enterTypeName(), where 2 and above also means VIP. A room of kind 1
    // gets the tag even if guests may enter.
    if (room.kind == 1 || room.lowestEnterType >= 2)
        row += "<span class=\"tag\">" + std::string(kRoomTagVip) + "</span>";
    // The member count comes from the live member table, while the other columns come from the
    // stored room.
    row += "</td><td>" + std::to_string(room.id) + "</td><td>" + escapeHtml(room.note) +
           "</td><td>" + std::to_string(members_.memberCount(room.id)) + " / " +
           std::to_string(room.maxMembers) + "</td><td>" + std::to_string(room.publicMicCount) +
           "</td><td><a href=\"kivroomid:" + std::to_string(room.id) + ",0\">" +
           std::string(kRoomEnter) + "</a></td></tr>";
    return row;
}

// Sign-in is optional here: a visitor who fails it still gets the room list, with the guest
// greeting in place of his balance and bookmarks.
std::string WebPages::hall(std::uint32_t source, std::string_view userId,
                           std::string_view passwordDigest) {
    const auto visitor = signedIn(source, userId, passwordDigest);
    // The nickname is added raw because paragraph() escapes the finished sentence.
    std::string body =
        visitor ? paragraph("ok", std::string(kHallWelcome) + visitor->profile.nickname + "（" +
                                      std::to_string(visitor->id) + "）！" + balanceText(*visitor))
                : paragraph("", kHallGuestGreeting);
    if (visitor) body += bookmarkLine(visitor->id);
    const std::vector<Room> rooms = rooms_.listOpen();
    if (rooms.empty()) return page(kHallTitle, body + paragraph("", kHallNoRooms));
    body += "<table><tr><th>" + std::string(kRoomColumnName) + "</th><th>" +
            std::string(kRoomColumnId) + "</th><th>" + std::string(kRoomColumnNote) + "</th><th>" +
            std::string(kRoomColumnMembers) + "</th><th>" + std::string(kRoomColumnMics) +
            "</th><th></th></tr>";
    for (const Room& room : rooms) body += roomRow(room);
    body += "</table>";
    return page(kHallTitle, body);
}

std::string WebPages::bookmarkLine(std::int32_t userId) {
    std::string links;
    for (const std::int32_t roomId : bookmarks_.roomsOf(userId)) {
        const auto room = rooms_.find(roomId);
        // A bookmark can outlast its room, and a closed room is left out of the hall list as well,
        // so both kinds are passed over.
        if (!room || !room->open) continue;
        links += " <a class=\"room\" href=\"kivroomid:" + std::to_string(room->id) + ",0\">" +
                 escapeHtml(room->name) + "</a>";
    }
    // When no usable room is left the whole line is omitted, so the label never stands alone.
    return links.empty() ? std::string() : "<p>" + std::string(kHallBookmarks) + links + "</p>";
}

std::string WebPages::pay() {
    std::string body = demoNotice() + paragraph("", kPayText) + "<p><a href=\"" +
                       std::string(kRechargePath) + "\">" + std::string(kNavRecharge) +
                       "</a> · <a href=\"" + std::string(kExchangePath) + "\">" +
                       std::string(kNavExchange) + "</a></p>";
    return page(kPayTitle, body);
}

std::string WebPages::level() {
    const std::array<std::pair<std::string_view, std::string_view>, 3> levels = {{
        {kLevelGuest, kLevelGuestText},
        {kLevelRegistered, kLevelRegisteredText},
        {kLevelVip, kLevelVipText},
    }};
    std::string body = "<table>";
    // These texts are inserted unescaped, unlike those that pass through paragraph(), so they must
    // be valid HTML as written.
    for (const auto& [name, text] : levels)
        body += "<tr><th>" + std::string(name) + "</th><td>" + std::string(text) + "</td></tr>";
    body += "</table>";
    return page(kLevelTitle, body);
}

// A read-only table of the open rooms that needs no sign-in; the owner appears as a bare user id.
std::string WebPages::manage() {
    std::string body = paragraph("", kManageText) + "<table><tr><th>" +
                       std::string(kRoomColumnName) + "</th><th>" + std::string(kRoomColumnOwner) +
                       "</th><th>" + std::string(kRoomColumnEnterType) + "</th><th>" +
                       std::string(kRoomColumnMinimumCoins) + "</th></tr>";
    for (const Room& room : rooms_.listOpen())
        body += "<tr><td>" + escapeHtml(room.name) + "</td><td>" + std::to_string(room.ownerId) +
                "</td><td>" + enterTypeName(room.lowestEnterType) + "</td><td>" +
                std::to_string(room.minimumCoins) + "</td></tr>";
    body += "</table>";
    return page(kManageTitle, body);
}

// Unlike the recharge and exchange forms, this one asks for the id and password anew. The password
// is posted as typed, and fileComplaint() turns it into the digest that signedIn() expects.
std::string WebPages::complaintsForm() {
    std::string body = "<form method=\"post\" action=\"" + std::string(kComplaintsPath) + "\"><p>" +
                       std::string(kComplaintsUserId) + "<input name=\"UserID\" size=\"12\"> " +
                       std::string(kComplaintsPassword) +
                       "<input name=\"password\" type=\"password\" size=\"16\"></p><p>" +
                       std::string(kComplaintsText) +
                       "<br><textarea name=\"text\" rows=\"6\" cols=\"60\"></textarea></p>"
                       "<button type=\"submit\">" +
                       std::string(kComplaintsButton) + "</button></form>";
    return page(kComplaintsTitle, body);
}

std::string WebPages::fileComplaint(std::uint32_t source, std::string_view userId,
                                    std::string_view password, std::string_view text) {
    // An empty password must stay empty: its MD5 digest would be ordinary text, so signedIn()
    // would go on to verify it and count a failed try instead of returning early.
    const auto member = signedIn(source, userId, password.empty() ? "" : md5Hex(password));
    if (!member) return page(kComplaintsTitle, paragraph("error", kComplaintsLoginNeeded));
    const Tick now = guard_.clock != nullptr ? guard_.clock->tick() : 0;
    {
        // One lock covers both the check and the record, so two posts at once cannot both take the
        // last place under the limit. The limit goes by member id, so changing address does not
        // reset it. The lock ends before the complaint is filed, so other members do not wait for
        // the store.
        std::lock_guard lock(complaintMutex_);
        const auto key = static_cast<std::uint32_t>(member->id);
        if (complaintsFiled_.blocked(key, now))
            return page(kComplaintsTitle, paragraph("error", kComplaintsTooMany));
        // Text made only of blanks does not use up one of the member's complaints.
        if (text.find_first_not_of(" \t\r\n") != std::string_view::npos)
            complaintsFiled_.record(key, now);
    }
    const bool filed = complaints_.file(member->id, text);
    // Any refusal by the store is shown as an empty complaint.
    return page(kComplaintsTitle,
                filed ? paragraph("ok", kComplaintsDone) : paragraph("error", kComplaintsEmpty));
}

// The pay text holds the user id before its first comma and the digest after its last; whatever
// lies between is ignored. For "1001,5,abc" the commas are at 4 and 6, giving id "1001" and digest
// "abc". With a single comma, as in "1001,abc", both searches find the same one and the result is
// the same.
std::string WebPages::rechargeForm(std::uint32_t source, std::string_view pay) {
    if (!guard_.freeCoins) return page(kRechargeTitle, paragraph("", kRechargeDemoOff));
    const std::size_t firstComma = pay.find(',');
    const std::size_t lastComma = pay.rfind(',');
    // Without a comma there is no id and digest to split, so the text counts as not signed in and
    // signedIn() is not called.
    const auto user = firstComma == std::string_view::npos
                          ? std::nullopt
                          : signedIn(source, pay.substr(0, firstComma), pay.substr(lastComma + 1));
    if (!user) return page(kRechargeTitle, paragraph("error", kRechargeLoginNeeded));
    // The form carries the id and digest the client opened the page with, back to this server.
    std::string body = demoNotice() + paragraph("", balanceText(*user)) +
                       "<form method=\"post\" action=\"" + std::string(kRechargePath) + "\">" +
                       hiddenField("UserID", std::to_string(user->id)) +
                       hiddenField("password", pay.substr(lastComma + 1)) + "<p>" +
                       std::string(kRechargeAmount) + "<select name=\"amount\">";
    for (int amount : kRechargeAmounts)
        body += "<option value=\"" + std::to_string(amount) + "\">" + std::to_string(amount) + " " +
                std::string(kCoins) + "</option>";
    body += "</select></p><button type=\"submit\">" + std::string(kRechargeDemoButton) +
            "</button></form>";
    return page(kRechargeTitle, body);
}

std::string WebPages::recharge(std::uint32_t source, std::string_view userId,
                               std::string_view passwordDigest, std::string_view amount) {
    // Checked here as well as in the form, because a post can arrive without the form having been
    // shown.
    if (!guard_.freeCoins) return page(kRechargeTitle, paragraph("", kRechargeDemoOff));
    const auto user = signedIn(source, userId, passwordDigest);
    if (!user) return page(kRechargeTitle, paragraph("error", kRechargeLoginNeeded));
    const auto coins = parseWebNumber(amount);
    // The amount is compared with the offered list again, since a post may carry any number. With
    // 250, offered is false, no credit is tried, and the page reports failure, just as it does
    // when creditCoins() returns no balance.
    const bool offered = coins && std::find(kRechargeAmounts.begin(), kRechargeAmounts.end(),
                                            *coins) != kRechargeAmounts.end();
    const auto balance = offered ? accounts_.creditCoins(user->id, *coins) : std::nullopt;
    const std::string result =
        balance ? paragraph("ok", std::string(kRechargeDone) + std::to_string(*balance))
                : paragraph("error", kRechargeFailed);
    return page(kRechargeTitle, demoNotice() + result);
}

std::string WebPages::exchangeForm(std::uint32_t source, std::string_view userId,
                                   std::string_view passwordDigest) {
    const auto user = signedIn(source, userId, passwordDigest);
    if (!user) return page(kExchangeTitle, paragraph("error", kExchangeLoginNeeded));
    // The form carries the id and digest the client opened the page with, back to this server.
    std::string body =
        demoNotice() + paragraph("", balanceText(*user)) + paragraph("", kExchangeRate) +
        "<form method=\"post\" action=\"" + std::string(kExchangePath) + "\">" +
        hiddenField("UserID", std::to_string(user->id)) + hiddenField("password", passwordDigest) +
        "<p>" + std::string(kExchangeAmount) +
        "<input name=\"score\" size=\"10\"></p><button type=\"submit\">" +
        std::string(kExchangeButton) + "</button></form>";
    return page(kExchangeTitle, body);
}

std::string WebPages::exchange(std::uint32_t source, std::string_view userId,
                               std::string_view passwordDigest, std::string_view score) {
    const auto user = signedIn(source, userId, passwordDigest);
    if (!user) return page(kExchangeTitle, paragraph("error", kExchangeLoginNeeded));
    // Text that is not a number is passed on as 0, so the exchange itself decides the outcome and
    // there is no separate message for bad input.
    const ScoreExchange result =
        accounts_.exchangeScore(user->id, parseWebNumber(score).value_or(0));
    using Outcome = ScoreExchange::Outcome;
    std::string message;
    // There is no default case, so an outcome added later without a case here would leave the
    // message empty.
    switch (result.outcome) {
        case Outcome::Exchanged:
            // The account is read again because the copy from sign-in still holds the balance
            // before the exchange; that older copy serves only if the second read finds nothing.
            message = paragraph("ok", std::string(kExchangeDone) +
                                          balanceText(accounts_.find(user->id).value_or(*user)));
            break;
        case Outcome::NotPositive:
            message = paragraph("error", kExchangeNotPositive);
            break;
        case Outcome::BelowMinimum:
            message = paragraph("error", kExchangeBelowMinimum);
            break;
        case Outcome::AboveScore:
            message = paragraph("error", kExchangeAboveScore);
            break;
        // The account was there at sign-in but not at the exchange, so the visitor is asked to log
        // in again.
        case Outcome::UnknownUser:
            message = paragraph("error", kExchangeLoginNeeded);
            break;
    }
    return page(kExchangeTitle, demoNotice() + message);
}

}  // namespace kiv
