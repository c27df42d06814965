#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace hl {

// The flat map's zoom buttons, around the current scale: zoom in, the scale
// ("1.0×", "12×"), zoom out and "show whole world".
class PeerMapZoomControls : public QWidget {
    Q_OBJECT
public:
    explicit PeerMapZoomControls(QWidget* parent = nullptr);

    void setScale(double scale);
    static QString scaleText(double scale);

    QToolButton* zoomInButton() const { return m_in; }
    QToolButton* zoomOutButton() const { return m_out; }
    QToolButton* wholeWorldButton() const { return m_whole; }
    QString shownScale() const;

signals:
    void zoomInClicked();
    void zoomOutClicked();
    void wholeWorldClicked();

private:
    QToolButton* m_in = nullptr;
    QLabel* m_scale = nullptr;
    QToolButton* m_out = nullptr;
    QToolButton* m_whole = nullptr;
};

} // namespace hl
