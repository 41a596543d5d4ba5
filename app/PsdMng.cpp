/*
 * Builds a small password dialog for one room and hands the typed text to a callback. Return in
 * the field and the OK button both lead to onOk, which calls the callback with the room id and
 * then closes the dialog; Cancel closes it without a call.
 */
#include "app/PsdMng.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/texts.h"

namespace kiv {

TPasswordMng::TPasswordMng(std::int32_t roomId, Confirmed confirmed, QWidget* parent)
    : QDialog(parent), roomId_(roomId), confirmed_(std::move(confirmed)) {
    setObjectName(QStringLiteral("PasswordMng"));
    setWindowTitle(QString::fromUtf8(ui::kPasswordMngCaption));
    // Closing deletes the dialog, so it must be created with new and its pointer not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QString::fromUtf8(ui::kEnterRoomPassword), this));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    connect(password_, &QLineEdit::returnPressed, this, &TPasswordMng::onOk);
    layout->addWidget(password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QString::fromUtf8(ui::kOkButton), this);
    ok->setObjectName(QStringLiteral("button"));
    // As an auto-default button, OK would also be clicked by Return in the field, and onOk would
    // run twice.
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TPasswordMng::onOk);
    auto* cancel = new QPushButton(QString::fromUtf8(ui::kCancelButton), this);
    cancel->setObjectName(QStringLiteral("button"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setFixedWidth(300);
    password_->setFocus();
}

void TPasswordMng::onOk() {
    // An empty password is passed on too; without a callback the dialog just closes.
    if (confirmed_) confirmed_(roomId_, password_->text());
    accept();
}

}  // namespace kiv
