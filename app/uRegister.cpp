/*
 * Collects a new user's details in a modal form and passes them to Registration, which sends its
 * records through the hall link. Answers come back by polling: a timer empties the link's queue
 * and forwards the register answers, and Registration reports the result through a callback. A
 * failure leaves the form open for another try, while a success stores the new user id and closes
 * the dialog as accepted. The caller can then read the id and the password from the dialog.
 */
#include "app/uRegister.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"
#include "foundation/TextUtils.h"
#include "foundation/Timer.h"
#include "protocol/Commands.h"
#include "session/HallLink.h"
#include "session/Registration.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

// The text limits count QString characters, not the UTF-8 bytes that end up in the record.
constexpr int kNicknameMax = 30;
constexpr int kIntroductionMax = 250;
constexpr std::uint32_t kAnswerPollMs = 100;

}  // namespace

// The link is held by reference and must outlive the dialog. The poll timer is declared after
// registration_, so it is destroyed first and cannot call into a Registration that is gone.
TfrmRegister::TfrmRegister(EventLoop& loop, HallLink& link, const TkivChatCFG& cfg, QWidget* parent)
    : QDialog(parent),
      link_(link),
      registration_(std::make_unique<Registration>(
          loop, cfg.hallServers(), cfg.portHall(),
          [&link](std::span<const std::uint8_t> record, std::uint32_t address, std::uint16_t port) {
              link.send(record, address, port);
          },
          [this](const Registration::Outcome& outcome) {
              onFinished(outcome.newUserId, outcome.message);
          },
          adapterAddress)),
      answerPoll_(std::make_unique<Timer>(loop, [this] { takeAnswers(); })) {
    answerPoll_->start(kAnswerPollMs);
    setObjectName(QStringLiteral("frmRegister"));
    setWindowTitle(QString::fromUtf8(ui::kRegisterCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(7);
    nickname_ = addLine(form, ui::kNicknameLabel, kNicknameMax);
    age_ = addLine(form, ui::kAgeLabel, 2);
    // Accepts nothing or one or two digits, so "7" and "42" can be typed but "4a" cannot. The
    // field is the validator's parent because setValidator() does not take ownership.
    age_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), age_));
    sex_ = new QComboBox(this);
    // The order matters: the index of the chosen entry is what goes into the record, 0 for the
    // first and 1 for the second.
    sex_->addItems({QString::fromUtf8(ui::kMale), QString::fromUtf8(ui::kFemale)});
    form->addRow(QString::fromUtf8(ui::kSexLabel), sex_);
    password_ = addLine(form, ui::kPasswordLabel, 0);
    password_->setEchoMode(QLineEdit::Password);
    confirmation_ = addLine(form, ui::kConfirmPasswordLabel, 0);
    confirmation_->setEchoMode(QLineEdit::Password);
    head_ = new QComboBox(this);
    form->addRow(QString::fromUtf8(ui::kHeadLabel), head_);
    fillHeads(cfg);
    country_ = addLine(form, ui::kCountryLabel, 50);
    province_ = addLine(form, ui::kProvinceLabel, 50);
    telephone_ = addLine(form, ui::kTelephoneLabel, 30);
    mobile_ = addLine(form, ui::kMobileLabel, 30);
    email_ = addLine(form, ui::kEmailLabel, 50);
    qq_ = addLine(form, ui::kQqLabel, 30);
    introduction_ = new QPlainTextEdit(this);
    introduction_->setFixedHeight(64);
    form->addRow(QString::fromUtf8(ui::kIntroductionLabel), introduction_);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    registerButton_ = new QPushButton(QString::fromUtf8(ui::kRegisterButton), this);
    registerButton_->setObjectName(QStringLiteral("button"));
    registerButton_->setDefault(true);
    connect(registerButton_, &QPushButton::clicked, this, &TfrmRegister::onRegister);
    auto* cancel = new QPushButton(QString::fromUtf8(ui::kCancelButton), this);
    cancel->setObjectName(QStringLiteral("button"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(registerButton_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    setFixedWidth(400);
}

// Defined here because the header only declares Registration and Timer, and unique_ptr needs the
// complete types to delete them.
TfrmRegister::~TfrmRegister() = default;

// A maxLength of 0 leaves Qt's own default limit in place. The dialog itself must be the parent of
// the line, since showEvent() clears only its direct children.
QLineEdit* TfrmRegister::addLine(QFormLayout* form, const char* label, int maxLength) {
    auto* line = new QLineEdit(this);
    if (maxLength > 0) line->setMaxLength(maxLength);
    form->addRow(QString::fromUtf8(label), line);
    return line;
}

// The head pictures are one strip of squares; without it only the first index is offered.
void TfrmRegister::fillHeads(const TkivChatCFG& cfg) {
    const QPixmap strip(toPath(cfg.programFolder() / "Picture" / "ImgsHead16.bmp"));
    // The height gives the side of a square: a strip of 320 by 16 holds 20 heads. A picture that
    // fails to load has height 0, which must not reach the division.
    const int side = strip.height();
    const int count = side > 0 ? strip.width() / side : 0;
    for (int i = 0; i < count; ++i) {
        // The label counts from 1 but the item data from 0: the third head of a 16-pixel strip is
        // cut at x = 32, reads "3" and carries 2, the value sent as headIndex.
        head_->addItem(QIcon(strip.copy(i * side, 0, side, side)), QString::number(i + 1), i);
    }
    if (count == 0) head_->addItem(QStringLiteral("1"), 0);
    head_->setCurrentIndex(0);
}

QString TfrmRegister::password() const {
    return password_->text();
}

// Every showing starts with empty text fields, so password() must be read before the dialog is
// shown again. The parent test spares line edits that sit inside other child widgets; the combo
// boxes keep their choice.
void TfrmRegister::showEvent(QShowEvent* event) {
    for (QLineEdit* line : findChildren<QLineEdit*>()) {
        if (line->parent() == this) line->clear();
    }
    introduction_->clear();
    QDialog::showEvent(event);
}

void TfrmRegister::onRegister() {
    Registration::Form form;
    RegistrationRecord& record = form.record;
    record.nickname = toUtf8(nickname_->text());
    record.headIndex = static_cast<std::int16_t>(head_->currentData().toInt());
    record.sex = static_cast<std::int16_t>(sex_->currentIndex());
    record.country = toUtf8(country_->text());
    record.province = toUtf8(province_->text());
    record.telephone = toUtf8(telephone_->text());
    record.mobile = toUtf8(mobile_->text());
    record.email = toUtf8(email_->text());
    record.qq = toUtf8(qq_->text());
    // QPlainTextEdit has no length limit of its own, so the text is cut here, before conversion:
    // 300 characters become 250, which may still be more than 250 bytes in UTF-8.
    record.introduction = toUtf8(introduction_->toPlainText().left(kIntroductionMax));
    form.age = toUtf8(age_->text());
    form.password = toUtf8(password_->text());
    form.confirmation = toUtf8(confirmation_->text());
    // An error text means that the form was refused; the button stays enabled and the input stays
    // in place to be corrected.
    if (const auto error = registration_->start(form)) {
        QMessageBox::information(this, QString::fromUtf8(ui::kNoteCaption), fromUtf8(*error));
        return;
    }
    // Blocks a second attempt while one is running; onFinished() enables the button again after a
    // failure.
    registerButton_->setEnabled(false);
}

// Empties the whole queue on each call. Records with another command are dropped, so nothing else
// can rely on reading them from this link while the dialog polls it.
void TfrmRegister::takeAnswers() {
    while (const auto inbound = link_.takeRecord()) {
        if (recordCommand(inbound->record) == cmd::kRegisterAnswer)
            registration_->answered(inbound->record);
    }
}

// Called by Registration with the final result; no id means failure. The id is stored before
// accept(), so it is already there when the caller sees the dialog end.
void TfrmRegister::onFinished(std::optional<std::int32_t> newUserId, const std::string& message) {
    QMessageBox::information(this, QString::fromUtf8(ui::kNoteCaption), fromUtf8(message));
    if (!newUserId) {
        registerButton_->setEnabled(true);
        return;
    }
    newUserId_ = *newUserId;
    accept();
}

}  // namespace kiv
