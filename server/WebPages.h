#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/Accounts.h"
#include "server/Bookmarks.h"
#include "server/Complaints.h"
#include "server/MemberCounter.h"
#include "server/Rooms.h"

namespace kiv {

// The pages of the web side as HTML text, built from the database. Every parameter is the raw
// text of a query or form field; anything from outside or from the database is escaped.
class WebPages {
public:
    WebPages(Accounts& accounts, Rooms& rooms, Complaints& complaints, Bookmarks& bookmarks,
             const MemberCounter& members)
        : accounts_(accounts),
          rooms_(rooms),
          complaints_(complaints),
          bookmarks_(bookmarks),
          members_(members) {}

    // The hall greets a visitor by name, and lists his bookmarked rooms, only when the id and
    // password digest match.
    std::string hall(std::string_view userId, std::string_view passwordDigest);
    std::string pay();
    std::string level();
    std::string manage();
    std::string complaintsForm();
    std::string fileComplaint(std::string_view userId, std::string_view text);
    // `pay` is the client's "id,room,digest" query; only the id is used, to fill the form.
    std::string rechargeForm(std::string_view pay);
    std::string recharge(std::string_view userId, std::string_view amount);
    std::string exchangeForm(std::string_view userId, std::string_view passwordDigest);
    std::string exchange(std::string_view userId, std::string_view passwordDigest,
                         std::string_view score);
    Rooms& rooms() const { return rooms_; }

private:
    std::optional<User> signedIn(std::string_view userId, std::string_view passwordDigest);
    std::string roomRow(const Room& room);
    std::string bookmarkLine(std::int32_t userId);

    Accounts& accounts_;
    Rooms& rooms_;
    Complaints& complaints_;
    Bookmarks& bookmarks_;
    const MemberCounter& members_;
};

// A decimal id or amount from a query: digits only, at most nine of them.
std::optional<std::int32_t> parseWebNumber(std::string_view text);

}  // namespace kiv
