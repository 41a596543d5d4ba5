#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/EventLoop.h"
#include "server/Accounts.h"
#include "server/AddressThrottle.h"
#include "server/Bookmarks.h"
#include "server/Complaints.h"
#include "server/LoginThrottle.h"
#include "server/MemberCounter.h"
#include "server/Rooms.h"

namespace kiv {

// What guards the pages that check a member's password or change something.
struct WebGuard {
    // Shared with the hall port, so that the web is no way around its limit. A web
    // visitor's address is proven by its connection.
    LoginThrottle* throttle = nullptr;
    const EventLoop* clock = nullptr;
    // The demo's free coins: the recharge page credits them only when this is on.
    bool freeCoins = false;
};

// The pages of the web side as HTML text, built from the database. Every parameter is the raw
// text of a query or form field; anything from outside or from the database is escaped.
// Pages are built on the web server's threads: everything here is safe from any of them.
class WebPages {
public:
    static constexpr AddressThrottle::Rule kComplaintRule{3, 600000, 600000};

    WebPages(Accounts& accounts, Rooms& rooms, Complaints& complaints, Bookmarks& bookmarks,
             const MemberCounter& members, WebGuard guard = {})
        : accounts_(accounts),
          rooms_(rooms),
          complaints_(complaints),
          bookmarks_(bookmarks),
          members_(members),
          guard_(guard) {}
    // Before the web side serves.
    void setGuard(WebGuard guard) { guard_ = guard; }

    // `source` is the visitor's address in socket byte order.
    // The hall greets a visitor by name, and lists his bookmarked rooms, only when the id and
    // password digest match.
    std::string hall(std::uint32_t source, std::string_view userId,
                     std::string_view passwordDigest);
    std::string pay();
    std::string level();
    std::string manage();
    std::string complaintsForm();
    // Complaints come from members, who sign them with their password, a few at a time.
    std::string fileComplaint(std::uint32_t source, std::string_view userId,
                              std::string_view password, std::string_view text);
    // `pay` is the client's "id,room,digest" query: the form is offered to that member only.
    std::string rechargeForm(std::uint32_t source, std::string_view pay);
    std::string recharge(std::uint32_t source, std::string_view userId,
                         std::string_view passwordDigest, std::string_view amount);
    std::string exchangeForm(std::uint32_t source, std::string_view userId,
                             std::string_view passwordDigest);
    std::string exchange(std::uint32_t source, std::string_view userId,
                         std::string_view passwordDigest, std::string_view score);
    Rooms& rooms() const { return rooms_; }

private:
    std::optional<User> signedIn(std::uint32_t source, std::string_view userId,
                                 std::string_view passwordDigest);
    std::string roomRow(const Room& room);
    std::string bookmarkLine(std::int32_t userId);

    Accounts& accounts_;
    Rooms& rooms_;
    Complaints& complaints_;
    Bookmarks& bookmarks_;
    const MemberCounter& members_;
    WebGuard guard_;
    std::mutex complaintMutex_;
    AddressThrottle complaintsFiled_{kComplaintRule, 65536};  // guarded by complaintMutex_
};

// A decimal id or amount from a query: digits only, at most nine of them.
std::optional<std::int32_t> parseWebNumber(std::string_view text);

}  // namespace kiv
