#pragma once

#include <QString>
#include <QTextEdit>

#include <cstdint>
#include <string>

namespace kiv {

// The chat input: a rich-text editor whose whole message has one font, that takes only plain
// text from pastes and drops, and reports its body as markup in the form the message
// extraction reads (<BODY>, one <P> per paragraph, <BR> for line breaks, <IMG src="..."> for
// pictures, text escaped).
class TwqjWebEdit : public QTextEdit {
    Q_OBJECT
public:
    enum FontStyle : std::uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };

    explicit TwqjWebEdit(QWidget* parent = nullptr);

    void setFontName(const QString& name);
    const QString& fontName() const { return fontName_; }
    void setFontSize(int sizePt);
    int fontSize() const { return fontSizePt_; }
    // A Windows colour, 0x00BBGGRR.
    void setFontColor(std::uint32_t colour);
    std::uint32_t fontColor() const { return fontColour_; }
    void setFontStyles(std::uint8_t styles);
    std::uint8_t fontStyles() const { return fontStyles_; }
    void setShowPopMenu(bool show) { showPopMenu_ = show; }
    bool showPopMenu() const { return showPopMenu_; }

    // Inserts the picture at the caret, replacing the selection, if the file exists.
    void insertImageFile(const QString& path);
    void insertLineBreak();
    std::string bodyHtml() const;
    void clearView();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyFont();

    QString fontName_;
    int fontSizePt_ = 13;
    std::uint32_t fontColour_ = 0;
    std::uint8_t fontStyles_ = 0;
    bool showPopMenu_ = true;
};

}  // namespace kiv
