#pragma once

#include <QWidget>

namespace hl {

// One line of text cut with an ellipsis when it does not fit; text() is the
// whole text.
class DetailsElidedText : public QWidget {
    Q_OBJECT
public:
    explicit DetailsElidedText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setTextColor(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace hl
