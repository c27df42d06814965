#pragma once

#include "app/ui/icons/icons.h"

#include <QAbstractButton>

#include <optional>

namespace hl {

// A rounded, checkable chip of the sites view: an optional line icon before
// its text, tinted while selected, outlined otherwise.
class SiteCategoryChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;

    SiteCategoryChip(std::optional<Icon> icon, const QString& text, QWidget* parent = nullptr);

    const std::optional<Icon>& lineIcon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Icon> m_icon;
};

} // namespace hl
