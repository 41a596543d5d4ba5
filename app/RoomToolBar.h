#pragma once

#include <QFrame>

#include <cstdint>
#include <string>

class QLabel;

namespace kiv {

class TNewsLine;

// The tool bar at the foot of the room window: the room's news line, the account figures,
// the own profile button and the recharge button.
class TRoomToolBar final : public QFrame {
    Q_OBJECT

public:
    static constexpr int kHeightPx = 28;

    // `pathRes` ends in a path separator.
    explicit TRoomToolBar(const std::string& pathRes, QWidget* parent = nullptr);

    TNewsLine* newsLine() const { return news_; }
    void setAccountFigures(std::int32_t coins, std::int32_t score);

signals:
    void selfInfoClicked();
    void rechargeClicked();

private:
    TNewsLine* news_ = nullptr;
    QLabel* coins_ = nullptr;
    QLabel* score_ = nullptr;
};

}  // namespace kiv
