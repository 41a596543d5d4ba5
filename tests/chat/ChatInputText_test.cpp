/*
 * Pins how extractChatMessage reduces the HTML body of the chat input to the message text. A table
 * of bodies runs without an emoticon catalogue and covers tags, blanks and line ends. Two more
 * tests build a TEmotion over a temporary folder to show which pictures turn back into codes and
 * which stay as they are.
 */
#include "chat/ChatInputText.h"

#include <gtest/gtest.h>

#include <string>

#include "chat/Emotion.h"
#include "tests/chat/EmotionFolderForTests.h"

namespace kiv {
namespace {

const std::string kSmile = "SMILE000000000000000000000000001";

// `name` becomes part of the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct ExtractionCase {
    const char* name;
    std::string bodyHtml;
    std::string message;
};

class ChatInputTextTest : public ::testing::TestWithParam<ExtractionCase> {};

TEST_P(ChatInputTextTest, ReducesTheBodyToTheMessage) {
    EXPECT_EQ(extractChatMessage(GetParam().bodyHtml, nullptr), GetParam().message);
}

// Tag case matters for paragraphs: an opening <P> vanishes while <p> turns into <BR>, even when it
// comes first. Only one leading &nbsp; is dropped, so two of them leave one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ChatInputTextTest,
    ::testing::Values(
        ExtractionCase{"Empty", "<BODY style=\"x\"><P></P></BODY>", ""},
        ExtractionCase{"OnlyALineBreak", "<BODY><P><BR></P></BODY>", "<BR>"},
        ExtractionCase{"TwoLinesOfOneParagraph", "<BODY><P>one<BR>two</P></BODY>", "one<BR>two"},
        ExtractionCase{"LaterParagraphsBecomeBreaks", "<body><P>one</P><p>two</P></body>",
                       "one<BR>two"},
        ExtractionCase{"LeadingNonBreakingSpace", "<BODY><P>&nbsp;hello</P></BODY>", "hello"},
        ExtractionCase{"OnlyTheFirstNonBreakingSpace", "<P>&nbsp;&nbsp;hi</P>", "&nbsp;hi"},
        ExtractionCase{"LineEndsRemoved", "<BODY>\r\n<P>a\r\nb</P></BODY>\r\n", "ab"},
        ExtractionCase{"AnchorsKeepTheirText", "<P>see <a href=\"x\">this</A> page</P>",
                       "see this page"},
        ExtractionCase{"EscapedCharactersStay", "<P>a&lt;b</P>", "a&lt;b"},
        ExtractionCase{"LowerCaseFirstParagraphBecomesABreak", "<p>x</p>", "<BR>x"},
        ExtractionCase{"UnclosedBodyTagStays", "<BODY class=", "<BODY class="},
        ExtractionCase{"BlanksTrimmed", "<P>  hi  </P>", "hi"}),
    [](const ::testing::TestParamInfo<ExtractionCase>& caseInfo) { return caseInfo.param.name; });

TEST(ChatInputText, EmoticonPictureBetweenWordsTurnsBackIntoItsCode) {
    const EmotionFolderForTests folder({kSmile});
    const TEmotion emotion(folder.path());
    // The picture's file name without .gif is the code, which comes back wrapped in braces at the
    // same place in the text.
    const std::string body =
        "<BODY><P>hi <IMG src=\"file://" + folder.path() + kSmile + ".gif\">there</P></BODY>";
    EXPECT_EQ(extractChatMessage(body, &emotion), "hi {" + kSmile + "}there");
}

TEST(ChatInputText, OtherPicturesAndPicturesWithoutCatalogueStay) {
    const EmotionFolderForTests folder({kSmile});
    const TEmotion emotion(folder.path());
    const std::string smile = "<IMG src=\"file:///faces/" + kSmile + ".gif\">";
    const std::string other = "<IMG src=\"file:///faces/photo.gif\">";
    // The catalogue is present here but does not know "photo", so the tag stays. In the next check
    // the name is a known code, but there is no catalogue to ask.
    EXPECT_EQ(extractChatMessage("<P>" + other + "</P>", &emotion), other);
    EXPECT_EQ(extractChatMessage("<P>" + smile + "</P>", nullptr), smile);
}

}  // namespace
}  // namespace kiv
