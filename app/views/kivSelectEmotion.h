#pragma once

#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include <cstddef>
#include <vector>

#include "chat/Emotion.h"
#include "chat/EmotionPickerLayout.h"

namespace kiv {

// The emoticon picker: one tab per offered group, pages of 15 x 6 cells, an outline on the
// hovered cell and a preview of its animated picture that keeps clear of the cell. Closes on
// a choice, on its close button and when it loses the focus; deletes itself on closing.
class TfrmSelectEmotion : public QWidget {
    Q_OBJECT
public:
    // Where the grid sits in the window.
    inline static constexpr int kGridLeftPx = 4;
    inline static constexpr int kGridTopPx = 30;

    TfrmSelectEmotion(const TEmotion& emotion, QWidget* owner);

    // Shows the window at a screen point, moved back onto the screen if it would run off.
    void showAt(QPoint at);
    const TEmotionInfo& emotionInfo() const { return emotionInfo_; }
    const EmotionPickerLayout& layout() const { return layout_; }
    QTabBar& tabs() { return tabs_; }
    QWidget& preview() { return preview_; }
    QLabel& pageLabel() { return pageLabel_; }

signals:
    void selectEmotion(const kiv::TEmotionInfo& info);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void selectTab(int tab);
    void drawStrip();
    void showPage();
    void hoverAt(QPoint point);
    void showPreview();
    const TEmotionGroup& group() const;

    const TEmotion& emotion_;
    std::vector<std::size_t> offered_;
    EmotionPickerLayout layout_;
    TEmotionInfo emotionInfo_;
    QPixmap strip_;
    QTabBar tabs_;
    QLabel pageLabel_;
    QPushButton previous_;
    QPushButton next_;
    QPushButton close_;
    QWidget preview_;
    QLabel previewPicture_;
    QLabel previewTip_;
    QMovie previewMovie_;
};

}  // namespace kiv
