/*
 * Keeps a local shell document in a web view and changes it only through injected scripts. Until
 * the shell has loaded, scripts collect in waiting_; afterwards runScript() sends them directly,
 * while queueScript() gathers small ones in queued_ as long as a batch is unanswered. Each reload
 * resets this state, and onLoadFinished() then restores the body style, lets the subclass prepare
 * the document and replays what waited.
 */
#include "app/views/TwqjWebBrowser.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <utility>

#include "app/views/JsString.h"
#include "app/views/LinkCatchingPage.h"

namespace kiv {

namespace {

// No page script at all, pictures and style sheets only from local files, inline styles for
// the line markup's font tags.
constexpr char kShell[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "img-src file:; style-src file: 'unsafe-inline'; font-src file:\">"
    "</head><body></body></html>";

// Full encoding leaves plain ASCII, with quotes and spaces as percent escapes, so a file name
// cannot end the quoted CSS address.
QString cssUrl(const QString& file) {
    return QStringLiteral("url(\"%1\")")
        .arg(QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded(QUrl::FullyEncoded)));
}

}  // namespace

TwqjWebBrowser::TwqjWebBrowser(QWidget* parent) : QWebEngineView(parent) {
    auto* page = new LinkCatchingPage(this);
    // This turns off scripts in the page's main world only; the view's own scripts run in the
    // application world and still work.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    setPage(page);
    connect(page, &LinkCatchingPage::linkClicked, this, &TwqjWebBrowser::linkClicked);
    // A refused link click also ends in loadFinished(false); only a loaded shell counts.
    connect(this, &QWebEngineView::loadFinished, this, &TwqjWebBrowser::onLoadFinished);
    auto* refresh = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to the view that has the focus, itself or through a child, so several views in one
    // window do not compete for the key.
    refresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] {
        if (enableRefresh_) loadShell();
    });
    loadShell();
}

void TwqjWebBrowser::loadShell() {
    ready_ = false;
    batchInFlight_ = false;  // its answer belongs to the old document
    // Qt loads external objects such as local pictures only when the base address is not empty.
    setHtml(QString::fromLatin1(kShell), QUrl(QStringLiteral("file:///")));
}

void TwqjWebBrowser::onLoadFinished(bool ok) {
    if (!ok || ready_) return;
    // Must be set before the calls below, or runScript() would put their scripts into waiting_
    // instead of running them.
    ready_ = true;
    runScript(
        QStringLiteral("(function(){var s=document.body.style;s.borderStyle='none';s.margin='2px';"
                       "s.wordBreak='break-all';s.overflowWrap='break-word';})()"));
    applyBodyStyle();
    prepareDocument();
    std::vector<QString> waiting;
    waiting.swap(waiting_);
    for (const QString& script : waiting) runScript(script);
    emit documentReady();
}

void TwqjWebBrowser::runScript(const QString& script) {
    // Sending the queued scripts first keeps the order of requests, whichever of the two ways they
    // came in.
    sendQueued();
    if (!ready_) {
        waiting_.push_back(script);
        return;
    }
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void TwqjWebBrowser::queueScript(const QString& script, bool scrollAfter) {
    // Scripts are joined without a separator, so each must end its own last statement. If eleven
    // lines arrive in a burst, the first is sent at once and the other ten go out as one script
    // when its answer comes.
    queued_ += script;
    scrollQueued_ = scrollQueued_ || scrollAfter;
    if (!batchInFlight_) sendQueued();
}

void TwqjWebBrowser::discardQueuedScripts() {
    queued_.clear();
    scrollQueued_ = false;
}

void TwqjWebBrowser::flushScripts() {
    sendQueued();
}

void TwqjWebBrowser::sendQueued() {
    if (queued_.isEmpty()) return;
    QString script = std::move(queued_);
    queued_.clear();
    if (std::exchange(scrollQueued_, false))
        script += QStringLiteral("window.scrollTo(0,document.body.scrollHeight);");
    // A batch that has to wait gets no answer yet, so it is not marked as in flight.
    if (!ready_) {
        waiting_.push_back(script);
        return;
    }
    batchInFlight_ = true;
    // The answer arrives later, when the view may be gone, hence the guarded pointer. It is tested
    // again after the signal because a slot may delete the view. The flag is cleared first, so
    // that a script queued by a slot goes out at once.
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [self = QPointer<TwqjWebBrowser>(this)](const QVariant&) {
                              if (!self) return;
                              self->batchInFlight_ = false;
                              emit self->batchDone();
                              if (self) self->sendQueued();
                          });
}

void TwqjWebBrowser::applyBodyStyle() {
    if (!ready_) return;
    const QString image = background_.isEmpty() ? QStringLiteral("none") : cssUrl(background_);
    // All values go into one arg() call: with chained calls, a percent escape in the picture's
    // address could be mistaken for a place marker.
    runScript(QStringLiteral("(function(){var s=document.body.style;s.backgroundColor=%1;"
                             "s.backgroundImage=%2;s.overflow=%3;})()")
                  .arg(jsStringLiteral(bgcolor_), jsStringLiteral(image),
                       jsStringLiteral(showScrollBar_ ? QStringLiteral("auto")
                                                      : QStringLiteral("hidden"))));
}

void TwqjWebBrowser::setBackground(const QString& file) {
    background_ = file;
    applyBodyStyle();
}

void TwqjWebBrowser::setBgcolor(const QString& colour) {
    bgcolor_ = colour;
    applyBodyStyle();
}

void TwqjWebBrowser::setShowScrollBar(bool show) {
    showScrollBar_ = show;
    applyBodyStyle();
}

// Lines still queued are sent before this script and so are removed too; the body and its style
// remain.
void TwqjWebBrowser::clearView() {
    runScript(QStringLiteral("document.body.textContent='';"));
}

void TwqjWebBrowser::copySelection() {
    triggerPageAction(QWebEnginePage::Copy);
}

void TwqjWebBrowser::selectAllText() {
    triggerPageAction(QWebEnginePage::SelectAll);
}

void TwqjWebBrowser::scrollToBottom() {
    runScript(QStringLiteral("window.scrollTo(0,document.body.scrollHeight);"));
}

// Accepting the event without a menu keeps it from passing to the parent widget. The menu pointer
// becomes null when the menu is deleted, which brings back the control's own menu.
void TwqjWebBrowser::contextMenuEvent(QContextMenuEvent* event) {
    if (!showPopMenu_) {
        event->accept();
        return;
    }
    if (popupMenu_ == nullptr) {
        QWebEngineView::contextMenuEvent(event);
        return;
    }
    // Emitted before the menu opens, so directly connected slots can still adjust its entries;
    // popup() does not wait for a choice.
    emit beforeShowPopupMenu(this);
    popupMenu_->popup(event->globalPos());
    event->accept();
}

}  // namespace kiv
