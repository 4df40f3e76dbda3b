/*
 * Paints a row of a media list and computes its height. `paint` draws the selection or hover
 * plate, asks `layout` for the frames, and fills them with the preview or its symbol, the title
 * and the detail. `sizeHint` measures the wrapped title through `rowHeight`. `layout` and
 * `rowHeight` are both virtual and must agree on the space around the title, or a long title will
 * not fit its row.
 */
#include "native/widgets/TovrelCell.h"

#include <QPainter>

#include "native/widgets/Frames.h"
#include "native/widgets/PlainText.h"
#include "native/widgets/Symbols.h"
#include "native/widgets/Theme.h"

namespace tovrel::native {
namespace {

constexpr int kTextLeft = 80;
// The text starts at 80, so this leaves 8 free at the right.
constexpr int kTextInset = 88;
constexpr int kPreviewRadius = 5;

void fillRounded(QPainter& painter, const QRectF& frame, int radius, const QBrush& brush) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRoundedRect(frame, radius, radius);
}

void paintTitle(QPainter& painter, const TovrelCell::Layout& frames, const QModelIndex& index) {
    const QString title = index.data().toString();
    const QVariant color = index.data(Qt::ForegroundRole);
    painter.setFont(TovrelCell::titleFont());
    painter.setPen(color.isValid() ? color.value<QColor>() : theme::brightText());
    if (!frames.titleWraps) {
        drawPlainText(painter, frames.title, Qt::AlignLeft, title);
        return;
    }
    // A short title rests on the detail line, so that the two are centred on the preview as a pair.
    QRect frame = frames.title;
    const int spare = frame.height() - wrappedTextHeight(painter.font(), frame.width(), title);
    // Two thirds of the spare height go above the title: 9 spare pixels move it down by 6. A title
    // taller than its frame starts at the top.
    frame.setTop(frame.top() + qMax(spare * 2 / 3, 0));
    drawWrappedText(painter, frame, Qt::AlignLeft, title);
}

}  // namespace

TovrelCell::Layout TovrelCell::layout(QSize row) const {
    const int height = row.height();
    const int textWidth = row.width() - kTextInset;
    return {
        .preview = frameFromBottom(height, 8, (height - 40) / 2, 62, 40),
        .title = frameFromBottom(height, kTextLeft, 26, textWidth, qMax(height - 32, 18)),
        .detail = frameFromBottom(height, kTextLeft, 8, textWidth, 15).translated(0, -3),
    };
}

int TovrelCell::rowHeight(const QString& title, int rowWidth) const {
    constexpr int kAroundTitle = 34;
    // The floor of 20 keeps the wrapping width positive in a narrow or unsized row.
    const int titleHeight = wrappedTextHeight(titleFont(), qMax(rowWidth - kTextInset, 20), title);
    // `layout` takes 32 from the height and `paint` another 1, so 34 leaves a pixel over: a title
    // 30 high gives a row of 64 and a frame of 31.
    return qMax(titleHeight + kAroundTitle, kShortestRow);
}

QFont TovrelCell::titleFont() {
    return theme::font(11);
}

QColor TovrelCell::symbolColor() const {
    return theme::accent();
}

void TovrelCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The frames from `layout` count from the row's own corner. The save and restore around this
    // keep the shift, font and pen from reaching the next row.
    painter->translate(option.rect.topLeft());
    // The last pixel stays empty, so the plates of neighbouring rows do not touch.
    const QSize row = option.rect.size() - QSize(0, 1);
    const QRect plate = QRect({}, row).adjusted(3, 0, -3, 0);
    if (option.state.testFlag(QStyle::State_Selected)) {
        QColor wash = theme::accent();
        wash.setAlphaF(0.17F);
        fillRounded(*painter, plate, theme::kCornerRadius, wash);
    } else if (option.state.testFlag(QStyle::State_MouseOver)) {
        fillRounded(*painter, plate, theme::kCornerRadius, theme::white(1, 0.04));
    }

    const Layout frames = layout(row);
    paintPreview(*painter, frames.preview, index);
    paintTitle(*painter, frames, index);
    painter->setFont(theme::font(10));
    painter->setPen(theme::dimText());
    drawPlainText(*painter, frames.detail, Qt::AlignLeft, index.data(DetailRole).toString());
    painter->restore();
}

QSize TovrelCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The height depends on the width in the option's rectangle, so the view has to supply it.
    return {option.rect.width(), rowHeight(index.data().toString(), option.rect.width())};
}

void TovrelCell::paintPreview(QPainter& painter, const QRect& frame, const QModelIndex& index) const {
    const auto preview = index.data(Qt::DecorationRole).value<QImage>();
    if (preview.isNull()) {
        fillRounded(painter, frame, kPreviewRadius, theme::white(1, 0.045));
        drawSymbol(painter, frame, index.data(SymbolRole).toString(), frame.height() / 2, symbolColor());
        return;
    }
    // Fits the whole image into the frame without cropping: 1920 by 1080 in 62 by 40 becomes 62 by
    // 34, and is then centred.
    QRect picture({}, preview.size().scaled(frame.size(), Qt::KeepAspectRatio));
    picture.moveCenter(frame.center());
    const qreal scale = painter.device()->devicePixelRatio();
    // Scaled to device pixels to stay sharp: 62 by 34 becomes 124 by 68 at scale 2. As a brush,
    // the image takes the rounded corners of the shape it fills.
    QBrush texture(preview.scaled(picture.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A brush counts from the painter's origin, so it is shrunk back to logical pixels and moved
    // to the picture's corner.
    texture.setTransform(QTransform::fromTranslate(picture.x(), picture.y()).scale(1 / scale, 1 / scale));
    fillRounded(painter, picture, kPreviewRadius, texture);
}

}  // namespace tovrel::native
