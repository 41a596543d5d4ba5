/*
 * Pins the exact HTML that ChatLines and its helpers build for chat, gift, system and other lines
 * of the room view. The Lines fixture replaces the emoticon catalogue and the disk with a fake
 * function and a set of paths, so results depend only on what a test puts in. Tests set the
 * viewer, filter or display switches first and then compare markup, where part N of a line sits in
 * a span of class "partN". The later tests feed in names full of markup and check that they come
 * out as plain text.
 */
#include "chat/ChatMarkup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "chat/ChatLines.h"
#include "foundation/HtmlEscape.h"
#include "foundation/TextUtils.h"

namespace kiv {
namespace {

// 32 hex digits in braces, lower case in the first half and upper case in the second, so the code
// has to survive with its case unchanged.
constexpr std::string_view kSmileCode = "{0123456789abcdef0123456789ABCDEF}";

// Stands in for the emoticon catalogue: one known code.
std::string fakeEmoticons(std::string_view text) {
    std::string out(text);
    // The search resumes where the picture was just inserted. That ends because the inserted tag
    // does not contain the code itself.
    for (auto at = out.find(kSmileCode); at != std::string::npos; at = out.find(kSmileCode, at)) {
        out.replace(at, kSmileCode.size(), "<IMG src=\"/res/Face/smile.gif\">");
    }
    return out;
}

// A view's line builder whose resource folder holds exactly `files`.
struct Lines {
    std::set<std::string> files;
    // The check reads `files` at call time, so a test may fill the set after construction. It
    // holds `this`, so a Lines object must stay where it was built and not be copied or moved.
    ChatLines lines{fakeEmoticons,
                    [this](const std::string& path) { return files.count(path) > 0; }};

    explicit Lines(std::int32_t userId = 0) {
        // The folder is given with its trailing slash; the expected paths, such as
        // /res/Resource/girl.gif, continue right after it.
        lines.setResPath("/res/");
        lines.setUserId(userId);
    }
};

TEST(ChatMarkup, BuildLineLeavesNoSpanForEmptyPartsAndLinksPartsTwoAndFour) {
    LineParts parts;
    // The entries fill part1 to part7 in order. Parts 1, 5 and 6 are empty and so are missing from
    // the result, while the others keep their numbers.
    parts.parts = {"", "a", "b", "c", "", "", "g"};
    // Blanks around a link are trimmed. link4 is blank after that, so part 4 comes out as plain
    // text without an anchor.
    parts.link2 = "  UserInfo:1 ";
    parts.link4 = " ";
    EXPECT_EQ(buildLine("X", parts),
              "<div class=\"X\"><span class=\"part2\"><a href=\"link[UserInfo:1]\">a</a></span>"
              "<span class=\"part3\">b</span><span class=\"part4\">c</span>"
              "<span class=\"part7\">g</span></div>");
    EXPECT_EQ(buildLineWithBreak("X", LineParts{}), "<div class=\"X\"><BR></div>");
}

TEST(ChatMarkup, LinksAndUserText) {
    EXPECT_EQ(makeLink(LinkKind::UserInfo, "1234"), "UserInfo:1234");
    EXPECT_EQ(makeLink(LinkKind::PlayFlash, "3"), "PlayFlash:3");
    // The prefix is spelled RoomID, unlike the enumerator, and the links expected elsewhere use
    // the same spelling.
    EXPECT_EQ(makeLink(LinkKind::RoomId, "88"), "RoomID:88");
    // An empty argument still leaves the prefix with its colon, whereas Other below adds no prefix
    // at all.
    EXPECT_EQ(makeLink(LinkKind::Pay, ""), "Pay:");
    EXPECT_EQ(makeLink(LinkKind::PriMic, "5"), "PriMic:5");
    EXPECT_EQ(makeLink(LinkKind::Other, "7"), "7");
    EXPECT_EQ(userText(-1, "小明"), "小明(-1)");
}

TEST(ChatMarkup, EnterLineOfMember7HoldsOnlyItsTwoParts) {
    Lines view;
    EXPECT_EQ(view.lines.enterLine(7, "user7"),
              "<div class=\"InRoomMsg\"><span class=\"part2\"><a href=\"link[UserInfo:7]\">"
              "user7(7)</a></span><span class=\"part3\"> 进入本房间</span></div>");
    // Unlike the enter line, the leave line shows the member as plain text without a link.
    EXPECT_EQ(view.lines.leaveLine(7, "user7"),
              "<div class=\"OutRoomMsg\"><span class=\"part2\">user7(7)</span>"
              "<span class=\"part3\"> 退出房间</span></div>");
    // One switch suppresses both lines. The result is then no value at all, which a caller must
    // check before using the line.
    view.lines.setDisReceComeAndOut(true);
    EXPECT_FALSE(view.lines.enterLine(7, "user7"));
    EXPECT_FALSE(view.lines.leaveLine(7, "user7"));
}

TEST(ChatMarkup, ChatLineToEveryoneShowsTheNameWithoutId) {
    Lines view;
    view.files = {"/res/Resource/girl.gif"};
    ChatLineArgs line;
    line.speakerId = 1234;
    line.speakerName = "alice";
    // Target 0 is everyone: the name appears without "(0)", yet its link still carries UserInfo:0.
    line.targetId = 0;
    line.targetName = "大家";
    // The colour holds red in its lowest byte, so 0x000000FF becomes #ff0000.
    line.font = {"宋体", 12, 0x000000FF, ChatFont::kBold};
    line.message = "hello";
    line.timeText = "12:00:00";
    line.speakerPicture = "girl";
    // For this name no picture is written, not even the default one, so part 3 holds only its
    // words.
    line.targetPicture = "大家";
    EXPECT_EQ(view.lines.chatLine(line),
              "<div class=\"PublicMsg\"><span class=\"part1\"><img src=\"/res/Resource/girl.gif\">"
              "</span><span class=\"part2\"><a href=\"link[UserInfo:1234]\">alice(1234)</a></span>"
              "<span class=\"part3\"> 对 </span>"
              "<span class=\"part4\"><a href=\"link[UserInfo:0]\">大家</a></span>"
              "<span class=\"part5\"> 说: </span><span class=\"part6\"><font style=\"font: bold "
              "12pt; text-decoration:  ; color:#ff0000; font-family: 宋体;\">hello</font></span>"
              "<span class=\"part7\">(12:00:00)</span></div>");
}

TEST(ChatMarkup, WhisperWithAllStylesEmoticonsAndFilter) {
    Lines view;
    // The bar separates two alternatives. Each matched character becomes one X, counted in
    // characters and not in UTF-8 bytes: 坏蛋 gives XX and stupid gives XXXXXX.
    view.lines.setFilter("坏蛋|stupid");
    ChatLineArgs line;
    line.speakerId = 1;
    line.speakerName = "a";
    line.targetId = 2;
    line.targetName = "b";
    line.whisper = true;
    // 15 sets all four style bits, giving italic, bold, underline and line-through together. The
    // colour 0x00FF0000 has only its blue byte set and becomes #0000ff.
    line.font = {"Arial", 9, 0x00FF0000, 15};
    // The last code differs from the known one only in its final X, so it must pass through as
    // ordinary text.
    const std::string message = std::string(kSmileCode) + "坏蛋 stupid" + std::string(kSmileCode) +
                                std::string(kSmileCode) + "{0123456789abcdef0123456789ABCDEX}";
    line.message = message;
    line.timeText = "t";
    // No file exists for this name, so the default picture is used. It is written although `files`
    // is empty, so its own presence is not a condition.
    line.targetPicture = "nobody";
    const std::string smile = "<IMG src=\"/res/Face/smile.gif\">";
    EXPECT_EQ(view.lines.chatLine(line),
              "<div class=\"WhisperMsg\"><span class=\"part2\"><a href=\"link[UserInfo:1]\">a(1)"
              "</a></span><span class=\"part3\"> 对 <img src=\"/res/Resource/默认头像.bmp\">"
              "</span><span class=\"part4\"><a href=\"link[UserInfo:2]\">b(2)</a></span>"
              "<span class=\"part5\"> 悄悄说: </span><span class=\"part6\"><font style=\"font:"
              "italic bold 9pt; text-decoration: underline line-through; color:#0000ff; "
              "font-family: Arial;\">" +
                  smile + "XX XXXXXX" + smile + smile +
                  "{0123456789abcdef0123456789ABCDEX}</font></span>"
                  "<span class=\"part7\">(t)</span></div>");
    view.lines.setDisReceChat(true);
    EXPECT_FALSE(view.lines.chatLine(line));
}

// A gift from member 1 to member 2. The tests reuse it and change only the viewer or single
// fields, so differences in the markup come from those.
GiftLineArgs anonymousRose() {
    GiftLineArgs gift;
    gift.giverId = 1;
    gift.giverName = "giver";
    gift.receiverId = 2;
    gift.receiverName = "taker";
    gift.pictureCount = 2;
    gift.totalSoFar = 10;
    // The blanks around the unit do not reach the line: the total reads 共10朵玫瑰.
    gift.unitText = " 朵 ";
    gift.giftId = 5;
    gift.giftName = "玫瑰";
    gift.giftPictureFile = "rose.gif";
    gift.giverPicture = "g";
    gift.anonymous = true;
    return gift;
}

TEST(ChatMarkup, AnonymousGiftSeenByAThirdMemberHidesTheGiver) {
    // Viewer 3 is neither giver nor receiver, so the giver's picture, name, id and link are all
    // left out and only 匿名 remains.
    Lines third(3);
    EXPECT_EQ(third.lines.giftLine(anonymousRose()),
              "<div class=\"GiveMsg\"><span class=\"part2\">匿名 </span>"
              "<span class=\"part3\">送给</span>"
              "<span class=\"part4\"><a href=\"link[UserInfo:2]\">taker(2)</a></span>"
              "<span class=\"part5\">：</span><span class=\"part7\"><img "
              "src=\"/res/Gift30/rose.gif\"><img src=\"/res/Gift30/rose.gif\"></span>"
              "<span class=\"part8\">, 共10朵玫瑰</span><BR></div>");
    third.lines.setDisReceGiveInfo(true);
    EXPECT_FALSE(third.lines.giftLine(anonymousRose()));
}

TEST(ChatMarkup, AnonymousGiftSeenByItsReceiverNamesTheGiver) {
    Lines receiver(2);
    receiver.lines.setDisReceGiveInfo(true);  // gifts to oneself are always shown
    // The receiver sees the giver's name and link with 匿名 added after the id. Picture "g" has no
    // file here, so the default one stands in part 1.
    EXPECT_EQ(receiver.lines.giftLine(anonymousRose()),
              "<div class=\"GiveMsg\"><span class=\"part1\"><img "
              "src=\"/res/Resource/默认头像.bmp\"></span><span class=\"part2\"><a "
              "href=\"link[UserInfo:1]\">giver(1) 匿名 </a></span>"
              "<span class=\"part3\">送给</span>"
              "<span class=\"part4\"><a href=\"link[UserInfo:2]\">taker(2)</a></span>"
              "<span class=\"part5\">：</span><span class=\"part7\"><img "
              "src=\"/res/Gift30/rose.gif\"><img src=\"/res/Gift30/rose.gif\"></span>"
              "<span class=\"part8\">, 共10朵玫瑰</span><BR></div>");
}

TEST(ChatMarkup, GiftPictureCountIsBounded) {
    Lines view;
    GiftLineArgs gift = anonymousRose();
    gift.anonymous = false;
    // Builds the line anew for the given count and counts the file name in it. Each picture tag
    // names the file once and the gift's own name is different, so hits equal pictures.
    const auto countPictures = [&](std::int32_t count) {
        gift.pictureCount = count;
        const std::string line = *view.lines.giftLine(gift);
        std::size_t n = 0;
        for (auto at = line.find("rose.gif"); at != std::string::npos;
             at = line.find("rose.gif", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(countPictures(0), 0u);
    EXPECT_EQ(countPictures(-5), 0u);
    EXPECT_EQ(countPictures(3), 3u);
    // A huge count stops at the limit, so the number in a gift cannot make the line grow without
    // bound. Negative counts above give no picture.
    EXPECT_EQ(countPictures(2'000'000'000), static_cast<std::size_t>(ChatLines::kMaxGiftPictures));
}

TEST(ChatMarkup, GoldCardLineForThreeCards) {
    Lines view(2);
    // The leading numbers are giver, receiver and card count. Each card counts 1000000, so three
    // show 3000000. The picture path is used as given, though `files` does not list it.
    GoldCardLineArgs card{1, 2, 3, "a", "b", "t", "/res/card.gif"};
    EXPECT_EQ(view.lines.goldCardLine(card),
              "<div class=\"GiveMsg\"><span class=\"part1\"><img src=\"/res/card.gif\"></span>"
              "<span class=\"part2\">a(1)</span><span class=\"part3\"> 送给 </span>"
              "<span class=\"part4\">b(2)</span><span class=\"part5\">3张</span>"
              "<span class=\"part6\"> 弥朵金卡(3000000)</span><span class=\"part7\">(t)</span>"
              "</div>");
    // The card value does not wrap around for large counts.
    card.cardCount = 5000;
    // 5000 times 1000000 is beyond the 32-bit maximum of 2147483647, so the product must be formed
    // in a wider type.
    EXPECT_NE(view.lines.goldCardLine(card)->find("(5000000000)"), std::string::npos);
}

TEST(ChatMarkup, LoudspeakerLine) {
    Lines view;
    // The closing 2 selects the picture laba_2.gif, and the colour again has blue in its high
    // byte, giving #0000ff.
    LabaLineArgs laba{0x00FF0000, "[小喇叭]", "hi", "进入房间", "RoomID:88", 2};
    EXPECT_EQ(view.lines.labaLine(laba),
              "<div class=\"LabaMsg\"><span class=\"part1\"><img src=\"/res/Laba/laba_2.gif\">"
              "[小喇叭]</span><span class=\"part3\"><font style=\"color:#0000ff;\">hi</font>"
              "</span><span class=\"part4\"><a href=\"link[RoomID:88]\">进入房间</a></span>"
              "<BR></div>");
    // A broadcast takes neither colour nor picture number: it shows laba_0.gif, has no font tag
    // and ends without a <BR>.
    EXPECT_EQ(view.lines.broadcastLine("[广播]", "x", "进入房间", "RoomID:9"),
              "<div class=\"AllGiftMsg\"><span class=\"part1\"><img src=\"/res/Laba/laba_0.gif\">"
              "[广播]</span><span class=\"part3\">x</span><span class=\"part4\"><a "
              "href=\"link[RoomID:9]\">进入房间</a></span></div>");
}

TEST(ChatMarkup, SystemNoticeAndTipLines) {
    Lines view;
    // The kind becomes the suffix of the CSS class and also decides on the link: 4 gets the Pay
    // link, while 0 below gets none although the same link text is passed.
    EXPECT_EQ(view.lines.systemLine(4, "【系统】：", "余额不足", "充值"),
              "<div class=\"SystemMsg4\"><span class=\"part1\">【系统】：</span>"
              "<span class=\"part2\">余额不足</span>"
              "<span class=\"part4\"><a href=\"link[Pay:]\">充值</a></span></div>");
    EXPECT_EQ(view.lines.systemLine(0, "【系统】：", "m", "充值"),
              "<div class=\"SystemMsg0\"><span class=\"part1\">【系统】：</span>"
              "<span class=\"part2\">m</span></div>");
    EXPECT_EQ(view.lines.noticeLine(9, "boss", "n"),
              "<div class=\"SystemMsg8\"><span class=\"part3\">☆房间公告☆： </span>"
              "<span class=\"part4\">--n (boss(9)  发布)</span></div>");
    // Kinds 1 to 3 land in the part one higher than the kind. Anything else, including 0, 4 and
    // negative values, falls back to part 1.
    const struct {
        std::int32_t kind;
        int part;
    } tips[] = {{1, 2}, {2, 3}, {3, 4}, {0, 1}, {4, 1}, {-7, 1}};
    for (const auto& tip : tips) {
        const std::string part = std::to_string(tip.part);
        EXPECT_EQ(view.lines.tipLine(tip.kind, "m"),
                  "<div class=\"SystemMsg\"><span class=\"part" + part + "\">m</span></div>")
            << tip.kind;
    }
}

TEST(ChatMarkup, InterestLineWithAndWithoutTheBeforePhrase) {
    Lines view;
    // The line keeps only a pointer to the phrases, so they must live until the line has been
    // built.
    const InterestingStrs both{"拥抱了", "一下"};
    InterestLineArgs line{1, "a", 0, "大家", &both, "", ""};
    EXPECT_EQ(view.lines.interestLine(line),
              "<div class=\"InterestMsg\"><span class=\"part2\"><a href=\"link[UserInfo:1]\">a(1)"
              "</a></span><span class=\"part3\">拥抱了</span><span class=\"part4\"><a "
              "href=\"link[UserInfo:0]\">大家</a></span><span class=\"part6\">一下</span></div>");
    // Without a before phrase the after phrase moves up into part 3, and the target is dropped
    // together with its link.
    const InterestingStrs afterOnly{"", "笑了"};
    line.phrases = &afterOnly;
    EXPECT_EQ(view.lines.interestLine(line),
              "<div class=\"InterestMsg\"><span class=\"part2\"><a href=\"link[UserInfo:1]\">a(1)"
              "</a></span><span class=\"part3\">笑了</span></div>");
}

TEST(ChatMarkup, GiftMarqueeKeepsItsTemplate) {
    Lines view;
    view.files = {"/res/Gift30/car.gif"};
    GiftMarqueeArgs marquee{1, 2, 3, "a", "b", "跑车", "t", "/res/Gift30/car.gif"};
    // Head and tail are the same in both checks, so only the picture between them may vary.
    const std::string tail =
        "</td><td nowrap><FONT style=\"FONT-SIZE:10pt;\" face=Verdana color=#ff0000>a(1) 送给 "
        "b(2) 3张 跑车 </FONT><FONT style=\"FONT-SIZE:8pt;color=#0000ff;\">(t)</FONT></td></tr>"
        "</table></marquee></body>";
    const std::string head =
        "<body><marquee scrollamount=1 scrolldelay=1 align=\"left\"  <table><tr><td>";
    EXPECT_EQ(view.lines.giftMarquee(marquee),
              head + "<img src=\"/res/Gift30/car.gif\" style=\"vertical-align:middle;\">" + tail);
    // A missing gift picture is left out entirely; unlike a member's picture, it has no default.
    marquee.pictureFile = "/res/Gift30/missing.gif";
    EXPECT_EQ(view.lines.giftMarquee(marquee), head + tail);
    // The text goes through unescaped with a <BR> added, so callers must hand in finished markup.
    EXPECT_EQ(ChatLines::rawLine("<b>x</b>"), "<b>x</b><BR>");
}

TEST(ChatMarkup, MemberPictures) {
    Lines view;
    // The path outside the folder is listed as existing on purpose: only a check of the name
    // itself, not a missing file, can then turn "../secret" away below.
    view.files = {"/res/Resource/both.gif", "/res/Resource/both.bmp", "/res/Resource/still.bmp",
                  "/res/Resource/../secret.bmp"};
    // The name is trimmed first, and the .gif wins over the .bmp when both exist.
    EXPECT_EQ(view.lines.userImageHtml(" both "), "<img src=\"/res/Resource/both.gif\">");
    EXPECT_EQ(view.lines.userImageHtml("still"), "<img src=\"/res/Resource/still.bmp\">");
    EXPECT_EQ(view.lines.userImageHtml("none"), "<img src=\"/res/Resource/默认头像.bmp\">");
    // A peer's name that climbs out of the folder is not looked up there.
    EXPECT_EQ(view.lines.userImageHtml("../secret"), "<img src=\"/res/Resource/默认头像.bmp\">");
    // This name and the empty one give no picture at all, where an unknown name gives the default.
    EXPECT_EQ(view.lines.userImageHtml("给大家"), "");
    EXPECT_EQ(view.lines.userImageHtml(""), "");
}

// Holds all five characters that escapeHtml replaces. The expected form below is written out by
// hand, so the checks do not lean on the function they exercise.
constexpr std::string_view kHostile = "x\"'><img src=x onerror=alert(1)>&";
constexpr std::string_view kHostileText = "x&quot;&#39;&gt;&lt;img src=x onerror=alert(1)&gt;&amp;";

TEST(ChatMarkup, HostileNicknameIsInertText) {
    Lines view;
    EXPECT_EQ(view.lines.enterLine(5, kHostile),
              "<div class=\"InRoomMsg\"><span class=\"part2\"><a href=\"link[UserInfo:5]\">" +
                  std::string(kHostileText) +
                  "(5)</a></span><span class=\"part3\"> 进入本房间</span></div>");
    GoldCardLineArgs card{1, 0, 1, kHostile, kHostile, "t", "c.gif"};
    const std::string line = *view.lines.goldCardLine(card);
    EXPECT_NE(line.find("<span class=\"part2\">" + std::string(kHostileText) + "(1)</span>"),
              std::string::npos);
    // The card's own tag starts with <img src=" and so does not match; a hit could only come from
    // the nickname.
    EXPECT_EQ(line.find("<img src=x"), std::string::npos);
}

TEST(ChatMarkup, HostileFontNamePictureNameAndLinkTargetStayInsideTheirAttributes) {
    Lines view;
    // The picture must exist under this name, or the default would replace it and the name would
    // never reach the src attribute.
    view.files = {"/res/Resource/" + std::string(kHostile) + ".gif"};
    ChatLineArgs line;
    line.speakerId = 1;
    line.speakerName = "a";
    line.targetId = 0;
    line.targetName = "大家";
    // The semicolon and the closing brace are dropped, since they could end the CSS declaration.
    // The quote and angle brackets are escaped, which keeps the rest inside the style attribute.
    line.font = {"Arial\"; background:red} <img src=x onerror=alert(1)>", 9, 0, 0};
    line.message = "m";
    line.speakerPicture = kHostile;
    const std::string chat = *view.lines.chatLine(line);
    EXPECT_NE(chat.find("font-family: Arial&quot; background:red &lt;img src=x "
                        "onerror=alert(1)&gt;;\">m</font>"),
              std::string::npos)
        << chat;
    EXPECT_NE(chat.find("<span class=\"part1\"><img src=\"/res/Resource/" +
                        std::string(kHostileText) + ".gif\"></span>"),
              std::string::npos)
        << chat;

    LabaLineArgs laba{0, "", "m", std::string_view(kHostile), std::string_view(kHostile), 0};
    const std::string link = view.lines.labaLine(laba);
    EXPECT_NE(link.find("<a href=\"link[" + std::string(kHostileText) + "]\">" +
                        std::string(kHostileText) + "</a>"),
              std::string::npos)
        << link;
}

TEST(ChatMarkup, FilterProblemIsReportedThroughTheView) {
    std::vector<WordFilterProblem> problems;
    ChatLines lines(
        fakeEmoticons, [](const std::string&) { return false; },
        [&](const WordFilterProblem& p) { problems.push_back(p); });
    // An unclosed bracket is not a valid pattern, so the filter is refused and messages pass
    // unfiltered. The problem count of one shows that building a message afterwards does not
    // report it again.
    EXPECT_FALSE(lines.setFilter("[坏"));
    EXPECT_EQ(lines.messageMarkup("[坏"), "[坏");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].kind, WordFilterProblem::Kind::DoesNotCompile);
}

TEST(HtmlEscape, EscapesTheFiveCharactersAndTrimsBlanks) {
    // The & that starts each replacement is not escaped a second time, and blanks and multi-byte
    // characters stay as they are.
    EXPECT_EQ(escapeHtml("a&b<c>d\"e'f 中"), "a&amp;b&lt;c&gt;d&quot;e&#39;f 中");
    EXPECT_EQ(trimBlanks("\t x y \r\n"), "x y");
    EXPECT_EQ(trimBlanks("  "), "");
}

}  // namespace
}  // namespace kiv
