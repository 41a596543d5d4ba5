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

signals:
    // Just before popupMenu() is shown.
    void beforeShowPopupMenu(kiv::TwqjWebBrowser* sender);
    // A link in the document was clicked; it is not followed.
    void linkClicked(const QUrl& address);
    // A new document is prepared and every waiting script has run.
    void documentReady();

protected:
    // Runs in the program's own script world, after the shell has loaded.
    void runScript(const QString& script);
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
    bool ready_ = false;
    std::vector<QString> waiting_;
};

}  // namespace kiv
