#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kiv {

class EventLoop;
class HallLink;
class Registration;
class Timer;
class TkivChatCFG;

// The registration dialog: the form, then one registration attempt per hall server. Ends with
// OK and the new user id once a hall server registered the user.
class TfrmRegister final : public QDialog {
    Q_OBJECT

public:
    TfrmRegister(EventLoop& loop, HallLink& link, const TkivChatCFG& cfg,
                 QWidget* parent = nullptr);
    ~TfrmRegister() override;

    std::int32_t newUserId() const { return newUserId_; }
    QString password() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* addLine(QFormLayout* form, const char* label, int maxLength);
    void fillHeads(const TkivChatCFG& cfg);
    void onRegister();
    void onFinished(std::optional<std::int32_t> newUserId, const std::string& message);
    void takeAnswers();

    HallLink& link_;
    std::unique_ptr<Registration> registration_;
    std::unique_ptr<Timer> answerPoll_;  // the hall link queues answers; this takes them
    std::int32_t newUserId_ = 0;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* age_ = nullptr;
    QComboBox* sex_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirmation_ = nullptr;
    QComboBox* head_ = nullptr;
    QLineEdit* country_ = nullptr;
    QLineEdit* province_ = nullptr;
    QLineEdit* telephone_ = nullptr;
    QLineEdit* mobile_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* qq_ = nullptr;
    QPlainTextEdit* introduction_ = nullptr;
    QPushButton* registerButton_ = nullptr;
};

}  // namespace kiv
