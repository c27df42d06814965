#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace hl {

// A ratio field: a right-aligned text field 110 pixels wide followed by a
// suffix. It takes digits with at most one decimal point and two decimals;
// a change reports the number only when it is above 0, so an empty field,
// "." or 0 leave the last reported value standing.
class DecimalField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFieldWidth = 110;

    DecimalField(double value, std::function<void(double)> onChanged, const QString& suffix = QStringLiteral("×"),
                 QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    // The value a text reports, if any.
    static std::optional<double> parse(const QString& text);

signals:
    void valueChanged(double value);

private:
    void report(const QString& text);

    QLineEdit* m_edit;
    std::function<void(double)> m_onChanged;
};

} // namespace hl
