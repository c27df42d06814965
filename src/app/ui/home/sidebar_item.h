#pragma once

#include "app/ui/icons/icons.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace hl {

// A row of the sidebar: icon, text, and a count (shown above 0) or a
// spinner while busy. Acts on press.
class SidebarItem : public QWidget {
    Q_OBJECT
public:
    SidebarItem(Icon icon, QString text, int level, QWidget* parent = nullptr);

    void setCount(std::optional<int> count);
    void setSelected(bool selected);
    void setBusy(bool busy);
    void setIconColor(std::optional<QColor> colour);
    void setOnClick(std::function<void()> action) { m_onClick = std::move(action); }

    QString text() const { return m_text; }
    std::optional<int> count() const { return m_count; }
    bool isSelected() const { return m_selected; }
    // The count as drawn: empty when there is none or it is 0.
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Icon m_icon;
    QString m_text;
    int m_level;
    std::optional<int> m_count;
    bool m_selected = false;
    bool m_busy = false;
    std::optional<QColor> m_iconColor;
    std::function<void()> m_onClick;
    class QTimer* m_spin = nullptr;
    int m_spinAngle = 0;
};

} // namespace hl
