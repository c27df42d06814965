#pragma once

#include <QAbstractButton>

namespace hl {

// A rounded, checkable chip: tinted with a check mark while selected,
// outlined otherwise.
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit FilterChip(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace hl
