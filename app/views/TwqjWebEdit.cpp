/*
 * Sets up a text editor whose look comes from the document default font and the palette instead of
 * from its characters, and turns its content into markup. The setters store one value and run
 * applyFont, which rebuilds the whole look from the four stored fields. Typed breaks, pastes and
 * drops all become line separators inside a paragraph. bodyHtml later walks the paragraphs and
 * their fragments, escapes the text and writes those separators as breaks and the pictures as
 * image tags.
 */
#include "app/views/TwqjWebEdit.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QUrl>

namespace kiv {

namespace {

constexpr char kDefaultFontName[] = "宋体";
// A link dragged from a browser: its address, a line end, its title (UTF-16).
constexpr char kMozUrl[] = "text/x-moz-url";

// Red sits in the lowest byte and blue in the third, the reverse of Qt's RGB order: 0x00FF8000
// gives red 0, green 128, blue 255. The top byte is ignored.
QColor fromWindowsColour(std::uint32_t colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

void appendEscaped(QString& out, const QString& text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += u"&amp;";
                break;
            case u'<':
                out += u"&lt;";
                break;
            case u'>':
                out += u"&gt;";
                break;
            case u'"':
                out += u"&quot;";
                break;
            case 0x00A0:
                out += u"&nbsp;";
                break;
            // insertLineBreak and droppedText put this separator into the text, so a break leaves
            // as <BR> within the same <P> and does not start a new paragraph.
            case 0x2028:
                out += u"<BR>";
                break;
            default:
                out += c;
        }
    }
}

void appendFragment(QString& out, const QTextFragment& fragment) {
    const QTextCharFormat format = fragment.charFormat();
    if (!format.isImageFormat()) {
        appendEscaped(out, fragment.text());
        return;
    }
    // One object character per picture in the fragment.
    const QString name = format.toImageFormat().name().toHtmlEscaped();
    // Neighbouring pictures with the same format share one fragment, so a fragment of length 3 has
    // to give three tags.
    for (qsizetype i = 0; i < fragment.length(); ++i)
        out += QStringLiteral("<IMG src=\"") + name + QStringLiteral("\">");
}

// The title of a dragged link, else the dragged text, with line ends kept as breaks.
QString droppedText(const QMimeData* source) {
    QString text;
    if (source->hasFormat(QString::fromLatin1(kMozUrl))) {
        const QByteArray bytes = source->data(QString::fromLatin1(kMozUrl));
        const QString urlAndTitle = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // Section 1 is the second line, the title. It is empty when the data holds no line end,
        // and the plain text is then used instead.
        text = urlAndTitle.section(u'\n', 1, 1);
    }
    if (text.isEmpty()) text = source->text();
    // The pairs go first; replacing single line feeds before them would leave a stray carriage
    // return in front of each break.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

}  // namespace

TwqjWebEdit::TwqjWebEdit(QWidget* parent)
    : QTextEdit(parent), fontName_(QString::fromUtf8(kDefaultFontName)) {
    setAcceptRichText(false);
    applyFont();
}

void TwqjWebEdit::setFontName(const QString& name) {
    fontName_ = name;
    applyFont();
}

void TwqjWebEdit::setFontSize(int sizePt) {
    fontSizePt_ = sizePt;
    applyFont();
}

void TwqjWebEdit::setFontColor(std::uint32_t colour) {
    fontColour_ = colour;
    applyFont();
}

void TwqjWebEdit::setFontStyles(std::uint8_t styles) {
    fontStyles_ = styles;
    applyFont();
}

// The font belongs to the document, never to characters, so the message has one font.
void TwqjWebEdit::applyFont() {
    // Starts from a fresh font on each call, so a style bit that is no longer set is switched off.
    // For example, styles 5 gives bold and underline only.
    QFont font(fontName_, fontSizePt_);
    font.setBold((fontStyles_ & kBold) != 0);
    font.setItalic((fontStyles_ & kItalic) != 0);
    font.setUnderline((fontStyles_ & kUnderline) != 0);
    font.setStrikeOut((fontStyles_ & kStrikeOut) != 0);
    document()->setDefaultFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, fromWindowsColour(fontColour_));
    colours.setColor(QPalette::Link, fromWindowsColour(fontColour_));
    setPalette(colours);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    // Text typed next starts from an empty format too, and so takes the document's font and the
    // palette's colour.
    setCurrentCharFormat(QTextCharFormat());
}

void TwqjWebEdit::insertImageFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return;
    // One string serves as resource key and as image name: the document finds the loaded picture
    // by it, and bodyHtml writes it out as the src.
    const QString name = QStringLiteral("file://") + path;
    document()->addResource(QTextDocument::ImageResource, QUrl(name), QImage(path));
    QTextImageFormat image;
    image.setName(name);
    textCursor().insertImage(image);
}

void TwqjWebEdit::insertLineBreak() {
    textCursor().insertText(QString(QChar::LineSeparator));
}

std::string TwqjWebEdit::bodyHtml() const {
    QString out = QStringLiteral("<BODY>");
    // An empty document still has one block, so the result is then <BODY><P></P></BODY>, not an
    // empty string. Callers can't test this string for emptiness to find an empty message.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        out += u"<P>";
        for (auto it = block.begin(); !it.atEnd(); ++it) appendFragment(out, it.fragment());
        out += u"</P>";
    }
    out += u"</BODY>";
    return out.toStdString();
}

void TwqjWebEdit::clearView() {
    clear();
    applyFont();
}

bool TwqjWebEdit::canInsertFromMimeData(const QMimeData* source) const {
    // The link format is enough by itself, because droppedText can take the title from it when no
    // plain text comes along.
    return source->hasText() || source->hasFormat(QString::fromLatin1(kMozUrl));
}

// Pastes and drops alike: formatting from other programs never enters a message.
void TwqjWebEdit::insertFromMimeData(const QMimeData* source) {
    const QString text = droppedText(source);
    // Inserting replaces the selection, so empty text is dropped first and leaves the selection as
    // it was.
    if (!text.isEmpty()) textCursor().insertText(text, QTextCharFormat());
}

void TwqjWebEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (showPopMenu_) QTextEdit::contextMenuEvent(event);
}

}  // namespace kiv
