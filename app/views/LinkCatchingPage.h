#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace kiv {

// The page of every view: only the view's own loads go through. Clicked links are handed to
// the view and never followed, so network markup can neither replace the document nor send
// the user anywhere; forms and every other navigation are refused outright.
class LinkCatchingPage final : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LinkCatchingPage(QObject* parent = nullptr);

signals:
    void linkClicked(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

}  // namespace kiv
