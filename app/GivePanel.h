#pragma once

#include <QFrame>

#include <cstdint>
#include <string>
#include <string_view>

#include "gifts/kivGive.h"

class QComboBox;
class QTabWidget;

namespace kiv {

class GiveActions;
class TGift;

// The give panel's widgets beside the chat input: a tab of gift pictures per category over
// the receiver box, the count box and "匿名". What the user picks goes to `actions`.
class TGivePanel final : public QFrame {
    Q_OBJECT

public:
    static constexpr int kWidthPx = 256;

    // `actions` must outlive the panel.
    explicit TGivePanel(GiveActions& actions, QWidget* parent = nullptr);

    // Once, when the room opens; the catalogue must outlive the panel.
    void setUp(std::int32_t userId, const std::string& nickName, const TGift& gift,
               const std::string& pathRes);
    // The member becomes the selected receiver.
    void addTarget(std::int32_t id, std::string_view name);

    const TkivGive& give() const { return give_; }

private:
    void fillTabs();
    void refreshReceivers();

    TkivGive give_;
    const TGift* gift_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QComboBox* receiverBox_ = nullptr;
};

}  // namespace kiv
