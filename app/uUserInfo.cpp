/*
 * Shows the details of one member in two tabs of read-only fields. The constructor builds both
 * tabs and keeps pointers to the fields that change; fill() later copies a member record into them
 * and remembers the user id.
 */
#include "app/uUserInfo.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/texts.h"
#include "protocol/MemberInfo.h"
#include "room/texts.h"

namespace kiv {

TfrmUserInfo::TfrmUserInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUserInfo"));
    setWindowTitle(QString::fromUtf8(ui::kUserInfoCaption));
    // The window deletes itself when closed, so pointers to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    auto* tabs = new QTabWidget(this);
    // Building the tabs sets the field pointers that fill() uses without a null test, so both have
    // to be built before the first fill().
    tabs->addTab(buildBasicTab(), QString::fromUtf8(ui::kUserInfoBasicTab));
    tabs->addTab(buildContactTab(), QString::fromUtf8(ui::kUserInfoContactTab));
    layout->addWidget(tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* update = new QPushButton(QString::fromUtf8(ui::kUpdateButton), this);
    update->setObjectName(QStringLiteral("button"));
    auto* close = new QPushButton(QString::fromUtf8(ui::kCloseButton), this);
    close->setObjectName(QStringLiteral("button"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(update);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setFixedWidth(320);
}

// The form is installed on the tab as it is created, which addField() depends on to find the
// parent for its fields.
QWidget* TfrmUserInfo::buildBasicTab() {
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    userIdField_ = addField(form, ui::kUserNumberLabel, "userid");
    nickname_ = addField(form, ui::kNicknameLabel, "nickname");
    // The information record carries no score: a fixed 0 would be wrong for most members, so
    // the window shows the level the record does carry instead.
    sex_ = addField(form, ui::kSexLabel, "sex");
    age_ = addField(form, ui::kAgeLabel, "age");
    level_ = addField(form, ui::kLevelLabel, "level");
    return tab;
}

QWidget* TfrmUserInfo::buildContactTab() {
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    // The six rows share one object name, so a style rule for "contact" reaches them all, but a
    // lookup by that name cannot tell them apart.
    for (const char* label : {ui::kCountryLabel, ui::kProvinceLabel, ui::kTelephoneLabel,
                              ui::kMobileLabel, ui::kEmailLabel, ui::kQqLabel}) {
        addField(form, label, "contact");
    }
    // Added without a label, so it spans both columns; it stays empty until fill() meets a record
    // marked as not public.
    note_ = new QLabel(tab);
    note_->setObjectName(QStringLiteral("note"));
    form->addRow(note_);
    return tab;
}

// Takes the parent from the form, so the form must already belong to a widget; otherwise the field
// would be created without a parent.
QLineEdit* TfrmUserInfo::addField(QFormLayout* form, const char* label, const char* objectName) {
    auto* field = new QLineEdit(form->parentWidget());
    field->setObjectName(QString::fromLatin1(objectName));
    field->setReadOnly(true);
    form->addRow(QString::fromUtf8(label), field);
    return field;
}

// Can be called again for a newer answer: each value is overwritten, and the note is set to an
// empty text for a public record so that an earlier notice disappears.
void TfrmUserInfo::fill(const MemberInfo& info) {
    userId_ = info.userId;
    userIdField_->setText(QString::number(info.userId));
    nickname_->setText(fromUtf8(info.nickname));
    sex_->setText(fromUtf8(sexText(info.sex)));
    age_->setText(QString::number(info.age));
    level_->setText(fromUtf8(info.levelText));
    note_->setText(info.notPublic ? QString::fromUtf8(ui::kUserInfoNotPublic) : QString());
}

}  // namespace kiv
