#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chat/PhraseLibrary.h"
#include "chat/WordFilter.h"

namespace kiv {

// Font of a chat message; the colour is a Windows colour (0x00BBGGRR).
struct ChatFont {
    enum Style : std::uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };
    std::string_view name;
    std::int32_t sizePt = 9;
    std::uint32_t colour = 0;
    std::uint8_t styles = 0;
};

struct ChatLineArgs {
    std::int32_t speakerId = 0;
    std::string_view speakerName;
    std::int32_t targetId = 0;  // 0: everybody, shown by name alone
    std::string_view targetName;
    bool whisper = false;
    ChatFont font;
    std::string_view message;
    std::string_view timeText;
    std::string_view speakerPicture;
    std::string_view targetPicture;
};

struct GiftLineArgs {
    std::int32_t giverId = 0;
    std::string_view giverName;
    std::int32_t receiverId = 0;
    std::string_view receiverName;
    std::int32_t pictureCount = 0;
    std::int32_t totalSoFar = 0;
    std::string_view unitText;
    std::int32_t giftId = 0;
    std::string_view giftName;         // empty without a catalogue entry
    std::string_view giftPictureFile;  // file name in Gift30; empty without an entry
    std::string_view giverPicture;
    std::string_view receiverPicture;
    bool anonymous = false;
};

struct GoldCardLineArgs {
    std::int32_t giverId = 0;
    std::int32_t receiverId = 0;
    std::int32_t cardCount = 0;
    std::string_view giverName;
    std::string_view receiverName;
    std::string_view timeText;
    std::string_view pictureFile;
};

struct InterestLineArgs {
    std::int32_t speakerId = 0;
    std::string_view speakerName;
    std::int32_t targetId = 0;
    std::string_view targetName;
    const InterestingStrs* phrases = nullptr;  // the action word's two phrases
    std::string_view speakerPicture;
    std::string_view targetPicture;
};

struct LabaLineArgs {
    std::uint32_t textColour = 0;
    std::string_view prefix;
    std::string_view message;
    std::string_view linkText;
    std::string_view linkTarget;
    std::uint8_t pictureNumber = 0;
};

struct GiftMarqueeArgs {
    std::int32_t giverId = 0;
    std::int32_t receiverId = 0;
    std::int32_t count = 0;
    std::string_view giverName;
    std::string_view receiverName;
    std::string_view giftName;
    std::string_view timeText;
    std::string_view pictureFile;
};

// The vocabulary of one chat view: every kind of line it shows, built as one markup string
// that the view appends. A line the view's settings suppress comes back as nothing.
//
// Names (members, givers, authors, units, gift names) are placed as text and cannot inject
// markup. Messages, prefixes, notices and titles are markup: the room cleans network texts
// before they get here (tags removed, emoticon pictures put in), and they keep what is left.
// Picture files and link targets are escaped attribute values.
class ChatLines {
public:
    // Emoticon codes in a text to picture tags (the emoticon catalogue's replacement).
    using ReplaceEmotionCodes = std::function<std::string(std::string_view text)>;
    using FileExists = std::function<bool(const std::string& path)>;

    // At most this many gift pictures in one line; the count comes from the network.
    static constexpr std::int32_t kMaxGiftPictures = 99;

    // Without fileExists the file system is asked.
    explicit ChatLines(ReplaceEmotionCodes replaceEmotionCodes, FileExists fileExists = {},
                       WordFilter::ProblemReport reportFilterProblem = {});

    // The client's resource folder, ending in a path separator.
    void setResPath(std::string_view resPath) { resPath_ = resPath; }
    void setUserId(std::int32_t userId) { userId_ = userId; }
    void setDisReceChat(bool off) { disReceChat_ = off; }
    void setDisReceComeAndOut(bool off) { disReceComeAndOut_ = off; }
    void setDisReceGiveInfo(bool off) { disReceGiveInfo_ = off; }
    // The word filter's expression; empty turns masking off. Returns whether masking is on.
    bool setFilter(std::string_view expression) { return filter_.setExpression(expression); }

    std::optional<std::string> chatLine(const ChatLineArgs& line);
    std::optional<std::string> giftLine(const GiftLineArgs& line);
    std::optional<std::string> goldCardLine(const GoldCardLineArgs& line) const;
    std::optional<std::string> enterLine(std::int32_t id, std::string_view name) const;
    std::optional<std::string> leaveLine(std::int32_t id, std::string_view name) const;
    std::string noticeLine(std::int32_t authorId, std::string_view authorName,
                           std::string_view notice) const;
    std::string systemLine(std::int32_t kind, std::string_view title, std::string_view message,
                           std::string_view linkText);
    std::string tipLine(std::int32_t kind, std::string_view message);
    std::string interestLine(const InterestLineArgs& line) const;
    std::string labaLine(const LabaLineArgs& line);
    std::string broadcastLine(std::string_view prefix, std::string_view text,
                              std::string_view linkText, std::string_view linkTarget) const;
    // The whole content of the marquee strip, which is emptied before it goes in.
    std::string giftMarquee(const GiftMarqueeArgs& marquee) const;
    static std::string rawLine(std::string_view markup);

    // Emoticon pictures, then the word filter: the treatment of every message.
    std::string messageMarkup(std::string_view message);
    // Picture of a member: the named picture of the resource folder (.gif, else .bmp), else
    // the default picture; nothing for an empty name or for everybody.
    std::string userImageHtml(std::string_view pictureName) const;

private:
    // The name as text with its id, or the name alone for everybody (id 0).
    static std::string targetText(std::int32_t id, std::string_view name);
    bool hidesGiftTo(std::int32_t receiverId) const;

    ReplaceEmotionCodes replaceEmotionCodes_;
    FileExists fileExists_;
    WordFilter filter_;
    std::string resPath_;
    std::int32_t userId_ = 0;
    bool disReceChat_ = false;
    bool disReceComeAndOut_ = false;
    bool disReceGiveInfo_ = false;
};

}  // namespace kiv
