/*
 * Lets the user change the nickname and the login password in a window of its own. The fields are
 * loaded from the shared user record on showing, OK hands them to ProfileChange, and the request
 * leaves through the send callback. The window then stays open until profileAnswered() delivers
 * the result, which closes it on success.
 */
#include "app/uSelfInfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"
#include "protocol/OwnUserRecord.h"
#include "session/ProfileChange.h"

namespace kiv {

// The user record is kept by reference, here and for reading in showEvent(), so it must outlive
// the window. Qt::Window makes this a separate window even when it has a parent.
TfrmSelfInfo::TfrmSelfInfo(OwnUserRecord& user, Send send, QWidget* parent)
    : QWidget(parent, Qt::Window),
      user_(user),
      change_(std::make_unique<ProfileChange>(user, std::move(send))) {
    setObjectName(QStringLiteral("frmSelfInfo"));
    setWindowTitle(QString::fromUtf8(ui::kSelfInfoCaption));
    // Closing destroys the object, by Cancel as well as after a successful change, so a holder of
    // a pointer to it has to notice that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 14);
    layout->setSpacing(10);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(8);
    userId_ = addLine(form, ui::kUserNumberLabel, false);
    // Shown for information only; onOk() does not pass it on.
    userId_->setReadOnly(true);
    nickname_ = addLine(form, ui::kSelfNicknameLabel, false);
    nickname_->setMaxLength(static_cast<int>(OwnUserRecord::kNicknameMax));
    oldPassword_ = addLine(form, ui::kOldPasswordLabel, true);
    newPassword_ = addLine(form, ui::kNewPasswordLabel, true);
    confirmation_ = addLine(form, ui::kConfirmNewPasswordLabel, true);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QString::fromUtf8(ui::kRefreshNote), this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QString::fromUtf8(ui::kOkButton), this);
    ok->setObjectName(QStringLiteral("button"));
    connect(ok, &QPushButton::clicked, this, &TfrmSelfInfo::onOk);
    auto* cancel = new QPushButton(QString::fromUtf8(ui::kCancelButton), this);
    cancel->setObjectName(QStringLiteral("button"));
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setFixedWidth(320);
}

// Needs the complete ProfileChange, which the header only declares.
TfrmSelfInfo::~TfrmSelfInfo() = default;

QLineEdit* TfrmSelfInfo::addLine(QFormLayout* form, const char* label, bool masked) {
    auto* line = new QLineEdit(this);
    if (masked) line->setEchoMode(QLineEdit::Password);
    form->addRow(QString::fromUtf8(label), line);
    return line;
}

// Reads the record anew, so a nickname changed since the last showing appears, and no typed
// password survives from one showing to the next.
void TfrmSelfInfo::showEvent(QShowEvent* event) {
    userId_->setText(QString::number(user_.userId));
    nickname_->setText(fromUtf8(user_.nickname));
    oldPassword_->clear();
    newPassword_->clear();
    confirmation_->clear();
    QWidget::showEvent(event);
}

// No error text means that the input was accepted, not that the change has happened; success is
// reported only by profileAnswered().
void TfrmSelfInfo::onOk() {
    const auto error =
        change_->confirm(toUtf8(nickname_->text()), toUtf8(oldPassword_->text()),
                         toUtf8(newPassword_->text()), toUtf8(confirmation_->text()));
    if (error) QMessageBox::warning(this, QString::fromUtf8(ui::kNoteCaption), fromUtf8(*error));
}

void TfrmSelfInfo::profileAnswered(std::int32_t result) {
    const ProfileChange::Outcome outcome = change_->answered(result);
    const QString caption = QString::fromUtf8(ui::kNoteCaption);
    // The window stays open with its input after a refusal, so the user can correct it and press
    // OK again.
    if (!outcome.changed) {
        QMessageBox::critical(this, caption, fromUtf8(outcome.text));
        return;
    }
    QMessageBox::information(this, caption, fromUtf8(outcome.text));
    close();
}

}  // namespace kiv
