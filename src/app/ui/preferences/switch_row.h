#pragma once

#include <QWidget>

class QLabel;

namespace hl {

class ToggleSwitch;

// A compact list row: the title filling the width and a switch at the
// right. Clicking anywhere on the row flips the switch.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);

    QString title() const;
    ToggleSwitch* toggleSwitch() const { return m_switch; }
    bool isChecked() const;
    // Sets the state without reporting it.
    void setChecked(bool checked);

signals:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    ToggleSwitch* m_switch;
};

} // namespace hl
