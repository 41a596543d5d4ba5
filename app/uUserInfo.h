#pragma once

#include <QDialog>

#include <cstdint>

class QFormLayout;
class QLabel;
class QLineEdit;

namespace kiv {

struct MemberInfo;

// The information window of one room member, filled from the room server's answer. Contact
// fields exist but nothing fills them.
class TfrmUserInfo final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmUserInfo(QWidget* parent = nullptr);

    void fill(const MemberInfo& info);
    // 0 until filled.
    std::int32_t userId() const { return userId_; }

private:
    QWidget* buildBasicTab();
    QWidget* buildContactTab();
    QLineEdit* addField(QFormLayout* form, const char* label, const char* objectName);

    std::int32_t userId_ = 0;
    QLineEdit* userIdField_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* sex_ = nullptr;
    QLineEdit* age_ = nullptr;
    QLineEdit* level_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace kiv
