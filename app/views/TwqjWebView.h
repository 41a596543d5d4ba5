#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "app/views/TwqjWebBrowser.h"
#include "chat/RowLimit.h"

namespace kiv {

// An append-only view: markup goes in at the end of the body, and the view empties itself
// when its append limit is reached, so the document never holds a long history.
class TwqjWebView : public TwqjWebBrowser {
    Q_OBJECT
public:
    explicit TwqjWebView(QWidget* parent = nullptr);

    // Taken only if the file exists; loaded into every new document.
    void setCssFile(const QString& file);
    const QString& cssFile() const { return cssFile_; }
    // The skin's sheet, laid over the view's own and replaced when the skin changes; empty:
    // none. Taken only if the file exists.
    void setSkinCssFile(const QString& file);
    // 0 (or less) means unlimited.
    void setMaxRow(std::int32_t maxRow) { rows_.setMaxRow(maxRow); }
    std::int32_t maxRow() const { return rows_.maxRow(); }
    std::int32_t rowCount() const { return rows_.rowCount(); }

    // One entry, however many lines the markup holds. Entries that come while the renderer is
    // busy with the previous batch go in together with one scroll.
    void appendHtml(std::string_view markup, bool scroll);

protected:
    void prepareDocument() override;

private:
    void loadCssFile();
    void loadSkinCssFile();

    QString cssFile_;
    QString skinCssFile_;
    RowLimit rows_;
};

}  // namespace kiv
