#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace hl {

// The bar along the top of the feed and search views: rows of controls with
// 10 pixels of horizontal and 6 of vertical padding over a divider line.
// Without a height it takes the natural height of its rows.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 6;

    explicit HeaderBar(std::optional<int> height = std::nullopt, QWidget* parent = nullptr);

    // The column the owner adds its rows to.
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

} // namespace hl
