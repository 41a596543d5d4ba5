/*
 * Declares the scheme to the web engine with path syntax, which has no host or port, and denies
 * the requests that reach the handler.
 */
#include "app/RoomLinkScheme.h"

#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace kiv {

void RoomLinkScheme::registerScheme() {
    QWebEngineUrlScheme scheme(kName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void RoomLinkScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

}  // namespace kiv
