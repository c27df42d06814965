#include "app/ui/theme_fade.h"

#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

namespace hl {

namespace {

// The old look, painted over the window at a falling opacity. It takes no
// input: clicks go to the window below while it fades.
class FadeOverlay : public QWidget {
public:
    FadeOverlay(QPixmap before, QWidget* parent) : QWidget(parent), m_before(std::move(before))
    {
        setObjectName(QStringLiteral("themeFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_before);
    }

private:
    QPixmap m_before;
    double m_opacity = 1.0;
};

} // namespace

void fadeLookChange(QWidget* window, const std::function<void()>& apply)
{
    if (window == nullptr || !window->isVisible() || window->size().isEmpty()) {
        apply();
        return;
    }
    // A change during a running fade starts from what is on screen now.
    for (QWidget* old : window->findChildren<QWidget*>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly))
        delete old;

    auto* overlay = new FadeOverlay(window->grab(), window);
    apply();
    overlay->show();
    overlay->raise();

    auto* animation = new QVariantAnimation(overlay);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(kThemeFadeMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, overlay,
                     [overlay](const QVariant& value) { overlay->setOpacity(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, overlay, &QObject::deleteLater);
    animation->start();
}

} // namespace hl
