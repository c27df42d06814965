#pragma once

#include <QCheckBox>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <functional>

namespace hl {

class ProgressRing;

// A category's name on a tint of its colour, in a fixed width.
class CategoryChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 118;

    CategoryChip(const QString& text, const QColor& color, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// A 9-pixel status circle, or a spinner of the same size while busy. Its
// tooltip is computed when shown so that ages stay current.
class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 9;

    explicit StatusDot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setToolTipSource(std::function<QString()> source);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_busy = false;
    ProgressRing* m_ring;
    std::function<QString()> m_source;
};

// A checkbox that shows the state it is given; clicking only reports the
// click, and the owner decides the new state.
class ReportingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ReportingCheckBox(QWidget* parent = nullptr) : QCheckBox(parent) {}

protected:
    void nextCheckState() override {}
};

// A line edit that takes Enter for itself instead of passing it on to the
// dialog's default button.
class SubmitLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// One line of text that shrinks with "…" rather than widening its row.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded, bordered frame around the tracker list.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row that toggles when pressed anywhere outside its own buttons.
class PressableRow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace hl
