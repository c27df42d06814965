#pragma once

#include <QPushButton>

namespace hl {

class ProgressRing;

// The dialogs' main button: filled with the primary colour, or with the
// error colour for a destructive choice. While busy it shows a small
// progress ring instead of its text and cannot be clicked.
class FilledButton : public QPushButton {
    Q_OBJECT
public:
    explicit FilledButton(const QString& text, QWidget* parent = nullptr);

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
    ProgressRing* m_ring;
};

} // namespace hl
