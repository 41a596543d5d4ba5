/*
 * Lays out the bar from left to right: news line, coins, score, profile button, recharge button.
 * Button clicks are passed straight on as the bar's signals, and the figures come in through
 * setAccountFigures; the news text is set on the line that newsLine returns.
 */
#include "app/RoomToolBar.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/NewsLine.h"
#include "app/QtText.h"
#include "app/texts.h"

namespace kiv {

TRoomToolBar::TRoomToolBar(const std::string& pathRes, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("toolpanel"));
    setFixedHeight(kHeightPx);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(12);
    news_ = new TNewsLine(this);
    // The stretch of 1 gives the news line all the width the other widgets leave, so it shrinks as
    // the figures grow longer.
    layout->addWidget(news_, 1);
    // Both labels are blank until the first setAccountFigures.
    coins_ = new QLabel(this);
    coins_->setObjectName(QStringLiteral("toolpanel"));
    score_ = new QLabel(this);
    score_->setObjectName(QStringLiteral("toolpanel"));
    layout->addWidget(coins_);
    layout->addWidget(score_);
    auto* selfInfo = new QPushButton(fromUtf8(ui::kSelfInfoButton), this);
    selfInfo->setObjectName(QStringLiteral("toolbutton"));
    connect(selfInfo, &QPushButton::clicked, this, &TRoomToolBar::selfInfoClicked);
    layout->addWidget(selfInfo);
    auto* recharge = new QPushButton(this);
    recharge->setObjectName(QStringLiteral("button"));
    // The path is joined without adding a separator, which is why pathRes has to end in one.
    const QString picture = fromUtf8(pathRes) + QStringLiteral("Resource/chongzhi.bmp");
    // The button shows either the picture or the caption, so it is never blank merely because the
    // file is absent.
    if (QFile::exists(picture)) {
        recharge->setIcon(QIcon(picture));
    } else {
        recharge->setText(fromUtf8(ui::kRechargeButton));
    }
    connect(recharge, &QPushButton::clicked, this, &TRoomToolBar::rechargeClicked);
    layout->addWidget(recharge);
}

void TRoomToolBar::setAccountFigures(std::int32_t coins, std::int32_t score) {
    coins_->setText(fromUtf8(ui::kCoinsLabel) + QString::number(coins));
    score_->setText(fromUtf8(ui::kScoreLabel) + QString::number(score));
}

}  // namespace kiv
