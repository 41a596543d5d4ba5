/*
 * Composes the HTML of the lines a chat panel shows. Most methods turn names, ids and pictures
 * into fragments with userText, memberLink and imageTag, put them into the numbered slots of
 * LineParts and let buildLine wrap them. Message text passes through messageMarkup first, which
 * swaps emoticon codes and applies the word filter. The methods that return an optional give
 * nothing when one of the display switches suppresses that kind of line, so callers must check
 * before showing it. The current user's id decides which gifts are hidden and how anonymous ones
 * read.
 */
#include "chat/ChatLines.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "chat/ChatMarkup.h"
#include "chat/texts.h"
#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"

namespace kiv {

namespace {

constexpr std::string_view kResourceFolder = "Resource/";
constexpr std::string_view kGiftFolder = "Gift30/";
constexpr std::string_view kLabaPicture = "Laba/laba_";
// This gift never shows its giver's picture, and keeps the giver's link when anonymous.
constexpr std::int32_t kGiftKeepingGiverLink = 911;

bool fileExistsOnDisk(const std::string& path) {
    std::error_code error;
    // The overload with an error code answers false for a missing or unreadable path instead of
    // throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// A font name stays inside its one CSS declaration: nothing that ends it or escapes.
std::string fontFamily(std::string_view name) {
    std::string family;
    family.reserve(name.size());
    for (const char c : name) {
        // "Arial;color:red" becomes "Arialcolor:red", which cannot start a second declaration.
        // Quotes are left to the HTML escaping at the call.
        if (c == ';' || c == '{' || c == '}' || c == '\\') continue;
        family += c;
    }
    return family;
}

std::string styledMessage(const ChatFont& font, std::string_view message) {
    // Styles combine as bits. An unset one leaves just a blank, which CSS ignores: bold alone at
    // 11 points gives "font: bold 11pt".
    const auto has = [&](ChatFont::Style style) { return (font.styles & style) != 0; };
    std::string out = "<font style=\"font:";
    out += has(ChatFont::kItalic) ? "italic" : "";
    out += ' ';
    out += has(ChatFont::kBold) ? "bold" : "";
    out += ' ';
    out += std::to_string(font.sizePt);
    out += "pt; text-decoration: ";
    out += has(ChatFont::kUnderline) ? "underline" : "";
    out += ' ';
    out += has(ChatFont::kStrikeOut) ? "line-through" : "";
    out += "; color:";
    out += colourToText(font.colour);
    out += "; font-family: ";
    appendEscapedHtml(out, fontFamily(font.name));
    out += ";\">";
    // Inserted as it is, so the message must already be markup.
    out += message;
    out += "</font>";
    return out;
}

}  // namespace

// Without a fileExists the disk is asked; tests can pass their own answer. An empty
// replaceEmotionCodes is allowed too and leaves the codes in the text.
ChatLines::ChatLines(ReplaceEmotionCodes replaceEmotionCodes, FileExists fileExists,
                     WordFilter::ProblemReport reportFilterProblem)
    : replaceEmotionCodes_(std::move(replaceEmotionCodes)),
      fileExists_(fileExists ? std::move(fileExists) : FileExists(fileExistsOnDisk)),
      filter_(std::move(reportFilterProblem)) {}

std::string ChatLines::messageMarkup(std::string_view message) {
    if (!replaceEmotionCodes_) return filter_.apply(message);
    // The filter runs after the codes are replaced, so it works on text that already holds the
    // emoticon markup.
    return filter_.apply(replaceEmotionCodes_(message));
}

std::string ChatLines::userImageHtml(std::string_view pictureName) const {
    if (pictureName.empty()) return {};
    const std::string_view name = trimBlanks(pictureName);
    // A name that would reach outside the picture folder is shown as the default head.
    if (staysInFolder(name)) {
        std::string base = resPath_;
        base += kResourceFolder;
        base += name;
        // The order matters: where both files exist, the .gif is shown.
        for (const std::string_view extension : {".gif", ".bmp"}) {
            std::string file = base;
            file += extension;
            if (fileExists_(file)) return imageTag(file);
        }
    }
    // Reached when no picture file was found. A name containing the text for everyone gets no
    // picture at all; any other gets the default head, whose file is not checked for.
    if (pictureName.find(chat_text::kEveryone) != std::string_view::npos) return {};
    std::string fallback = resPath_;
    fallback += kResourceFolder;
    fallback += chat_text::kDefaultHeadPicture;
    return imageTag(fallback);
}

std::string ChatLines::targetText(std::int32_t id, std::string_view name) {
    // Id 0 stands for no single member, so the name is escaped as plain text instead of going
    // through userText.
    return id == 0 ? escapeHtml(name) : userText(id, name);
}

bool ChatLines::hidesGiftTo(std::int32_t receiverId) const {
    // Gifts to the current user are shown even when gift lines are switched off.
    return receiverId != userId_ && disReceGiveInfo_;
}

std::optional<std::string> ChatLines::chatLine(const ChatLineArgs& line) {
    if (disReceChat_) return std::nullopt;
    const std::string styled = styledMessage(line.font, messageMarkup(line.message));
    const std::string speaker = userText(line.speakerId, line.speakerName);
    const std::string speakerLink = memberLink(line.speakerId);
    const std::string target = targetText(line.targetId, line.targetName);
    const std::string targetLink = memberLink(line.targetId);
    const std::string to = std::string(chat_text::kTo) + userImageHtml(line.targetPicture);
    const std::string time = "(" + std::string(line.timeText) + ")";
    const std::string speakerPicture = userImageHtml(line.speakerPicture);
    LineParts parts;
    parts.parts = {
        speakerPicture, speaker, to, target, line.whisper ? chat_text::kWhispers : chat_text::kSays,
        styled,         time};
    // The link names count from one and the array from zero: link2 belongs to parts[1], the
    // speaker, and link4 to parts[3], the target. The other methods pair them the same way.
    parts.link2 = speakerLink;
    parts.link4 = targetLink;
    return buildLine(line.whisper ? kWhisperMsg : kPublicMsg, parts);
}

std::optional<std::string> ChatLines::giftLine(const GiftLineArgs& line) {
    if (hidesGiftTo(line.receiverId)) return std::nullopt;
    std::string giverText = userText(line.giverId, line.giverName);
    std::string giverPicture = userImageHtml(line.giverPicture);
    std::string giverLink = memberLink(line.giverId);
    // Who looks decides what an anonymous gift reveals. If member 5 gives to member 7, member 5
    // sees the ordinary line, member 7 sees the name with a suffix, and member 9 sees the
    // anonymous text, without picture or link unless the gift is the exception above.
    if (line.anonymous && line.giverId != userId_) {
        if (line.receiverId == userId_) {
            giverText += chat_text::kAnonymousSuffix;  // the receiver still sees who gave
        } else {
            giverText = chat_text::kAnonymousGiver;
            if (line.giftId != kGiftKeepingGiverLink) {
                giverPicture.clear();
                giverLink.clear();
            }
        }
    }
    // Stands outside the anonymous branch, so this gift drops the picture of a named giver as
    // well.
    if (line.giftId == kGiftKeepingGiverLink) giverPicture.clear();

    std::string pictures;
    if (!line.giftPictureFile.empty()) {
        const std::string tag =
            imageTag(resPath_ + std::string(kGiftFolder) + std::string(line.giftPictureFile));
        // The cap keeps a large gift from flooding the line: a count above kMaxGiftPictures shows
        // that many pictures, and zero or less shows none. The true total is written as a number
        // below.
        for (std::int32_t i = 0; i < std::min(line.pictureCount, kMaxGiftPictures); ++i)
            pictures += tag;
    }
    const std::string gaveTo =
        std::string(chat_text::kGaveTo) + userImageHtml(line.receiverPicture);
    const std::string receiver = userText(line.receiverId, line.receiverName);
    const std::string receiverLink = memberLink(line.receiverId);
    LineParts parts;
    // The sixth slot stays empty, so the pictures land in the seventh.
    parts.parts = {giverPicture, giverText, gaveTo, receiver, chat_text::kGiftColon, {}, pictures};
    parts.link2 = giverLink;
    parts.link4 = receiverLink;
    std::string out = buildLine(kGiveMsg, parts);
    // Cuts the closing tag off the finished line so that an eighth span fits inside the block; the
    // tag is put back after it. This relies on buildLine ending its result with exactly that tag.
    // Were anything added behind it, the cut would remove the wrong characters.
    out.resize(out.size() - std::string_view("</div>").size());
    out += "<span class=\"part8\">";
    out += chat_text::kGiftTotal;
    out += std::to_string(line.totalSoFar);
    appendEscapedHtml(out, trimBlanks(line.unitText));
    appendEscapedHtml(out, line.giftName);
    out += "</span><BR></div>";
    return out;
}

std::optional<std::string> ChatLines::goldCardLine(const GoldCardLineArgs& line) const {
    if (hidesGiftTo(line.receiverId)) return std::nullopt;
    // The picture is used as given, without the resPath_ prefix that giftLine adds.
    const std::string picture = imageTag(line.pictureFile);
    const std::string giver = userText(line.giverId, line.giverName);
    const std::string receiver = userText(line.receiverId, line.receiverName);
    const std::string count = std::to_string(line.cardCount) + std::string(chat_text::kCards);
    const std::string value = std::string(chat_text::kGoldCard) +
                              std::to_string(std::int64_t{line.cardCount} * 1'000'000) + ")";
    const std::string time = "(" + std::string(line.timeText) + ")";
    LineParts parts;
    parts.parts = {picture, giver, chat_text::kGaveToSpaced, receiver, count, value, time};
    return buildLine(kGiveMsg, parts);
}

std::optional<std::string> ChatLines::enterLine(std::int32_t id, std::string_view name) const {
    if (disReceComeAndOut_) return std::nullopt;
    const std::string member = userText(id, name);
    const std::string link = memberLink(id);
    LineParts parts;
    // The first slot, where chat lines carry the speaker's picture, stays empty.
    parts.parts[1] = member;
    parts.parts[2] = chat_text::kEntered;
    parts.link2 = link;
    return buildLine(kInRoomMsg, parts);
}

// Obeys the same switch as enterLine but sets no link2 for the member who left.
std::optional<std::string> ChatLines::leaveLine(std::int32_t id, std::string_view name) const {
    if (disReceComeAndOut_) return std::nullopt;
    const std::string member = userText(id, name);
    LineParts parts;
    parts.parts[1] = member;
    parts.parts[2] = chat_text::kLeft;
    return buildLine(kOutRoomMsg, parts);
}

std::string ChatLines::noticeLine(std::int32_t authorId, std::string_view authorName,
                                  std::string_view notice) const {
    std::string text = "--";
    text += notice;
    text += " (";
    text += userText(authorId, authorName);
    text += chat_text::kPublished;
    text += ")";
    LineParts parts;
    parts.parts[2] = chat_text::kNoticeTitle;
    parts.parts[3] = text;
    // Forms the first argument as systemLine does, with the kind fixed at 8.
    return buildLine(std::string(kSystemMsg) + "8", parts);
}

std::string ChatLines::systemLine(std::int32_t kind, std::string_view title,
                                  std::string_view message, std::string_view linkText) {
    const std::string markup = messageMarkup(message);
    const std::string payLink = makeLink(LinkKind::Pay, {});
    const std::string link = escapeHtml(linkText);
    LineParts parts;
    parts.parts[0] = title;
    parts.parts[1] = markup;
    // Only kind 4 shows the link text, and it leads to the payment link. For other kinds linkText
    // has no effect.
    if (kind == 4) {
        parts.parts[3] = link;
        parts.link4 = payLink;
    }
    return buildLine(std::string(kSystemMsg) + std::to_string(kind), parts);
}

std::string ChatLines::tipLine(std::int32_t kind, std::string_view message) {
    const std::string markup = messageMarkup(message);
    LineParts parts;
    // Kinds 1 to 3 pick the slot with that index, so kind 2 fills parts[2]; anything else, such as
    // 0, -1 or 7, falls back to parts[0]. The range check comes before the cast, which would turn
    // a negative kind into a huge index.
    const std::size_t part = kind >= 1 && kind <= 3 ? static_cast<std::size_t>(kind) : 0;
    parts.parts[part] = markup;
    return buildLine(kSystemMsg, parts);
}

std::string ChatLines::interestLine(const InterestLineArgs& line) const {
    // Missing phrases count as two empty texts, which leaves a line with just the speaker.
    const std::string_view before = line.phrases ? std::string_view(line.phrases->before) : "";
    const std::string_view after = line.phrases ? std::string_view(line.phrases->after) : "";
    const std::string speakerPicture = userImageHtml(line.speakerPicture);
    const std::string speaker = userText(line.speakerId, line.speakerName);
    const std::string speakerLink = memberLink(line.speakerId);
    LineParts parts;
    parts.parts[0] = speakerPicture;
    parts.parts[1] = speaker;
    parts.link2 = speakerLink;
    // An empty first phrase means the sentence names no target: the second phrase follows the
    // speaker directly and the target fields are ignored. Otherwise the order is speaker, first
    // phrase with the target's picture, target, second phrase.
    if (before.empty()) {
        parts.parts[2] = after;
        return buildLine(kInterestMsg, parts);
    }
    const std::string toTarget = std::string(before) + userImageHtml(line.targetPicture);
    const std::string target = targetText(line.targetId, line.targetName);
    const std::string targetLink = memberLink(line.targetId);
    parts.parts[2] = toTarget;
    parts.parts[3] = target;
    parts.link4 = targetLink;
    parts.parts[5] = after;
    return buildLine(kInterestMsg, parts);
}

std::string ChatLines::labaLine(const LabaLineArgs& line) {
    std::string picture = imageTag(resPath_ + std::string(kLabaPicture) +
                                   std::to_string(line.pictureNumber) + ".gif");
    // The prefix shares the picture's slot and is added as markup, unescaped.
    picture += line.prefix;
    std::string text = "<font style=\"color:";
    text += colourToText(line.textColour);
    text += ";\">";
    // The filter sees the message alone, not the colour tag around it.
    text += messageMarkup(line.message);
    text += "</font>";
    const std::string link = escapeHtml(line.linkText);
    LineParts parts;
    parts.parts[0] = picture;
    parts.parts[2] = text;
    parts.parts[3] = link;
    parts.link4 = line.linkTarget;
    return buildLineWithBreak(kLabaMsg, parts);
}

std::string ChatLines::broadcastLine(std::string_view prefix, std::string_view text,
                                     std::string_view linkText, std::string_view linkTarget) const {
    // Picture number 0 is fixed here, while labaLine takes its number from the caller.
    std::string picture = imageTag(resPath_ + std::string(kLabaPicture) + "0.gif");
    picture += prefix;
    const std::string link = escapeHtml(linkText);
    LineParts parts;
    parts.parts[0] = picture;
    // Goes in without messageMarkup, so the text must arrive as finished markup.
    parts.parts[2] = text;
    parts.parts[3] = link;
    parts.link4 = linkTarget;
    return buildLine(kAllGiftMsg, parts);
}

std::string ChatLines::giftMarquee(const GiftMarqueeArgs& marquee) const {
    std::string out = "<body><marquee scrollamount=1 scrolldelay=1 align=\"left\"  <table><tr><td>";
    // A missing file leaves the cell empty rather than showing a broken image. As in goldCardLine,
    // the path is used without resPath_.
    if (fileExists_(std::string(marquee.pictureFile))) {
        out += "<img src=\"";
        appendEscapedHtml(out, marquee.pictureFile);
        out += "\" style=\"vertical-align:middle;\">";
    }
    out += "</td><td nowrap><FONT style=\"FONT-SIZE:10pt;\" face=Verdana color=#ff0000>";
    out += userText(marquee.giverId, marquee.giverName);
    out += chat_text::kGaveToSpaced;
    out += userText(marquee.receiverId, marquee.receiverName);
    out += ' ';
    out += std::to_string(marquee.count);
    out += chat_text::kCards;
    out += ' ';
    appendEscapedHtml(out, marquee.giftName);
    out += " </FONT><FONT style=\"FONT-SIZE:8pt;color=#0000ff;\">(";
    appendEscapedHtml(out, marquee.timeText);
    // The result is a whole body of its own, not a line for buildLine to wrap.
    out += ")</FONT></td></tr></table></marquee></body>";
    return out;
}

std::string ChatLines::rawLine(std::string_view markup) {
    std::string out(markup);
    // Bypasses buildLine and the word filter; the break alone separates it from the next line.
    out += "<BR>";
    return out;
}

}  // namespace kiv
