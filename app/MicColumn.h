#pragma once

#include <QWidget>

namespace kiv {

// The right-hand column of the room window: the public mic panels stacked over the control
// panel.
class TMicColumn final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPublicMics = 3;
    static constexpr int kWidthPx = 196;

    explicit TMicColumn(QWidget* parent = nullptr);
};

}  // namespace kiv
