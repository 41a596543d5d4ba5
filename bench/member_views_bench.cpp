// The client's time to take a room's member list of 1,000 members and show it in the four
// member views: the room's dispatch, the roster and the views' models, then the Qt event loop
// until the views have laid out and painted (offscreen).
#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/MemberPictures.h"
#include "app/MemberTabs.h"
#include "foundation/ManualEventLoop.h"
#include "room/RoomSession.h"
#include "tests/room/RoomFakes.h"

namespace kiv {
namespace {

constexpr std::int32_t kOwnId = 7;

void qtApplication() {
    static int argc = 1;
    static char name[] = "bench_member_views";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);  // kept to the end of the program
}

// Members of every kind the views sort: mostly plain, some managers, a few queued for the mic.
std::vector<std::uint8_t> memberList(std::size_t members) {
    test::Bytes list = test::message(cmd::kMemberList, 24 + members * MemberRecord::kBytes);
    test::Fill(list).putI32(20, static_cast<std::int32_t>(members));
    for (std::size_t i = 0; i < members; ++i) {
        const auto id = static_cast<std::int32_t>(10000 + (i * 7919) % 90000);
        MemberRecord member = test::member(id, "成员" + std::to_string(i));
        member.userType = MemberRecord::kRegistered;
        member.levelOrder = static_cast<std::uint8_t>(i % 12);
        member.manageOrder = static_cast<std::uint8_t>(i % 5);
        member.managerLevel = i % 20 == 0 ? 1 : 0;
        member.micState = i % 50 == 0 ? MemberRecord::kMicQueued : MemberRecord::kMicNone;
        member.headPicture = static_cast<std::int16_t>(i % 16);
        member.levelPicture = "VIP" + std::to_string(i % 5);
        test::putMember(list, 24 + i * MemberRecord::kBytes, member);
    }
    return list;
}

void BM_MemberListIntoFourViews(benchmark::State& state) {
    qtApplication();
    const auto members = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> list = memberList(members);
    auto pictures = std::make_shared<const TMemberPictures>(
        QStringLiteral(KIV_PROGRAM_FOLDER "/Picture/Resource/"));
    for (auto _ : state) {
        state.PauseTiming();
        ManualEventLoop loop(1000);
        test::FakeRoomLink link;
        test::FakeRoomView view;
        AccountFigures figures;
        TMemberTabs column(pictures);
        auto session = std::make_unique<RoomSession>(
            loop, link, view, RoomSettings{}, figures,
            Roster::Setup{.levelFormat = {},
                          .fileExists = [](const auto&) { return false; },
                          .programFolder = {}});
        OwnUserRecord user;
        user.userId = kOwnId;
        session->start(user, RoomDescriptor{}, 0x0100007F);
        column.showRoster(*session);
        column.resize(200, 600);
        column.show();
        QApplication::processEvents();
        state.ResumeTiming();

        session->dispatch(list);
        QApplication::processEvents();

        state.PauseTiming();
        benchmark::DoNotOptimize(session->store().count());
        session.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * members));
    state.counters["nproc"] = static_cast<double>(std::thread::hardware_concurrency());
}
BENCHMARK(BM_MemberListIntoFourViews)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kiv
