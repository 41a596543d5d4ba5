/*
 * Fills two empty stores with a fixed set of accounts and rooms. seedDemoData looks at both stores
 * first, then creates the accounts from one table and after them the rooms, which name the demo
 * owner's id as their owner. The stores give out the ids as entries are created, so the order of
 * the table and of the room calls has to agree with the id constants in the header.
 */
#include "server/DemoData.h"

#include <initializer_list>
#include <vector>

#include "foundation/Md5.h"

namespace kiv {
namespace {

// Member types above "registered" (2); the VIP rooms let in types from kVipUserType up.
constexpr int kVipUserType = 3;
// Manager levels 6 and 20 may edit a room's name, kind and password.
constexpr int kOwnerManagerLevel = 6;
constexpr int kSiteManagerLevel = 20;
constexpr std::uint32_t kAllMicKinds = 0x3F;

// Turns bit numbers into a mask: {0, 1, 8} gives 1 + 2 + 256 = 259. Each number must lie between 0
// and 31, since a wider shift of a 32-bit value is undefined; naming a bit twice changes nothing.
std::uint32_t rightsOf(std::initializer_list<int> rights) {
    std::uint32_t mask = 0;
    for (int right : rights) mask |= std::uint32_t{1} << right;
    return mask;
}

struct DemoAccount {
    std::int32_t expectedId;
    UserProfile profile;
    UserStanding standing;
    std::int64_t coins;
    std::int64_t score;
};

std::vector<DemoAccount> demoAccounts() {
    const std::uint32_t ownerRights = rightsOf({0, 1, 2, 3, 4, 8, 10, 11, 12, 15, 16});
    // The site manager has the owner's bits plus 5, 9 and 17.
    const std::uint32_t allRights = rightsOf({0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 15, 16, 17});
    return {
        {kDemoMemberId,
         {"小明", 1, 0, 22, "中国", "广东", "", "", "xiaoming@example.com", "", "喜欢唱歌和聊天。"},
         Accounts::kNewUserStanding,
         1000,
         500},
        {kDemoVipId,
         {"VIP小红", 2, 1, 25, "中国", "上海", "", "", "xiaohong@example.com", "", "VIP会员。"},
         {kVipUserType, 1, rightsOf({0}), Accounts::kNewUserStanding.micRights},
         20000,
         3000},
        {kDemoRoomOwnerId,
         {"房主老王", 3, 0, 35, "中国", "北京", "", "", "laowang@example.com", "",
          "欢乐大厅房主。"},
         {kVipUserType, kOwnerManagerLevel, ownerRights, kAllMicKinds},
         50000,
         1000},
        {kDemoSiteManagerId,
         {"站长", 4, 0, 30, "中国", "浙江", "", "", "admin@example.com", "", "本站管理员。"},
         {kVipUserType, kSiteManagerLevel, allRights, kAllMicKinds},
         100000,
         0},
        {kDemoSingerIds[0],
         {"吉他手阿杰", 5, 0, 24, "中国", "四川", "", "", "ajie@example.com", "", "弹唱一曲。"},
         Accounts::kNewUserStanding,
         500,
         200},
        {kDemoSingerIds[1],
         {"铃铛小鹿", 6, 1, 20, "中国", "云南", "", "", "xiaolu@example.com", "", "叮叮当。"},
         Accounts::kNewUserStanding,
         500,
         200},
        {kDemoSingerIds[2],
         {"风琴大卫", 7, 0, 40, "中国", "天津", "", "", "dawei@example.com", "", "老歌新唱。"},
         Accounts::kNewUserStanding,
         500,
         200},
        {kDemoSingerIds[3],
         {"八音盒小雨", 8, 1, 18, "中国", "江苏", "", "", "xiaoyu@example.com", "", "晚安曲。"},
         Accounts::kNewUserStanding,
         500,
         200},
    };
}

void seedAccounts(Accounts& accounts) {
    // The accounts share one password, so its digest is computed once; create is given the MD5
    // digest, not the plain text.
    const std::string digest = md5Hex(kDemoPassword);
    for (const DemoAccount& demo : demoAccounts()) {
        // Standing, coins and score are not part of the profile, so they are added afterwards
        // under the id that create returned.
        const std::int32_t id = accounts.create(demo.profile, digest).value_or(0);
        accounts.setStanding(id, demo.standing);
        accounts.creditCoins(id, demo.coins);
        accounts.addScore(id, demo.score);
    }
}

// Sets what the demo rooms have in common. Fields not named here keep the defaults of Room until
// the caller changes them, and nothing is stored before rooms.create.
Room demoRoom(std::string name, std::string note, int publicMics, int giftIntervalMs,
              int giftsPerStep) {
    Room room;
    room.name = std::move(name);
    room.note = std::move(note);
    room.ownerId = kDemoRoomOwnerId;
    room.publicMicCount = publicMics;
    room.giftIntervalMs = giftIntervalMs;
    room.giftsPerStep = giftsPerStep;
    room.welcomeStyle = "font:normal 9pt宋体;color:#0000FF";
    return room;
}

void seedRooms(Rooms& rooms) {
    Room hall = demoRoom("欢乐大厅", "欢迎来到欢乐大厅，文明聊天，快乐你我！", 3, 200, 1);
    hall.welcomeTexts = {"欢迎光临欢乐大厅！", "上麦请排队，谢谢合作。", "祝您玩得开心！"};
    hall.links[0] = {"官方网站", "http://127.0.0.1/"};
    // Short turns keep the demo's singers coming and going.
    hall.autoMicQueue = true;
    hall.micTurnMinutes = kDemoHallTurnMinutes;
    rooms.create(hall, "");

    Room music = demoRoom("音乐之声", "好歌天天唱，每晚八点歌会。", 2, 100, 2);
    music.welcomeTexts = {"欢迎来到音乐之声，一起唱起来！", "", ""};
    music.welcomeStyle = "font:bold 10pt宋体;color:#FF0000";
    music.autoMicQueue = true;
    music.micTurnMinutes = 10;
    rooms.create(music, "");

    Room secret = demoRoom("私密会客室", "朋友小聚，进房请输入密码。", 1, 200, 1);
    secret.welcomeTexts = {"欢迎老朋友！", "", ""};
    secret.maxMembers = 20;
    rooms.create(secret, kDemoRoomPassword);

    Room vip = demoRoom("VIP贵宾厅", "VIP会员专属房间，尊贵体验。", 2, 50, 5);
    vip.kind = 1;
    vip.lowestEnterType = 2;
    vip.minimumCoins = 100;
    vip.giftConfirmation = true;
    vip.welcomeTexts = {"尊敬的VIP会员，欢迎您！", "", ""};
    rooms.create(vip, "");

    Room newcomers = demoRoom("新手交流区", "新朋友请先注册再公聊。", 1, 125, 1);
    newcomers.lowestPublicChatType = 1;
    // The second welcome text below tells users this number, so change both together.
    newcomers.chatIntervalSeconds = 5;
    newcomers.registeredBarredFromMic = true;
    // The hall server hands this number to clients in its answer to a room query.
    newcomers.networkLine = 2;
    newcomers.welcomeTexts = {"欢迎新朋友！", "公聊间隔为5秒。", ""};
    rooms.create(newcomers, "");

    Room night = demoRoom("深夜电台", "夜深了，听一首歌再睡。", 3, 30, 10);
    night.networkLine = 3;
    night.welcomeTexts = {"深夜电台陪伴你。", "", ""};
    rooms.create(night, "");

    Room closed = demoRoom("装修中的房间", "本房间暂停开放。", 1, 200, 1);
    // The hall server answers a query for this room with kRoomClosed and leaves the network line
    // unset.
    closed.open = false;
    rooms.create(closed, "");
}

}  // namespace

bool seedDemoData(Accounts& accounts, Rooms& rooms) {
    // One entry in either store is enough to stop, before anything is written, so a second start
    // on the same data adds no duplicates.
    if (accounts.count() != 0 || rooms.count() != 0) return false;
    seedAccounts(accounts);
    seedRooms(rooms);
    return true;
}

}  // namespace kiv
