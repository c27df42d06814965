#pragma once

#include "app/ui/icons/icons.h"

#include <QAbstractButton>

#include <optional>

namespace hl {

// A rounded, checkable chip: tinted while selected, outlined otherwise.
// A plain chip shows a check mark while selected; a chip made with a line
// icon shows that icon instead (or nothing when none is given).
class FilterChip : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;

    explicit FilterChip(const QString& text, QWidget* parent = nullptr);
    FilterChip(std::optional<Icon> icon, const QString& text, QWidget* parent = nullptr);

    const std::optional<Icon>& lineIcon() const { return m_icon; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Icon> m_icon;
    bool m_checkMark = true;
};

} // namespace hl
