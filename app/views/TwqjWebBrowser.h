#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <vector>

#include <QMenu>

namespace kiv {

// The binding to the browser control that every HTML view of the room builds on. It shows a
// local shell document that runs no page script and takes pictures only from local files;
// the program changes the document through scripts of its own, which wait until the shell
// has loaded. Body style properties set before that are only stored, and applied again to
// every new document.
class TwqjWebBrowser : public QWebEngineView {
    Q_OBJECT
public:
    explicit TwqjWebBrowser(QWidget* parent = nullptr);

    // A picture file shown as the body background; empty shows none.
    void setBackground(const QString& file);
    const QString& background() const { return background_; }
    // CSS colour of the body background.
    void setBgcolor(const QString& colour);
    const QString& bgcolor() const { return bgcolor_; }
    void setShowScrollBar(bool show);
    bool showScrollBar() const { return showScrollBar_; }
    // The menu offered on a right click; without one the control's own menu appears.
    void setPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* popupMenu() const { return popupMenu_; }
    // False: no context menu at all.
    void setShowPopMenu(bool show) { showPopMenu_ = show; }
    // True: F5 loads a new, empty document.
    void setEnableRefresh(bool enable) { enableRefresh_ = enable; }

    void clearView();
    void copySelection();
    void selectAllText();
    void scrollToBottom();

    // True once the shell document has loaded.
    bool isReady() const { return ready_; }
    // Sends the queued scripts now, without waiting for the one in flight; for a reader of the
    // document that goes round this view (page()->runJavaScript).
    void flushScripts();
    // True while a batch of queued scripts is in the renderer: a script queued now waits for it.
    bool batchInFlight() const { return batchInFlight_; }

signals:
    // Just before popupMenu() is shown.
    void beforeShowPopupMenu(kiv::TwqjWebBrowser* sender);
    // A link in the document was clicked; it is not followed.
    void linkClicked(const QUrl& address);
    // A new document is prepared and every waiting script has run.
    void documentReady();
    // The renderer has run a batch of queued scripts (and laid the document out, if the batch
    // scrolled).
    void batchDone();

protected:
    // Runs in the program's own script world, after the shell has loaded. Queued scripts go
    // first, so the document sees everything in the order it was asked for.
    void runScript(const QString& script);
    // For frequent small changes (lines): while an earlier batch is still in the renderer,
    // scripts are queued and then sent together as one, scrolling to the end once if any of
    // them asked to; with nothing in flight a script goes at once. So a burst costs the
    // renderer one script and one layout per round trip instead of one per line.
    void queueScript(const QString& script, bool scrollAfter);
    // Drops what is queued: the next queued script empties the document anyway.
    void discardQueuedScripts();
    // Called for every new document after the body is prepared.
    virtual void prepareDocument() {}
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void loadShell();
    void onLoadFinished(bool ok);
    void applyBodyStyle();

    QString background_;
    QString bgcolor_ = QStringLiteral("#FFFFFF");
    QPointer<QMenu> popupMenu_;
    bool showPopMenu_ = true;
    bool showScrollBar_ = true;
    bool enableRefresh_ = true;
    void sendQueued();

    bool ready_ = false;
    std::vector<QString> waiting_;
    QString queued_;
    bool scrollQueued_ = false;
    bool batchInFlight_ = false;
};

}  // namespace kiv
