#include "app/HallPage.h"

#include <QDesktopServices>
#include <QWebEngineProfile>

#include "app/RoomLinkScheme.h"

namespace kiv {
namespace {

// Links and forms are the user's; every other navigation is the page loading itself.
bool isUserNavigation(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeLinkClicked ||
           type == QWebEnginePage::NavigationTypeFormSubmitted;
}

bool isWebAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// What a hall page may load by itself: web addresses, a local page (tests, offline hall) and
// the browser's own empty documents.
bool isPageScheme(const QUrl& url) {
    return isWebAddress(url) || url.scheme() == QLatin1String("file") ||
           url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data");
}

}  // namespace

HallPage::HallPage(RoomLink roomLink, QObject* parent)
    : QWebEnginePage(parent), roomLink_(std::move(roomLink)) {
    QWebEngineProfile* shared = profile();
    if (shared->urlSchemeHandler(RoomLinkScheme::kName) == nullptr) {
        shared->installUrlSchemeHandler(RoomLinkScheme::kName, new RoomLinkScheme(shared));
    }
}

bool HallPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool) {
    const QByteArray address = url.toString(QUrl::FullyEncoded).toUtf8();
    if (roomLink_ && roomLink_(std::string_view(address.constData(), address.size()))) {
        return false;
    }
    if (!isUserNavigation(type)) return isPageScheme(url);
    if (isWebAddress(url)) QDesktopServices::openUrl(url);
    return false;
}

}  // namespace kiv
