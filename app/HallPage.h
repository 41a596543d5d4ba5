#pragma once

#include <QWebEnginePage>

#include <functional>
#include <string_view>

namespace kiv {

// The hall page's navigation rules: our own loads of the page go ahead; a room link goes to the
// hall's logic and is never followed; any other link opens nothing inside the client, a web
// address opening in the system browser instead.
class HallPage final : public QWebEnginePage {
    Q_OBJECT

public:
    // True when the address was a room link.
    using RoomLink = std::function<bool(std::string_view address)>;

    HallPage(RoomLink roomLink, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    RoomLink roomLink_;
};

}  // namespace kiv
