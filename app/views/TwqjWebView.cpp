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

void TwqjWebView::setSkinCssFile(const QString& file) {
    const QString taken = QFileInfo(file).isFile() ? file : QString();
    if (taken == skinCssFile_) return;
    skinCssFile_ = taken;
    if (isReady()) loadSkinCssFile();
}

void TwqjWebView::prepareDocument() {
    if (!cssFile_.isEmpty()) loadCssFile();
    if (!skinCssFile_.isEmpty()) loadSkinCssFile();
}

void TwqjWebView::loadCssFile() {
    const QString address = QString::fromLatin1(QUrl::fromLocalFile(cssFile_).toEncoded());
    runScript(QStringLiteral("(function(){var l=document.createElement('link');l.rel='stylesheet';"
                             "l.href=%1;document.head.appendChild(l);})()")
                  .arg(jsStringLiteral(address)));
}

// One link, kept last in the head so that the skin wins over the view's own sheet.
void TwqjWebView::loadSkinCssFile() {
    const QString address =
        skinCssFile_.isEmpty() ? QString()
                               : QString::fromLatin1(QUrl::fromLocalFile(skinCssFile_).toEncoded());
    runScript(QStringLiteral("(function(){var l=document.getElementById('kivskin');if(l)l.remove();"
                             "if(!%1)return;l=document.createElement('link');l.id='kivskin';"
                             "l.rel='stylesheet';l.href=%1;document.head.appendChild(l);})()")
                  .arg(jsStringLiteral(address)));
}

// Emptying the view when the row limit says so, the insert and the scroll travel to the
// renderer together, with the other lines of the same batch. Emptying through textContent
// skips the fragment parse that clearing innerHTML costs on top of dropping the rows.
void TwqjWebView::appendHtml(std::string_view markup, bool scroll) {
    const QString text = QString::fromUtf8(markup.data(), static_cast<qsizetype>(markup.size()));
    QString script;
    if (rows_.countAppend()) {
        discardQueuedScripts();
        script = QStringLiteral("document.body.textContent='';");
    }
    script += QStringLiteral("document.body.insertAdjacentHTML('beforeend',%1);")
                  .arg(jsStringLiteral(text));
    queueScript(script, scroll);
}

}  // namespace kiv
