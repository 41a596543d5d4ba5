/*
 * Checks the chat view against a real web engine page: lines are added through the C++ calls, then
 * scripts read the resulting document back. Lines may be added before the page has loaded or while
 * an earlier batch is still running, so the tests cover their order, the batching and the row
 * limit. Others click member links and watch the signals, or feed in markup and check that it
 * stays text. The last test builds a folder of pictures and shows every line kind at once.
 */
#include "app/views/ukivWebView.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "chat/Emotion.h"
#include "tests/app/views/GuiTestSupport.h"
#include "tests/foundation/TempFolder.h"

namespace kiv {
namespace {

using gui_test::evaluate;
using gui_test::waitUntil;

constexpr std::int32_t kOwnId = 5;

class ChatViewTest : public ::testing::Test {
protected:
    // The own id is set before any line is added, since the click test depends on the view telling
    // this user from others.
    void SetUp() override {
        view_.setUserId(kOwnId);
        view_.resize(700, 500);
    }

    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    void waitForDocument() {
        ASSERT_TRUE(waitUntil([this] { return view_.isReady(); }));
    }

    // evaluate() flushes the view's queued scripts before it runs the expression, so a test can
    // look at lines directly after adding them.
    QString bodyScript(const QString& expression) { return evaluate(view_, expression).toString(); }

    // The selector is put between single quotes in the script unescaped, so it must not contain a
    // single quote itself.
    int count(const QString& selector) {
        return evaluate(view_,
                        QStringLiteral("document.querySelectorAll('%1').length").arg(selector))
            .toInt();
    }

    // Centres of the document's anchors, in view coordinates.
    std::vector<QPoint> anchorCentres() {
        // getBoundingClientRect() measures from the visible corner of the page, so the centres can
        // serve as click positions as long as the view does not scroll in between. The list comes
        // back as one JSON string because bodyScript() returns text.
        const QString json = bodyScript(QStringLiteral(
            "JSON.stringify([...document.querySelectorAll('a')].map(function(a){"
            "var r=a.getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2];}))"));
        std::vector<QPoint> centres;
        for (const QJsonValue point : QJsonDocument::fromJson(json.toUtf8()).array()) {
            const QJsonArray xy = point.toArray();
            centres.emplace_back(static_cast<int>(xy[0].toDouble()),
                                 static_cast<int>(xy[1].toDouble()));
        }
        return centres;
    }

    TkivWebChat view_{nullptr};
};

TEST_F(ChatViewTest, LinesAppendedBeforeTheDocumentLoadsAppearInOrder) {
    view_.addEnterLine(7, "user7");
    ChatLineArgs chat;
    chat.speakerId = 7;
    chat.speakerName = "user7";
    chat.targetName = "大家";
    chat.message = "hello";
    view_.addChatLine(chat);
    waitForDocument();
    // The class names of the body's children, joined in document order, show both that the two
    // lines arrived and that the entry line stayed ahead of the chat line.
    EXPECT_EQ(bodyScript(QStringLiteral(
                  "[...document.body.children].map(function(e){return e.className;}).join(',')")),
              QStringLiteral("InRoomMsg,PublicMsg"));
    EXPECT_EQ(bodyScript(QStringLiteral("document.querySelector('.InRoomMsg').textContent")),
              QString::fromUtf8("user7(7) 进入本房间"));
    EXPECT_EQ(
        bodyScript(QStringLiteral("document.querySelector('.InRoomMsg a').getAttribute('href')")),
        QStringLiteral("link[UserInfo:7]"));
    // Rows are counted as lines are added, including those that had to wait for the document.
    EXPECT_EQ(view_.rowCount(), 2);
}

TEST_F(ChatViewTest, AppendAfterTheLimitEmptiesTheViewFirst) {
    waitForDocument();
    view_.setMaxRow(3);
    for (int id = 1; id <= 4; ++id) view_.addEnterLine(id, "user" + std::to_string(id));
    EXPECT_EQ(count(QStringLiteral("div")), 1);
    EXPECT_EQ(bodyScript(QStringLiteral("document.body.textContent")),
              QString::fromUtf8("user4(4) 进入本房间"));
    EXPECT_EQ(view_.rowCount(), 1);
}

// Lines that come while the renderer is busy with the previous one go in together, in order,
// and the view ends at the bottom.
TEST_F(ChatViewTest, LinesOfABurstGoInAsOneBatchInOrderAndScrollToTheEnd) {
    waitForDocument();
    // The spy must exist before the first line is added, or an early batch could go uncounted.
    QSignalSpy batches(&view_, &TwqjWebBrowser::batchDone);
    constexpr int kLines = 60;
    for (int id = 1; id <= kLines; ++id) view_.addEnterLine(id, "user" + std::to_string(id));
    ASSERT_TRUE(waitUntil([&] { return !view_.batchInFlight(); }));

    EXPECT_LE(batches.count(), 2);  // the first line alone, then all the others
    // Each line reads like "user1(1) ...", so cutting at the first bracket leaves the name. The
    // joined names must equal user1 to user60 in exactly that order.
    EXPECT_EQ(bodyScript(QStringLiteral("[...document.body.children].map(function(e){"
                                        "return e.textContent.split('(')[0];}).join(',')")),
              QStringList([] {
                  QStringList names;
                  for (int id = 1; id <= kLines; ++id) names << QStringLiteral("user%1").arg(id);
                  return names;
              }())
                  .join(','));
    // One pixel of tolerance allows for scroll positions that are not whole numbers.
    EXPECT_TRUE(evaluate(view_, QStringLiteral("window.scrollY+window.innerHeight>="
                                               "document.body.scrollHeight-1"))
                    .toBool());
}

TEST_F(ChatViewTest, AnotherScriptWaitsForTheQueuedLinesBeforeIt) {
    waitForDocument();
    for (int id = 1; id <= 5; ++id) view_.addEnterLine(id, "user" + std::to_string(id));
    view_.clearView();
    view_.addEnterLine(6, "user6");
    ASSERT_TRUE(waitUntil([&] { return !view_.batchInFlight(); }));
    EXPECT_EQ(bodyScript(QStringLiteral("document.body.textContent")),
              QString::fromUtf8("user6(6) 进入本房间"));
}

// Unlike the clearing at the row limit, which starts the count again, clearView() removes the
// lines but leaves the count: two lines were added, one div remains, and rowCount() is still 2.
TEST_F(ChatViewTest, ClearingByHandKeepsTheRowCount) {
    waitForDocument();
    view_.addEnterLine(1, "a");
    view_.clearView();
    view_.addEnterLine(2, "b");
    EXPECT_EQ(count(QStringLiteral("div")), 1);
    EXPECT_EQ(view_.rowCount(), 2);
}

TEST_F(ChatViewTest, MemberLinkClickReportsTheMemberButNotTheOwnUser) {
    // The lookup returns "user%207", while the signal is expected to carry "user 7": the nick is
    // percent-decoded on the way, with %20 becoming a space.
    view_.setGetUserNick([](std::int32_t id) { return id == 7 ? "user%207" : "?"; });
    view_.show();
    waitForDocument();
    view_.addEnterLine(kOwnId, "me");
    view_.addEnterLine(7, "user7");
    // The anchors are measured after both lines are in, since a line added later could move them.
    const std::vector<QPoint> anchors = anchorCentres();
    ASSERT_EQ(anchors.size(), 2u);
    QSignalSpy selected(&view_, &TkivWebChat::selectUser);
    QSignalSpy menu(&view_, &TkivWebChat::operatePop);
    // The web engine takes mouse input in an inner widget, reached through the focus proxy, so the
    // clicks go there instead of to the view.
    QWidget* surface = view_.focusProxy();
    ASSERT_NE(surface, nullptr);
    // The own name first: when the second click has arrived, the first would have too.
    QTest::mouseClick(surface, Qt::LeftButton, {}, anchors[0]);
    QTest::mouseClick(surface, Qt::LeftButton, {}, anchors[1]);
    ASSERT_TRUE(waitUntil([&] { return menu.count() > 0; }));
    // Both names were clicked but just one signal came, so the click on the own id reported
    // nothing.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][1].toInt(), 7);
    EXPECT_EQ(selected[0][2].toString(), QStringLiteral("user 7"));
    EXPECT_EQ(menu[0][0].toInt(), 7);
    EXPECT_TRUE(view_.isReady());
    EXPECT_EQ(count(QStringLiteral("div")), 2) << "the click must not replace the document";
}

TEST_F(ChatViewTest, HostileNamesAndFontsRenderAsTextAndRunNothing) {
    // The text closes either kind of quote and the tag, then opens an image whose error handler
    // changes the document title. An unchanged title at the end is the evidence that no handler
    // ran.
    const std::string hostile = "\"'><img src=x onerror=\"document.title='pwned'\">";
    view_.show();
    waitForDocument();
    // The title is read before any hostile line goes in, to have something to compare with.
    const QString title = bodyScript(QStringLiteral("document.title"));
    ChatLineArgs chat;
    chat.speakerId = 9;
    chat.speakerName = hostile;
    chat.targetId = 10;
    chat.targetName = hostile;
    chat.font.name = hostile;
    chat.message = "hi";
    view_.addChatLine(chat);
    view_.addEnterLine(11, hostile);
    // Markup that slipped through the room's cleaning still runs nothing.
    view_.addRawLine("<img id=raw src=missing.gif onerror=\"document.title='pwned'\">");
    // No image other than the raw one may exist, so none of the hostile names became an element.
    // The single onerror attribute counted next belongs to the raw image itself.
    EXPECT_EQ(count(QStringLiteral("img:not(#raw)")), 0);
    EXPECT_EQ(count(QStringLiteral("[onerror]")), 1);
    EXPECT_TRUE(bodyScript(QStringLiteral("document.querySelector('.InRoomMsg').textContent"))
                    .startsWith(QString::fromStdString(hostile)));
    // Finding "onerror" inside the style value shows that the font name stayed within the
    // attribute and did not end it.
    EXPECT_TRUE(bodyScript(QStringLiteral("document.querySelector('font').getAttribute('style')"))
                    .contains(QStringLiteral("onerror")));
    // An image counts as complete once its load has failed too. Without this wait the title could
    // be compared before the handler had any chance to run.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(view_, QStringLiteral("document.getElementById('raw').complete")).toBool();
    }));
    EXPECT_EQ(bodyScript(QStringLiteral("document.title")), title);
}

// A resource folder with a picture for every line kind; PNG data under any name, since the
// browser goes by content.
class PictureFolder {
public:
    // Builds the tree that the view and TEmotion read: the pictures named by the lines below, plus
    // a Face.xml that lists one emoticon with its original and its fixed file. The folders come
    // first, because saving an image does not create them.
    PictureFolder() {
        for (const char* folder : {"Resource", "Gift30", "Laba", "Face"}) {
            QDir(path()).mkpath(QString::fromLatin1(folder));
        }
        draw("Resource/默认头像.bmp", 20, Qt::darkCyan);
        draw("Resource/girl.gif", 20, QColor(240, 120, 170));
        draw("Gift30/rose.gif", 30, Qt::red);
        draw("Laba/laba_1.gif", 20, QColor(255, 170, 0));
        draw("Laba/laba_0.gif", 20, QColor(120, 80, 200));
        draw("Face/" + kSmile + ".gif", 20, Qt::yellow);
        draw("Face/" + kSmile + ".bmp", 20, Qt::yellow, "BMP");
        folder_.writeFile("Face/Face.xml",
                          "<?xml version=\"1.0\"?><FACESETTING><CUSTOMFACEGROUP name=\"g\">"
                          "<FACE id=\"" +
                              kSmile + "\" tip=\"smile\"><FILEORG>" + kSmile +
                              ".gif</FILEORG><FILEFIXED>" + kSmile +
                              ".bmp</FILEFIXED></FACE></CUSTOMFACEGROUP></FACESETTING>");
    }

    // The path ends in a slash, so callers append folder and file names directly.
    QString path() const { return QString::fromStdString(folder_.path().string() + "/"); }

    inline static const std::string kSmile = "SMILE000000000000000000000000001";

private:
    // Draws a coloured disc on white with a margin of 2 pixels: size 20 gives a disc 16 pixels
    // wide.
    void draw(const std::string& name, int size, const QColor& colour,
              const char* format = "PNG") const {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(2, 2, size - 4, size - 4);
        // Painting must be finished before the image is saved.
        painter.end();
        image.save(path() + QString::fromStdString(name), format);
    }

    TempFolder folder_;
};

TEST(ChatViewKinds, EveryLineKindShowsWithItsClassAndPictures) {
    // Declared first so that the files outlive the TEmotion and the view that use them.
    const PictureFolder pictures;
    const TEmotion emotion((pictures.path() + QStringLiteral("Face/")).toStdString());
    TkivWebChat view(&emotion);
    view.setResPath(pictures.path());
    view.setUserId(kOwnId);
    view.resize(760, 560);
    view.show();
    const std::string smile = "{" + PictureFolder::kSmile + "}";
    const std::string message = "你好 " + smile + " everyone " + smile;
    // The lines are added without waiting for the document, so this also covers queueing for every
    // kind of line.
    view.addEnterLine(7, "user7");
    view.addChatLine({7,
                      "user7",
                      0,
                      "大家",
                      false,
                      {"Noto Sans CJK SC", 11, 0x00CC3300, 1},
                      message,
                      "12:00:01",
                      "girl",
                      ""});
    view.addChatLine({7,
                      "user7",
                      kOwnId,
                      "me",
                      true,
                      {"Noto Sans CJK SC", 10, 0x00008000, 2},
                      "悄悄话 " + smile,
                      "12:00:05",
                      "girl",
                      "me"});
    view.addGiftLine(
        {8, "giver", 7, "user7", 3, 12, "朵", 1, "玫瑰", "rose.gif", "", "girl", false});
    view.addGoldCardLine({8, 7, 3, "giver", "user7", "12:01:00",
                          (pictures.path() + QStringLiteral("Gift30/rose.gif")).toStdString()});
    view.addNoticeLine(1, "host", "welcome " + smile);
    view.addSystemLine(4, "系统消息：", "余额不足", "充值");
    view.addTipLine(1, "tip line");
    // The line takes the phrases by address, so they need a variable that lives through the call.
    const InterestingStrs phrases{" 拍了拍 ", " 的肩膀"};
    view.addInterestLine({7, "user7", 8, "giver", &phrases, "girl", ""});
    view.addLabaLine({0x000000FF, "[喇叭] ", "big news " + smile, "去看看", "RoomID:12", 1},
                     QString());
    view.addBroadcastLine("[广播] ", "someone won", "进入", "RoomID:3");
    view.addLeaveLine(8, "giver");
    view.addRawLine("<b>raw</b> line");
    ASSERT_TRUE(waitUntil([&] { return view.isReady(); }));
    // getElementsByClassName() matches whole class names, so a SystemMsg8 or SystemMsg4 line does
    // not satisfy the check for SystemMsg.
    for (const char* lineClass :
         {"InRoomMsg", "PublicMsg", "WhisperMsg", "GiveMsg", "SystemMsg8", "SystemMsg4",
          "SystemMsg", "InterestMsg", "LabaMsg", "AllGiftMsg", "OutRoomMsg"}) {
        EXPECT_GE(evaluate(view, QStringLiteral("document.getElementsByClassName('%1').length")
                                     .arg(QString::fromLatin1(lineClass)))
                      .toInt(),
                  1)
            << lineClass;
    }
    // Every picture was found and decoded: emoticons, heads, gifts, loudspeaker.
    const QString pictureState = QStringLiteral(
        "[...document.images].every(function(i){return i.complete&&i.naturalWidth>0;})");
    // A failed image is complete as well, so the width has to be above zero to prove that it was
    // decoded. The test is also true for a page without images, which the count after it rules
    // out.
    ASSERT_TRUE(waitUntil([&] { return evaluate(view, pictureState).toBool(); }));
    EXPECT_GE(evaluate(view, QStringLiteral("document.images.length")).toInt(), 12);
    // Set KIV_SCREENSHOT to a file name to keep a picture of the view.
    const QString screenshot = qEnvironmentVariable("KIV_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        // The trivial script flushes what is queued and makes a round trip to the page; the pause
        // then leaves time for painting before the grab.
        evaluate(view, QStringLiteral("0"));
        QTest::qWait(300);
        view.grab().save(screenshot);
    }
}

}  // namespace
}  // namespace kiv
