#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

namespace kiv {

// The notice that the user's level is too low for a room, leading to the payment page.
class TfrmShowMessage2 final : public QDialog {
    Q_OBJECT

public:
    TfrmShowMessage2(std::int32_t roomId, std::string payPageUrl, QWidget* parent = nullptr);

private:
    void onUpgrade();

    std::int32_t roomId_;
    std::string payPageUrl_;
};

}  // namespace kiv
