#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QLineEdit;

namespace kiv {

// Asks for the password of one room that refused us for want of it.
class TPasswordMng final : public QDialog {
    Q_OBJECT

public:
    using Confirmed = std::function<void(std::int32_t roomId, const QString& password)>;

    TPasswordMng(std::int32_t roomId, Confirmed confirmed, QWidget* parent = nullptr);

    std::int32_t roomId() const { return roomId_; }

private:
    void onOk();

    std::int32_t roomId_;
    Confirmed confirmed_;
    QLineEdit* password_ = nullptr;
};

}  // namespace kiv
