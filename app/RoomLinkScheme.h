#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace kiv {

// The "kivroomid:" scheme of the hall page's room links. Registered, a room link is an
// ordinary navigation that reaches the page's acceptNavigationRequest; an unknown scheme would
// go to the desktop's protocol handlers without asking. Nothing is ever loaded from it.
class RoomLinkScheme final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    static constexpr char kName[] = "kivroomid";

    // Before the application object exists.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace kiv
