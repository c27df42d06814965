#pragma once

#include "app/ui/icons/icons.h"

#include <QPushButton>

#include <optional>

namespace hl {

class ProgressRing;

// The dialogs' main button: filled with the primary colour, or with the
// error colour for a destructive choice. While busy it shows a small
// progress ring instead of its text and cannot be clicked. A line icon may
// stand before the text, drawn in the text's colour.
class FilledButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kIconGap = 6;

    explicit FilledButton(const QString& text, QWidget* parent = nullptr);
    FilledButton(Icon icon, const QString& text, QWidget* parent = nullptr);

    const std::optional<Icon>& lineIcon() const { return m_icon; }

    void setDanger(bool danger);
    bool isDanger() const { return m_danger; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The colour the button is filled with while enabled.
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_danger = false;
    bool m_busy = false;
    std::optional<Icon> m_icon;
    ProgressRing* m_ring;
};

} // namespace hl
