#pragma once

#include <QStringList>
#include <QWidget>

#include <limits>

namespace hl {

// Wrapped text shown on at most a number of lines; the last line shown ends
// with "…" when the text goes on. Line breaks in the text are kept, and a
// word too long for a line is broken.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    // For a text that is always shown whole.
    static constexpr int kAllLines = std::numeric_limits<int>::max();

    explicit ElidedLabel(int maxLines, QWidget* parent = nullptr);

    // How the lines sit across the width: left (the default), centred or right.
    void setAlignment(Qt::Alignment alignment);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int maxLines() const { return m_maxLines; }

    // The lines painted at the given width.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    int m_maxLines;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

} // namespace hl
