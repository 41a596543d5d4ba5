#pragma once

#include <QMenu>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/views/TwqjWebView.h"
#include "chat/ChatLines.h"

namespace kiv {

class TEmotion;
struct ClickedLink;

// The chat view: every kind of room line, built by ChatLines and appended as one entry, and
// the clicks on people, rooms and pay links reported as events. Clicks on the own user and
// on nobody (-1) do nothing.
class TkivWebChat : public TwqjWebView {
    Q_OBJECT
public:
    // Asks the owner for a member's nickname; unset gives an empty name.
    using GetUserNick = std::function<std::string(std::int32_t userId)>;

    // The catalogue may be null: codes then stay text. It must outlive the view.
    explicit TkivWebChat(const TEmotion* emotion, QWidget* parent = nullptr);

    void setResPath(const QString& resPath);
    const QString& resPath() const { return resPath_; }
    void setUserId(std::int32_t userId);
    std::int32_t userId() const { return userId_; }
    void setDisReceChat(bool off) { lines_.setDisReceChat(off); }
    void setDisReceComeAndOut(bool off) { lines_.setDisReceComeAndOut(off); }
    void setDisReceGiveInfo(bool off) { lines_.setDisReceGiveInfo(off); }
    void setEnableScroll(bool enable) { enableScroll_ = enable; }
    bool enableScroll() const { return enableScroll_; }
    // Returns whether masking is on: an expression that does not compile leaves it off.
    bool setFilter(std::string_view expression) { return lines_.setFilter(expression); }
    void setGetUserNick(GetUserNick getUserNick) { getUserNick_ = std::move(getUserNick); }

    void addChatLine(const ChatLineArgs& line);
    void addGiftLine(const GiftLineArgs& line);
    void addGoldCardLine(const GoldCardLineArgs& line);
    void addEnterLine(std::int32_t id, std::string_view name);
    void addLeaveLine(std::int32_t id, std::string_view name);
    void addNoticeLine(std::int32_t authorId, std::string_view authorName, std::string_view notice);
    void addSystemLine(std::int32_t kind, std::string_view title, std::string_view message,
                       std::string_view linkText);
    void addTipLine(std::int32_t kind, std::string_view message);
    void addInterestLine(const InterestLineArgs& line);
    // The background picture is the caller's to check; empty clears it.
    void addLabaLine(const LabaLineArgs& line, const QString& backgroundFile);
    void addBroadcastLine(std::string_view prefix, std::string_view text, std::string_view linkText,
                          std::string_view linkTarget);
    void showGiftMarquee(const GiftMarqueeArgs& marquee);
    void addRawLine(std::string_view markup);

    // The line builders, for owners that need a building block (pictures of members).
    ChatLines& lines() { return lines_; }

signals:
    void selectUser(kiv::TkivWebChat* sender, std::int32_t userId, const QString& userNick);
    // Show the member menu at this screen point.
    void operatePop(std::int32_t userId, int x, int y);
    void clickInRoom(std::int32_t roomId);
    void clickPay(kiv::TkivWebChat* sender);
    void reqVideo(std::int32_t userId);

private:
    void addLine(const std::optional<std::string>& line);
    void onLinkClicked(const QUrl& address);
    void clickMember(const ClickedLink& link);
    bool isSomebodyElse(std::int32_t id) const;
    QString nickOf(std::int32_t id) const;

    ChatLines lines_;
    QMenu menu_;
    QString resPath_;
    GetUserNick getUserNick_;
    std::int32_t userId_ = 0;
    bool enableScroll_ = true;
};

}  // namespace kiv
