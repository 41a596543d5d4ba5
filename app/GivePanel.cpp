/*
 * Lays out the give panel and keeps it in step with the TkivGive model, which holds the state.
 * User actions go straight into the model; after the set-up or a new target the panel rebuilds its
 * widgets from what the model then says. setUp has to run before the gift tabs can be filled,
 * since they read the catalogue it stores.
 */
#include "app/GivePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "gifts/Gift.h"
#include "gifts/texts.h"

namespace kiv {

TGivePanel::TGivePanel(GiveActions& actions, QWidget* parent) : QFrame(parent), give_(actions) {
    setObjectName(QStringLiteral("panel"));
    setFixedWidth(kWidthPx);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("givetabs"));
    tabs_->setDocumentMode(true);
    layout->addWidget(tabs_, 1);
    auto* row = new QHBoxLayout();
    receiverBox_ = new QComboBox(this);
    receiverBox_->setObjectName(QStringLiteral("receiverbox"));
    auto* count = new QComboBox(this);
    count->setObjectName(QStringLiteral("countbox"));
    count->setEditable(true);
    for (std::string_view preset : TkivGive::kCountPresets) count->addItem(fromUtf8(preset));
    // Adding the first preset to the empty box selects it and changes the text. The model's own
    // count is therefore put in afterwards and the signal connected last, so that filling the box
    // does not overwrite the model.
    count->setEditText(fromUtf8(give_.countText()));
    connect(count, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { give_.setCountText(toUtf8(text)); });
    // activated is emitted for a user's choice only, so refreshReceivers can set the index without
    // calling back into the model.
    connect(receiverBox_, &QComboBox::activated, this,
            [this](int index) { give_.selectReceiver(index); });
    auto* anonymous = new QCheckBox(fromUtf8(kAnonymous), this);
    anonymous->setObjectName(QStringLiteral("checkbox"));
    connect(anonymous, &QCheckBox::toggled, this, [this](bool on) { give_.setAnonymous(on); });
    row->addWidget(new QLabel(fromUtf8(kGiveTo), this));
    row->addWidget(receiverBox_, 1);
    row->addWidget(new QLabel(fromUtf8(kCountLabel), this));
    row->addWidget(count);
    layout->addLayout(row);
    layout->addWidget(anonymous);
}

void TGivePanel::setUp(std::int32_t userId, const std::string& nickName, const TGift& gift,
                       const std::string& pathRes) {
    // Stored before fillTabs, which looks up each record through this pointer.
    gift_ = &gift;
    give_.setUp(userId, nickName, gift, pathRes);
    fillTabs();
    refreshReceivers();
}

void TGivePanel::addTarget(std::int32_t id, std::string_view name) {
    give_.addTarget(id, name);
    // The model decides who is selected now; the box is rebuilt to show it.
    refreshReceivers();
}

void TGivePanel::fillTabs() {
    tabs_->clear();
    const std::vector<GiveTab>& tabs = give_.tabs();
    for (std::size_t tab = 0; tab < tabs.size(); ++tab) {
        auto* box = new QListWidget(tabs_);
        box->setObjectName(QStringLiteral("giftlist"));
        box->setViewMode(QListView::IconMode);
        box->setIconSize({TkivGive::kPictureSizePx, TkivGive::kPictureSizePx});
        // Static keeps the user from dragging the pictures about, and Adjust lays them out again
        // when the panel changes size.
        box->setMovement(QListView::Static);
        box->setResizeMode(QListView::Adjust);
        box->setSpacing(2);
        for (const int record : tabs[tab].records) {
            const GiftRecord* gift = gift_->giftAt(record);
            if (gift == nullptr) continue;
            auto* item = new QListWidgetItem(fromUtf8(gift->name), box);
            // Pictures are indexed by catalogue record, not by place in the tab: in a tab with
            // records 4 and 9, the second takes images()[9]. An empty path leaves the item with
            // its name alone.
            const std::string& picture = give_.images().at(static_cast<std::size_t>(record));
            if (!picture.empty()) item->setIcon(QIcon(fromUtf8(picture)));
            item->setToolTip(fromUtf8(TkivGive::itemHint(*gift)));
        }
        // Copied into the handler, because the loop counter no longer exists when a click comes.
        const int tabIndex = static_cast<int>(tab);
        connect(box, &QListWidget::itemClicked, this, [this, box, tabIndex](QListWidgetItem* item) {
            give_.clickGift(tabIndex, box->row(item));
        });
        tabs_->addTab(box, fromUtf8(tabs[tab].caption));
    }
}

void TGivePanel::refreshReceivers() {
    // Clearing and refilling move the current index several times; blocking the signals hides
    // these passing states from listeners until the function returns.
    const QSignalBlocker block(receiverBox_);
    receiverBox_->clear();
    for (const GiveReceiver& receiver : give_.receivers()) {
        receiverBox_->addItem(fromUtf8(receiver.name));
    }
    // Set last, since the first name added to an empty box becomes current by itself. With three
    // receivers and a selected index of 2, the third name shows.
    receiverBox_->setCurrentIndex(give_.selectedReceiver());
}

}  // namespace kiv
