/*
 * Drives the chat editor and the emoticon picker with simulated keys, mouse and clipboard, and
 * checks the text that a message turns into. The fixture wires a folder of emoticons into a
 * TEmotion and that into the editor, whose send callback records each message and its font name.
 * Most checks read chatMsg(), where a line break is <BR>, an emoticon is its id in braces, and a
 * typed < is escaped. The picker tests build their own folder of 91 emoticons so that a second
 * page exists, and aim the mouse at cells computed from the picker's layout constants.
 */
#include "app/views/ukivWebEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/views/kivSelectEmotion.h"
#include "chat/Emotion.h"
#include "tests/app/views/GuiTestSupport.h"
#include "tests/chat/EmotionFolderForTests.h"

namespace kiv {
namespace {

const std::string kSmile = "SMILE000000000000000000000000001";

class ChatInputTest : public ::testing::Test {
protected:
    ChatInputTest() : emotion_(folder_.path()), edit_(&emotion_) {
        // Returning true reports the message as accepted, so the fixture exercises only the
        // successful path, after which the editor is expected to be empty.
        edit_.setOnSendMsg([this](const std::string& message, const ChatFont& font) {
            sent_.push_back(message);
            sentFont_ = std::string(font.name);
            return true;
        });
        edit_.show();
        edit_.setFocus();
    }

    // The clipboard takes ownership of data, so callers allocate it with new and must neither
    // delete it nor pass a stack object.
    void paste(QMimeData* data) {
        QApplication::clipboard()->setMimeData(data);
        edit_.paste();
    }

    // The order of these members matters: emotion_ reads the folder's path and edit_ keeps to a
    // pointer to emotion_, so each must be built before, and destroyed after, the one that uses
    // it.
    EmotionFolderForTests folder_{{kSmile}};
    TEmotion emotion_;
    TkivWebEdit edit_;
    std::vector<std::string> sent_;
    std::string sentFont_;
};

TEST_F(ChatInputTest, EnterBreaksTheLineUntilCtrlEnterSendsBothLines) {
    edit_.setEnterSend(false);
    QTest::keyClicks(&edit_, "one");
    QTest::keyClick(&edit_, Qt::Key_Return);
    QTest::keyClicks(&edit_, "two");
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(edit_.chatMsg(), "one<BR>two");
    QTest::keyClick(&edit_, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "one<BR>two");
    EXPECT_EQ(sentFont_, "宋体");
    EXPECT_TRUE(edit_.toPlainText().isEmpty()) << "a sent message empties the editor";
}

// Enter-to-send is not switched on here, so the test also pins it as the editor's default.
TEST_F(ChatInputTest, EnterSendsWhenEnterSendIsOn) {
    QTest::keyClicks(&edit_, "hi");
    QTest::keyClick(&edit_, Qt::Key_Return);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "hi");
}

TEST_F(ChatInputTest, OnlyALineBreakIsSentButAnEmptyEditorIsNot) {
    edit_.sendMessage();
    EXPECT_TRUE(sent_.empty());
    edit_.insertLineBreak();
    edit_.sendMessage();
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0], "<BR>");
}

TEST_F(ChatInputTest, LeadingNonBreakingSpaceIsDropped) {
    edit_.textCursor().insertText(QString::fromUtf8("\u00A0hello"));
    EXPECT_EQ(edit_.chatMsg(), "hello");
}

TEST_F(ChatInputTest, EmoticonBetweenWordsTravelsAsItsCode) {
    QTest::keyClicks(&edit_, "ab");
    edit_.insertImageFile(QString::fromStdString(folder_.path() + kSmile + ".gif"));
    // A file that does not exist must add nothing, so the expected text has one code between "ab"
    // and "cd".
    edit_.insertImageFile(QStringLiteral("/no/such/picture.gif"));
    QTest::keyClicks(&edit_, "cd");
    EXPECT_EQ(edit_.chatMsg(), "ab{" + kSmile + "}cd");
}

TEST_F(ChatInputTest, PasteKeepsOnlyEscapedPlainTextWithItsLineBreaks) {
    // The clipboard offers HTML and plain text together. No bold markup in the result shows that
    // the plain text was used, and "\r\n" must become one break, not two.
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>a&lt;b</b>"));
    data->setText(QStringLiteral("a<b\r\nc"));
    paste(data);
    EXPECT_EQ(edit_.toPlainText(), QStringLiteral("a<b\nc"));
    EXPECT_EQ(edit_.chatMsg(), "a&lt;b<BR>c");
}

TEST_F(ChatInputTest, DroppedLinkInsertsItsTitle) {
    auto* data = new QMimeData;
    const QString urlAndTitle = QStringLiteral("https://example.org/\nExample page");
    // The link travels as UTF-16, URL first and title after the newline. QByteArray wants bytes,
    // hence two per code unit: 33 characters give 66 bytes.
    data->setData(
        QStringLiteral("text/x-moz-url"),
        QByteArray(reinterpret_cast<const char*>(urlAndTitle.utf16()), urlAndTitle.size() * 2));
    data->setText(QStringLiteral("https://example.org/"));
    paste(data);
    EXPECT_EQ(edit_.chatMsg(), "Example page");
}

TEST_F(ChatInputTest, DataWithoutTextIsRefused) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/octet-stream"), "xx");
    QApplication::clipboard()->setMimeData(data);
    EXPECT_FALSE(edit_.canPaste());
}

// 91 emoticons: one full page and one on the second.
std::vector<std::string> manyIds() {
    std::vector<std::string> ids;
    for (int i = 0; i < 91; ++i) {
        std::string id = "E" + std::to_string(i);
        id.resize(TEmotion::kIdBytes, '0');
        ids.push_back(id);
    }
    return ids;
}

class EmotionFolderOfMany {
public:
    // The initialisers run in member order: the ids first, then the folder filled from them, then
    // the TEmotion that reads the folder. Reordering the members would break this.
    EmotionFolderOfMany() : ids_(manyIds()), folder_(ids_), emotion_(folder_.path()) {}
    const TEmotion& emotion() const { return emotion_; }
    const std::vector<std::string>& ids() const { return ids_; }

private:
    std::vector<std::string> ids_;
    EmotionFolderForTests folder_;
    TEmotion emotion_;
};

// Half a cell is added so that the point lies well inside the cell: column 2 gives the left edge
// of the grid plus two and a half cells.
QPoint cellCentre(int column, int row) {
    constexpr int cell = EmotionPickerLayout::kCellPx;
    return {TfrmSelectEmotion::kGridLeftPx + column * cell + cell / 2,
            TfrmSelectEmotion::kGridTopPx + row * cell + cell / 2};
}

TEST(EmotionPicker, PagesPlacesThePreviewAndInsertsTheChoice) {
    const EmotionFolderOfMany many;
    TkivWebEdit edit(&many.emotion());
    edit.show();
    auto* picker = new TfrmSelectEmotion(many.emotion(), &edit);
    picker->showAt(QPoint(10, 10));
    EXPECT_EQ(picker->pageLabel().text(), QStringLiteral("1/2"));
    // Hovering a cell on the left puts the preview at the grid's right edge, and a cell on the
    // right puts it at the left edge. QRect::right() is x + width - 1, hence the + 1.
    QTest::mouseMove(picker, cellCentre(2, 0));
    ASSERT_TRUE(picker->preview().isVisible());
    EXPECT_EQ(picker->preview().geometry().right() + 1,
              TfrmSelectEmotion::kGridLeftPx + EmotionPickerLayout::kPageWidthPx);
    QTest::mouseMove(picker, cellCentre(12, 1));
    EXPECT_EQ(picker->preview().x(), TfrmSelectEmotion::kGridLeftPx);
    QObject::connect(picker, &TfrmSelectEmotion::selectEmotion, &edit,
                     [&edit](const TEmotionInfo& info) {
                         edit.insertImageFile(QString::fromStdString(info.fileOrg));
                     });
    // Cells are filled along the row, so column 3 of row 0 is the emoticon at index 3.
    QTest::mouseClick(picker, Qt::LeftButton, {}, cellCentre(3, 0));
    EXPECT_EQ(edit.chatMsg(), "{" + many.ids()[3] + "}");
}

TEST(EmotionPicker, SecondPageHoldsOnlyTheLastEmoticon) {
    const EmotionFolderOfMany many;
    TfrmSelectEmotion picker(many.emotion(), nullptr);
    // This picker lives on the stack, so Qt must not delete it when it closes.
    picker.setAttribute(Qt::WA_DeleteOnClose, false);
    picker.showAt(QPoint(0, 0));
    // Buttons are found by position: the second QPushButton child has to remain the one that turns
    // to the next page.
    auto* next = picker.findChildren<QPushButton*>()[1];
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(picker.pageLabel().text(), QStringLiteral("2/2"));
    QTest::mouseMove(&picker, cellCentre(0, 0));
    EXPECT_TRUE(picker.preview().isVisible());
    // The 91st emoticon is alone in cell 0, so moving on to the empty cell 1 must hide the preview
    // again.
    QTest::mouseMove(&picker, cellCentre(1, 0));
    EXPECT_FALSE(picker.preview().isVisible());
}

}  // namespace
}  // namespace kiv
