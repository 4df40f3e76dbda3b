#pragma once

#include <QPushButton>

#include "native/widgets/Theme.h"

namespace tovrel::native {

/// The interface's push button. It shows a symbol when it has one, else its title as plain text. A flat button has a
/// bezel only under the pointer; a checked or default one takes the accent colour.
class Button : public QPushButton {
public:
    explicit Button(const QString& title, QWidget* parent = nullptr);

    /// Unlike `setText`, never takes an "&" for a mnemonic.
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    /// Centred unless set.
    void setTitleAlignment(Qt::Alignment alignment) { titleAlignment_ = alignment; }

    /// See `drawSymbol` for the names.
    void setSymbol(const QString& name, int size = theme::kSymbolSize);
    const QString& symbol() const { return symbol_; }

    /// Override the colours of the content and of the bezel; an invalid colour gives the usual one back.
    void setTint(const QColor& color);
    QColor tint() const { return tint_; }
    void setBezelColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The width that the symbol or the title takes with its padding, below the width that buttons usually have.
    int contentWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor currentBezel() const;
    QColor currentContent() const;

    QString title_;
    QString symbol_;
    int symbolSize_ = theme::kSymbolSize;
    QColor tint_;
    QColor bezelColor_;
    Qt::Alignment titleAlignment_ = Qt::AlignHCenter;
};

/// A flat button that shows one symbol, with its description as tooltip and accessible name.
class TovrelSymbolButton : public Button {
public:
    TovrelSymbolButton(const QString& symbol, const QString& description, QWidget* parent = nullptr);
};

}  // namespace tovrel::native
