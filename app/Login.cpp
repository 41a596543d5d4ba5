/*
 * Builds the login dialog and turns what is entered into an id and password digest in the caller's
 * user record. Each change of the id text looks up the password stored for that id, so code that
 * sets both boxes must set the id first. Login and guest entry fill the record and then accept the
 * dialog, while cancelling rejects it. Registration and account removal run from the links in the
 * form and leave the dialog open.
 */
#include "app/Login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"
#include "app/uRegister.h"
#include "protocol/OwnUserRecord.h"
#include "session/LoginInput.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "session/texts.h"

namespace kiv {
namespace {

constexpr int kDialogWidth = 380;

// The "#" target is only there to make the text a link: the label reports a click through
// linkActivated, and the caller connects what should happen. The text is inserted as rich text, so
// markup characters in it would be interpreted.
QLabel* linkLabel(const char* text, QWidget* parent) {
    auto* label =
        new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(text)), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

}  // namespace

// The loop, cipher, configuration and user record are kept by reference and must outlive the
// dialog.
TfrmLogin::TfrmLogin(EventLoop& loop, const TEncrypt& cipher, TkivChatCFG& cfg, OwnUserRecord& user,
                     QWidget* parent)
    : QDialog(parent), loop_(loop), cipher_(cipher), cfg_(cfg), user_(user) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QString::fromUtf8(ui::kLoginCaption));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);
    layout->addWidget(buildBanner());
    layout->addWidget(buildForm());
    layout->addWidget(buildButtons());
    setFixedWidth(kDialogWidth);
    // Comes after the form is built, because selecting an id fires onIdChanged, which writes to
    // the password box.
    fillRememberedIds();
}

QWidget* TfrmLogin::buildBanner() {
    auto* banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("toolpanel"));
    banner->setAlignment(Qt::AlignCenter);
    const QString picture = toPath(cfg_.programFolder() / "Picture" / "Resource" / "HallLogin.bmp");
    if (QFile::exists(picture)) {
        banner->setPixmap(QPixmap(picture));
    } else {
        // The length is passed along, so the title need not end in a null character.
        banner->setText(QString::fromUtf8(kProgramTitle.data(), kProgramTitle.size()));
        banner->setMinimumHeight(72);
        QFont font = banner->font();
        font.setPointSize(18);
        font.setBold(true);
        banner->setFont(font);
    }
    return banner;
}

QWidget* TfrmLogin::buildForm() {
    auto* form = new QWidget(this);
    auto* layout = new QFormLayout(form);
    layout->setContentsMargins(28, 6, 28, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);

    idBox_ = new QComboBox(form);
    idBox_->setObjectName(QStringLiteral("idBox"));
    idBox_->setEditable(true);
    // Pressing Enter on a typed id must not add it to the list, which shows the remembered ids
    // only.
    idBox_->setInsertPolicy(QComboBox::NoInsert);
    // Admits digits only but sets no length limit, so whether the number is a usable id is left to
    // parseUserId and checkLogin. The empty text passes too, which lets the user clear the box.
    idBox_->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), idBox_));
    // This signal covers typing, picking from the list and changes made by code, so the password
    // lookup follows all three.
    connect(idBox_, &QComboBox::currentTextChanged, this, &TfrmLogin::onIdChanged);
    layout->addRow(QString::fromUtf8(ui::kLoginIdLabel), idBox_);

    passwordBox_ = new QLineEdit(form);
    passwordBox_->setObjectName(QStringLiteral("passwordBox"));
    passwordBox_->setEchoMode(QLineEdit::Password);
    layout->addRow(QString::fromUtf8(ui::kLoginPasswordLabel), passwordBox_);

    auto* options = new QHBoxLayout;
    rememberBox_ = new QCheckBox(QString::fromUtf8(ui::kRememberPassword), form);
    rememberBox_->setChecked(cfg_.savePwd());
    options->addWidget(rememberBox_);
    options->addStretch();
    QLabel* apply = linkLabel(ui::kApplyForNumber, form);
    connect(apply, &QLabel::linkActivated, this, [this] { onApplyForNumber(); });
    options->addWidget(apply);
    QLabel* remove = linkLabel(ui::kDeleteUser, form);
    connect(remove, &QLabel::linkActivated, this, [this] { onDeleteUser(); });
    options->addWidget(remove);
    layout->addRow(QString(), options);
    return form;
}

QWidget* TfrmLogin::buildButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(28, 4, 28, 0);
    auto* guest = new QPushButton(QString::fromUtf8(ui::kGuestButton), row);
    guest->setObjectName(QStringLiteral("button"));
    // Buttons in a dialog are auto-default: one with the focus would take the Enter key. Turning
    // this off here and on the cancel button leaves Enter to the login button.
    guest->setAutoDefault(false);
    connect(guest, &QPushButton::clicked, this, &TfrmLogin::onGuest);
    auto* login = new QPushButton(QString::fromUtf8(ui::kLoginButton), row);
    login->setObjectName(QStringLiteral("button"));
    login->setDefault(true);
    connect(login, &QPushButton::clicked, this, &TfrmLogin::onLogin);
    auto* cancel = new QPushButton(QString::fromUtf8(ui::kCancelButton), row);
    cancel->setObjectName(QStringLiteral("button"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(guest);
    layout->addStretch();
    layout->addWidget(login);
    layout->addWidget(cancel);
    return row;
}

void TfrmLogin::fillRememberedIds() {
    // The order of the stored ids matters: the first one is selected, and its password is then
    // loaded through onIdChanged.
    for (const std::string& id : cfg_.loadLoginIds()) idBox_->addItem(fromUtf8(id));
    if (idBox_->count() > 0) idBox_->setCurrentIndex(0);
}

void TfrmLogin::fillIn(std::int32_t userId, const QString& password) {
    // Zero stands for a guest and leaves the id box as it is. The id goes in before the password
    // because changing it loads the stored password, which the next line must replace; an empty
    // argument thus clears the box. The focus then goes to the password box if it is empty,
    // otherwise to the id box.
    if (userId != 0) idBox_->setEditText(QString::number(userId));
    passwordBox_->setText(password);
    (password.isEmpty() ? static_cast<QWidget*>(passwordBox_) : idBox_)->setFocus();
}

void TfrmLogin::onIdChanged(const QString& text) {
    const auto userId = parseUserId(text.toStdString());
    // Text that is no id leaves the password box untouched. While 1234 is being typed, the lookup
    // runs for 1, 12, 123 and 1234 in turn, and each result replaces what the box held.
    if (!userId) return;
    passwordBox_->setText(fromUtf8(cfg_.loadPassword(*userId)));
}

void TfrmLogin::onLogin() {
    const LoginInput input =
        checkLogin(idBox_->currentText().toStdString(), passwordBox_->text().toStdString());
    if (input.error) {
        QMessageBox::information(this, QString::fromUtf8(ui::kNoteCaption), fromUtf8(*input.error));
        // Some errors keep the input so that it can be corrected; when the check asks for
        // clearing, the user starts again at the id box.
        if (input.clearBoxes) {
            idBox_->setEditText(QString());
            passwordBox_->clear();
            idBox_->setFocus();
        }
        return;
    }
    // The record must be complete before accept(), whose accepted signal can start the hall with
    // it at once.
    user_.userId = input.userId;
    user_.passwordDigest = input.passwordDigest;
    cfg_.rememberLoginChoice(rememberBox_->isChecked(), input.password);
    cfg_.saveSavePwd(rememberBox_->isChecked());
    accept();
}

void TfrmLogin::onGuest() {
    // A guest is an id of 0 with an empty digest. The configuration is not written, so the
    // remembered ids and the saved checkbox state stay as they were.
    user_.userId = 0;
    user_.passwordDigest.clear();
    accept();
}

void TfrmLogin::onDeleteUser() {
    const QString id = idBox_->currentText().trimmed();
    // An empty box names no account, so nothing is asked or deleted.
    if (id.isEmpty()) return;
    const auto answer = QMessageBox::question(this, QString::fromUtf8(ui::kNoteCaption),
                                              QString::fromUtf8(ui::kAskDeleteUser),
                                              QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
    deleteUserFolder(cfg_.programFolder(), id.toStdString());
    cfg_.removeLoginId(id.toStdString());
    // The id may have been typed and not be in the list; findText then gives -1 and there is no
    // entry to remove.
    const int index = idBox_->findText(id);
    if (index >= 0) idBox_->removeItem(index);
    // With the last id gone, both boxes are emptied so that nothing of the deleted account stays
    // on show.
    if (idBox_->count() == 0) {
        idBox_->setEditText(QString());
        passwordBox_->clear();
    } else {
        idBox_->setCurrentIndex(0);
    }
}

void TfrmLogin::onApplyForNumber() {
    // Registration gets a link of its own for as long as this call lasts. It is declared before
    // the dialog, so the dialog that uses it is destroyed first.
    UdpHallLink link(loop_, cipher_);
    link.open();
    TfrmRegister dialog(loop_, link, cfg_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The id is set first here as well: the lookup it triggers would otherwise overwrite the new
    // password.
    idBox_->setEditText(QString::number(dialog.newUserId()));
    passwordBox_->setText(dialog.password());
}

}  // namespace kiv
