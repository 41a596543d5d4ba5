/*
 * Builds the server's own room notices as finished records, placing each value at the fixed
 * offsets from room_notice; nothing is sent here, the caller gets the bytes.
 */
#include "server/RoomNotices.h"

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "transport/Commands.h"
#include "transport/MessageEnvelope.h"

namespace kiv {

using namespace room_notice;

std::vector<std::uint8_t> buildForcedExit(std::uint8_t reason) {
    std::vector<std::uint8_t> record = newRecord(cmd::kForcedExit, kForcedExitBytes);
    RecordWriter writer(record);
    writer.putI32(kExitResult, 0);
    writer.putU8(kExitReason, reason);
    // Key 0 stands for no kick request, since this exit answers none.
    writer.putI32(kExitRequestKey, 0);
    return record;
}

std::vector<std::uint8_t> buildSystemAnnouncement(std::string_view text) {
    std::string gbk = utf8ToGbk(text);
    // The cut comes after conversion because the limit counts GBK bytes, and before the record is
    // sized, so the record ends with the last text byte.
    gbk.resize(gbkFitLength(gbk, kAnnouncementMaxBytes));
    std::vector<std::uint8_t> record =
        newRecord(cmd::kSystemAnnouncement, kAnnouncementText + gbk.size());
    RecordWriter writer(record);
    writer.putI32(kAnnouncementLength, static_cast<std::int32_t>(gbk.size()));
    writer.putBytes(kAnnouncementText,
                    std::span(reinterpret_cast<const std::uint8_t*>(gbk.data()), gbk.size()));
    return record;
}

std::vector<std::uint8_t> buildRestartNotice(std::string_view reason) {
    // Fixed size whatever the reason's length: 16 + 1 + 255 = 272 bytes.
    std::vector<std::uint8_t> record =
        newRecord(cmd::kRoomRestartNotice, kRestartReason + 1 + kRestartReasonMax);
    RecordWriter writer(record);
    writer.putSs(kRestartReason, kRestartReasonMax, reason);
    return record;
}

}  // namespace kiv
