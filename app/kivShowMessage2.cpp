/*
 * Shows a notice with one button. A click joins the payment page's address with the room id, opens
 * it in the user's browser and closes the notice.
 */
#include "app/kivShowMessage2.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"

namespace kiv {

TfrmShowMessage2::TfrmShowMessage2(std::int32_t roomId, std::string payPageUrl, QWidget* parent)
    : QDialog(parent), roomId_(roomId), payPageUrl_(std::move(payPageUrl)) {
    setObjectName(QStringLiteral("frmShowMessage2"));
    setWindowTitle(QString::fromUtf8(ui::kNoteCaption));
    // close() therefore also deletes the dialog, whereas hide() only takes it off the screen.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(16);
    auto* text = new QLabel(QString::fromUtf8(ui::kLevelTooLow), this);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* upgrade = new QPushButton(QString::fromUtf8(ui::kUpgradeNow), this);
    upgrade->setObjectName(QStringLiteral("button"));
    connect(upgrade, &QPushButton::clicked, this, &TfrmShowMessage2::onUpgrade);
    layout->addWidget(upgrade, 0, Qt::AlignHCenter);
}

void TfrmShowMessage2::onUpgrade() {
    hide();
    // For room 12 the address ends in "?RooomID=12", so payPageUrl_ has to come without a query of
    // its own.
    const QString address =
        fromUtf8(payPageUrl_) + QString::fromUtf8(ui::kUpgradeQuery) + QString::number(roomId_);
    QDesktopServices::openUrl(QUrl(address));
    close();
}

}  // namespace kiv
