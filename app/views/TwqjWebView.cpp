#include "app/views/TwqjWebView.h"

#include <QFileInfo>

#include "app/views/JsString.h"

namespace kiv {

TwqjWebView::TwqjWebView(QWidget* parent) : TwqjWebBrowser(parent) {
    setEnableRefresh(false);
}

void TwqjWebView::setCssFile(const QString& file) {
    if (!QFileInfo(file).isFile()) return;
    cssFile_ = file;
    if (isReady()) loadCssFile();
}

void TwqjWebView::prepareDocument() {
    if (!cssFile_.isEmpty()) loadCssFile();
}

void TwqjWebView::loadCssFile() {
    const QString address = QString::fromLatin1(QUrl::fromLocalFile(cssFile_).toEncoded());
    runScript(QStringLiteral("(function(){var l=document.createElement('link');l.rel='stylesheet';"
                             "l.href=%1;document.head.appendChild(l);})()")
                  .arg(jsStringLiteral(address)));
}

void TwqjWebView::appendHtml(std::string_view markup, bool scroll) {
    if (rows_.countAppend()) clearView();
    const QString text = QString::fromUtf8(markup.data(), static_cast<qsizetype>(markup.size()));
    runScript(QStringLiteral("document.body.insertAdjacentHTML('beforeend',%1);")
                  .arg(jsStringLiteral(text)));
    if (scroll) scrollToBottom();
}

}  // namespace kiv
