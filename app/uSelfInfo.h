#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QFormLayout;
class QLineEdit;

namespace kiv {

class ProfileChange;
struct OwnUserRecord;
struct ProfileRequest;

// The own-profile window: nickname and login password changes through the hall server.
class TfrmSelfInfo final : public QWidget {
    Q_OBJECT

public:
    using Send = std::function<void(const ProfileRequest&)>;

    TfrmSelfInfo(OwnUserRecord& user, Send send, QWidget* parent = nullptr);
    ~TfrmSelfInfo() override;

    // The hall server's answer to the change.
    void profileAnswered(std::int32_t result);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* addLine(QFormLayout* form, const char* label, bool masked);
    void onOk();

    OwnUserRecord& user_;
    std::unique_ptr<ProfileChange> change_;
    QLineEdit* userId_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* oldPassword_ = nullptr;
    QLineEdit* newPassword_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
};

}  // namespace kiv
