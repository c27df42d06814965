#pragma once

#include "app/ui/icons/icons.h"

#include <QToolButton>

namespace hl {

class ProgressRing;

// An icon button that, while busy, cannot be clicked and shows a small
// turning ring in place of its icon.
class BusyToolButton : public QToolButton {
    Q_OBJECT
public:
    BusyToolButton(Icon icon, const QString& tooltip, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    ProgressRing* ring() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateIcon();

    Icon m_icon;
    bool m_busy = false;
    ProgressRing* m_ring;
};

} // namespace hl
