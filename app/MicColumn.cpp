#include "app/MicColumn.h"

#include <QGroupBox>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "app/SkinElement.h"
#include "app/texts.h"

namespace kiv {
namespace {

constexpr int kMicPanelHeight = 160;
constexpr int kControlPanelHeight = 90;
constexpr int kGapPx = 3;

}  // namespace

TMicColumn::TMicColumn(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(kWidthPx);
    setMaximumWidth(kWidthPx + 60);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kGapPx, kGapPx, kGapPx, kGapPx);
    layout->setSpacing(kGapPx);
    for (int mic = 1; mic <= kPublicMics; ++mic) {
        auto* panel = new QGroupBox(QString::number(mic) + fromUtf8(ui::kMicPanelSuffix), this);
        panel->setObjectName(QStringLiteral("micpanel"));
        panel->setMinimumHeight(kMicPanelHeight / 2);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(4, 4, 4, 4);
        inner->addWidget(skinnedFrame("atroom", panel));
        layout->addWidget(panel, 1);
    }
    QFrame* control = skinnedFrame("controlpanel", this);
    control->setMinimumHeight(kControlPanelHeight);
    layout->addWidget(control);
}

}  // namespace kiv
