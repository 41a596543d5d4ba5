#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "foundation/DeploySettings.h"
#include "server/LoginKeys.h"
#include "server/MediaAuthority.h"

namespace kiv {

// An authority from tables: login keys of users, who may publish, who may watch. The key
// text is read as the server reads it.
class TableAuthority final : public MediaAuthority {
public:
    std::map<std::int32_t, std::int32_t> users;  // login key -> user id
    std::set<std::int32_t> publishers;
    std::set<std::int32_t> watchers;

    MediaDecision publisher(std::string_view keyText, std::uint32_t) override {
        return decide(keyText, publishers);
    }
    MediaDecision watcher(std::string_view keyText, std::uint32_t, std::int32_t) override {
        return decide(keyText, watchers);
    }

private:
    MediaDecision decide(std::string_view keyText, const std::set<std::int32_t>& allowed) const {
        const auto key = LoginKeys::fromMediaKeyText(keyText, deploy_defaults::kScrambleKey);
        const auto user = key ? users.find(*key) : users.end();
        if (user == users.end()) return {};
        return {allowed.contains(user->second) ? MediaDecision::Kind::Allowed
                                               : MediaDecision::Kind::Refused,
                user->second};
    }
};

}  // namespace kiv
