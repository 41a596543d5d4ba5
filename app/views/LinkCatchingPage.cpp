#include "app/views/LinkCatchingPage.h"

namespace kiv {

LinkCatchingPage::LinkCatchingPage(QObject* parent) : QWebEnginePage(parent) {}

bool LinkCatchingPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                               bool isMainFrame) {
    if (type == NavigationTypeLinkClicked) {
        emit linkClicked(url);
        return false;
    }
    // The view's own loads of its shell document.
    return isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeOther);
}

}  // namespace kiv
