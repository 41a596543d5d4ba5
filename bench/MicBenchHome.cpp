#include "bench/MicBenchHome.h"

#include <string>

#include "bench/BenchAccounts.h"
#include "server/Accounts.h"
#include "server/Rooms.h"

namespace kiv::bench {

namespace {

constexpr std::uint32_t kManyRoomsRight = 1U << 0;
constexpr std::uint32_t kPublicMicRight = 1U << 0;  // bit k - 1 allows mic kind k

}  // namespace

std::vector<std::int32_t> seedMicBenchHome(const std::filesystem::path& home, int rooms,
                                           int publishers) {
    const std::filesystem::path path = home / "kivserver.db";
    seedAccounts(path, publishers + 1);
    Database db(path.string());
    Accounts accounts(db);
    Rooms store(db);
    accounts.setStanding(kFirstBenchUser, UserStanding{.rights = kManyRoomsRight});
    for (int i = 1; i <= publishers; ++i)
        accounts.setStanding(kFirstBenchUser + i, UserStanding{.micRights = kPublicMicRight});
    std::vector<std::int32_t> ids;
    for (int i = 0; i < rooms; ++i) {
        Room room;
        room.name = "mics" + std::to_string(i + 1);
        room.publicMicCount = 3;
        room.maxMembers = publishers + 2;
        // The bots take their mic once this line has come: the room then takes requests.
        room.welcomeTexts[0] = "welcome";
        ids.push_back(store.create(room, ""));
    }
    return ids;
}

}  // namespace kiv::bench
